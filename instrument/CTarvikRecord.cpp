/*
 * Connects the model to a CRecorder. The recorder's sample callback reads the lock, the shift or
 * phase, and the amplitude from the link under the model's mutex. Start, stop, status and ring
 * access are forwarded to the recorder and answer with empty results when there is none. A start
 * runs only after the rate, duration, path, recorder and busy checks pass; it passes a header with
 * the wall-clock start time, the program version and the current settings and calibration. A
 * refused start is stored as the last refusal, and a successful start clears it.
 */
#include "CTarvik.h"

#include "CHdf5RecordingFile.h"
#include "CModuleVersion.h"
#include "CPLLBasic.h"
#include "IWallClock.h"

#include <cstdio>
#include <ctime>

// The recorder of the frequency shift, amplitude, phase and lock: the model
// hands it one reading under its own mutex, so a sample never tears a
// register access of the status check, a setter or a sweep step.

namespace {

// Formats milliseconds since the epoch as UTC date and time plus milliseconds: 1500 ms formats
// second 1 and appends ".500Z". Zero, negative or unconvertible times give an empty string.
std::string UtcTimeMs(std::int64_t ms)
{
    const auto seconds = static_cast<std::time_t>(ms / 1000);
    std::tm parts{};
    if (ms <= 0 || ::gmtime_r(&seconds, &parts) == nullptr)
        return {};
    char text[40];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    char millis[8];
    std::snprintf(millis, sizeof millis, ".%03dZ", static_cast<int>(ms % 1000));
    return std::string(text, n) + millis;
}

}  // namespace

void CTarvik::SetRecorderServices(IPeriodicEvent& sampleEvent, IPeriodicEvent& writeEvent,
                                  const IClock& clock)
{
    // A replaced recorder is stopped first; the callback captures this, so it reads from this
    // model while the recorder runs.
    if (m_recorder)
        m_recorder->Stop();
    m_recorder =
        std::make_unique<CRecorder>(sampleEvent, writeEvent, clock, [this] { return ReadRecorderSample(); });
}

RecorderSample CTarvik::ReadRecorderSample()
{
    RecorderSample sample;
    // The search and sweep states are atomics: a running sweep step, which
    // holds the mutex for its whole step, is not waited for.
    if (IsBusy()) {
        sample.state = SampleState::Paused;
        return sample;
    }
    std::lock_guard lock(m_mutex);
    // Checked again under the lock, since a search or sweep may have started between the first
    // check and taking the mutex.
    if (IsBusy()) {
        sample.state = SampleState::Paused;
        return sample;
    }
    // No sample is read while the port is closed or no box was detected.
    if (!m_status.PortOpen || !m_status.Detected) {
        sample.state = SampleState::NoBox;
        return sample;
    }
    sample.locked = m_pLink->IsLocked() ? 1 : 0;
    // Closed loop the phase channel carries the shift; open (Lock-In), the phase.
    if (m_settings.OpMode != ModeLockIn)
        sample.shift = m_pLink->ReadFrequencyShift();
    else
        sample.phase = m_pLink->ReadPhase();
    sample.amplitude = m_pLink->ReadAmplitude();
    // The status check reads the shift without switching the converter.
    m_pLink->SelectPhaseChannel();
    sample.state = SampleState::Taken;
    return sample;
}

std::string CTarvik::RefuseRecordingRate(double rate) const
{
    return CRecorder::RefuseRate(rate);
}

double CTarvik::GetMaxRecordingRate() const
{
    return CRecorder::MaxRate();
}

CTarvik::Refusal CTarvik::RefuseRecording(double rate, double durationS, const std::string& path) const
{
    using Kind = Refusal::Kind;
    // The checks run in order and the first reason wins: rate, duration, the path only when one is
    // given, then the recorder's presence. All of these are Invalid, while a running recording is
    // Busy.
    std::string reason = CRecorder::RefuseRate(rate);
    if (reason.empty())
        reason = CRecorder::RefuseDuration(durationS);
    if (reason.empty() && !path.empty())
        reason = CHdf5RecordingFile::RefuseTarget(path);
    if (reason.empty() && !m_recorder)
        reason = "this program has no recorder";
    if (!reason.empty())
        return {Kind::Invalid, reason};
    // m_recorder is non-null here, since its absence returned above.
    if (m_recorder->IsRecording())
        return {Kind::Busy, "a recording is running"};
    return {};
}

CTarvik::Refusal CTarvik::StartRecording(double rate, double durationS, const std::string& path)
{
    Refusal refusal;
    // Stores the refusal as the last refusal under the mutex and returns it, so each failure path
    // is recorded the same way.
    const auto refuse = [&](Refusal::Kind kind, std::string reason) {
        refusal = Refusal{kind, std::move(reason)};
        std::lock_guard lock(m_mutex);
        m_lastRefusal = refusal;
        return refusal;
    };
    const Refusal before = RefuseRecording(rate, durationS, path);
    if (before.kind != Refusal::Kind::None)
        return refuse(before.kind, before.reason);
    std::unique_ptr<IRecordingSink> sink;
    // An empty path starts the recorder with no sink.
    if (!path.empty())
        sink = std::make_unique<CHdf5RecordingFile>(path);
    const CRecorder::StartResult result =
        m_recorder->Start(rate, durationS, std::move(sink), GetRecordingHeader());
    if (!result.started)
        return refuse(Refusal::Kind::Invalid, result.reason);
    // Success clears the last refusal and returns the default refusal, kind None.
    std::lock_guard lock(m_mutex);
    m_lastRefusal = Refusal{};
    return refusal;
}

void CTarvik::StopRecording()
{
    if (m_recorder)
        m_recorder->Stop();
}

RecorderStatus CTarvik::GetRecorderStatus() const
{
    return m_recorder ? m_recorder->Status() : RecorderStatus{};
}

std::vector<RecorderSample> CTarvik::GetRecentSamples(std::size_t count, std::uint64_t& first) const
{
    // Reset first, so callers without a recorder get 0 with an empty list.
    first = 0;
    return m_recorder ? m_recorder->Ring().Last(count, first) : std::vector<RecorderSample>{};
}

const CSampleRing* CTarvik::GetRecorderRing() const
{
    return m_recorder ? &m_recorder->Ring() : nullptr;
}

RecordingHeader CTarvik::GetRecordingHeader() const
{
    const InstrumentSettings s = GetSettings();
    const CalibrationData c = GetCalibration();
    RecordingHeader header;
    const IWallClock* clock = m_wallClock.load();
    // Without a wall clock the start time stays empty.
    header.startTimeUtc = clock ? UtcTimeMs(clock->NowMs()) : std::string{};
    CModuleVersion version;
    header.texts = {
        {"Program", "Tarvik plus " + (version.GetFileVersionInfo() ? version.GetFileVersionString()
                                                                   : std::string("(version unknown)"))},
        {"ComPort", GetComPort()}};
    header.numbers = {
        {"OpMode", double(s.OpMode), ""},
        {"CenterFrq", s.CenterFrq, "Hz"},
        {"OffsetFrq", s.OffsetFrq, "Hz"},
        {"PhaseShift", s.PhaseShift, "rad"},
        {"LockRange", double(s.LockRange), ""},
        {"InputGain", double(s.InputGain), ""},
        {"InputAutoGain", double(s.InputAutoGain), ""},
        {"OutputGain", double(s.OutputGain), ""},
        {"OutputPol", double(s.OutputPol), ""},
        {"OutputLP", double(s.OutputLP), ""},
        {"AutoTipGuard", double(s.AutoTipGuard), ""},
        {"TipGuardPol", double(s.TipGuardPol), ""},
        {"OutputLowPassHz", OutputFilterBandwidth(s.OutputLP), "Hz"},
        {"LockRangeWidth", LockRangeWidth(s.LockRange), "Hz"},
        {"RefFrq", c.RefFrq, "Hz"},
        {"PhaseCalibration", c.PhaseCalibration, "V"},
        {"AmplitudeCalibration", c.AmplitudeCalibration, ""},
        {"HardwareType", double(c.HardwareType), ""},
    };
    return header;
}
