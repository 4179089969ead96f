#include "CTarvik.h"

#include "CModuleVersion.h"
#include "CResonanceFit.h"
#include "CSweepFileHeader.h"
#include "IWallClock.h"

#include <ctime>

// The resonance fit of the recorded sweep and the sweep file with its
// header. Only the model's public sweep accessors are used here: the fit is
// computed lazily from the buffer when asked, never inside the sweep step.

namespace {

struct SweepSnapshot {
    unsigned count = 0;
    double startFrq = 0.0;
    double lastFrq = 0.0;
    std::uint64_t generation = 0;
};

// Count, frequencies and generation of one moment: read again when a step
// landed in between (only while a sweep runs).
SweepSnapshot Snapshot(const CTarvik& model)
{
    SweepSnapshot snapshot;
    for (int attempt = 0; attempt < 100; ++attempt) {
        snapshot.generation = model.GetSweepBuffer().Generation();
        snapshot.count = model.GetSweepCount();
        snapshot.startFrq = model.GetSweepStartFrq();
        snapshot.lastFrq = model.GetSweepCurrentFrq();
        if (model.GetSweepCount() == snapshot.count &&
            model.GetSweepBuffer().Generation() == snapshot.generation)
            break;
    }
    return snapshot;
}

SweepRecord RecordOf(const CTarvik& model, const SweepSnapshot& snapshot)
{
    // Each sample at the frequency the box was tuned to for it.
    const CSweepBuffer& buffer = model.GetSweepBuffer();
    return CSweepFile::FromBuffer(buffer.Data(), buffer.Frequencies(), snapshot.count);
}

std::string ProgramVersion()
{
    CModuleVersion version;
    if (!version.GetFileVersionInfo())
        return "(version unknown)";
    return version.GetFileVersionString();
}

}  // namespace

ResonanceFitResult CTarvik::GetSweepFit() const
{
    ResonanceFitResult result;
    if (IsSearching()) {
        result.outcome = ResonanceFitResult::Outcome::SweepRunning;
        result.message = "a sweep is running";
        return result;
    }
    const SweepSnapshot snapshot = Snapshot(*this);
    if (snapshot.count == 0) {
        result.message = "nothing recorded";
        return result;
    }
    const CSweepFitCache::Key key{snapshot.generation, snapshot.count, snapshot.startFrq, snapshot.lastFrq};
    return m_sweepFit.Get(key, [&] {
        const SweepRecord record = RecordOf(*this, snapshot);
        return CResonanceFit::Fit(record.frequencies, record.amplitudes, record.phases);
    });
}

SweepRecord CTarvik::GetSweepRecord() const
{
    return RecordOf(*this, Snapshot(*this));
}

void CTarvik::SetWallClock(const IWallClock* clock)
{
    m_wallClock.store(clock);
}

std::time_t CTarvik::WallTimeNow() const
{
    const IWallClock* clock = m_wallClock.load();
    return clock ? static_cast<std::time_t>(clock->NowMs() / 1000) : 0;
}

SweepHeader CTarvik::GetSweepFileHeader() const
{
    const SweepSnapshot snapshot = Snapshot(*this);
    CSweepFileHeader::Info info;
    info.savedAt = WallTimeNow();
    info.programVersion = ProgramVersion();
    info.sweepStartFrq = snapshot.startFrq;
    info.sweepStepFrq =
        snapshot.count > 1 ? (snapshot.lastFrq - snapshot.startFrq) / (snapshot.count - 1) : 0.0;
    info.sweepSamples = snapshot.count;
    info.settings = GetSettings();
    info.calibration = GetCalibration();
    info.fit = GetSweepFit();
    return CSweepFileHeader::Make(info);
}

CSweepFile::SaveResult CTarvik::SaveSweepFile(const std::string& fileName, CSweepFile::Format format) const
{
    const SweepRecord record = GetSweepRecord();
    if (format == CSweepFile::Format::Legacy)
        return CSweepFile::Write(fileName, record, format);
    return CSweepFile::Write(fileName, record, format, GetSweepFileHeader());
}
