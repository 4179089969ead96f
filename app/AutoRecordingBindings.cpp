/*
 * Converts the recorder's automation calls between variant arguments and the model. Start checks
 * the real user's file rights before the model gets the path. Status and Recent copy the model's
 * answers into a map or parallel arrays. Recent bounds the requested count before asking.
 */
#include "AutoRecordingBindings.h"

#include "CRealUserFileRights.h"
#include "CTarvik.h"

#include <QList>

#include <algorithm>
#include <cmath>

namespace AutoRecordingBindings {

namespace {

// At most this many samples in one reply (one minute at the top rate).
constexpr double kMaxSamplesPerRead = 200000.0;

std::string PathOf(const QVariant& value)
{
    return value.toString().toUtf8().toStdString();
}

}  // namespace

Answer Start(const Target& target, const QVariantList& args)
{
    // The rights object lives until Start returns, so StartRecording creates the file while it
    // exists. If it is not valid, the answer is false and carries no refusal.
    CRealUserFileRights rights;
    if (!rights.IsValid())
        return {QVariant(false), {}};
    const CTarvik::Refusal refusal =
        target.model->StartRecording(args[0].toDouble(), args[1].toDouble(), PathOf(args[2]));
    // True exactly when the model refused nothing. The refusal itself travels with the answer, so
    // a client learns why.
    return {QVariant(refusal.kind == CTarvik::Refusal::Kind::None), refusal};
}

Answer Stop(const Target& target, const QVariantList&)
{
    target.model->StopRecording();
    return {};
}

Answer Status(const Target& target, const QVariantList&)
{
    const RecorderStatus s = target.model->GetRecorderStatus();
    // The counters are unsigned 64-bit and are sent as signed 64-bit values.
    const auto count = [](std::uint64_t n) { return QVariant::fromValue(static_cast<qint64>(n)); };
    return {QVariantMap{
                {QStringLiteral("state"), QString::fromLatin1(RecorderStateName(s.state))},
                {QStringLiteral("rate"), s.rate},
                {QStringLiteral("duration"), s.durationS},
                {QStringLiteral("elapsed"), s.elapsedS},
                {QStringLiteral("samples"), count(s.counts.samples)},
                {QStringLiteral("taken"), count(s.counts.taken)},
                {QStringLiteral("late"), count(s.counts.late)},
                {QStringLiteral("lost"), count(s.counts.lost)},
                {QStringLiteral("paused"), count(s.counts.paused)},
                {QStringLiteral("noBox"), count(s.counts.noBox)},
                {QStringLiteral("written"), count(s.counts.written)},
                {QStringLiteral("overrun"), count(s.counts.overrun)},
                {QStringLiteral("maxLateness"), s.maxLatenessS},
                {QStringLiteral("file"), QString::fromStdString(s.file)},
                {QStringLiteral("message"), QString::fromStdString(s.message)},
                {QStringLiteral("maxRate"), target.model->GetMaxRecordingRate()},
            },
            {}};
}

Answer Recent(const Target& target, const QVariantList& args)
{
    const double asked = args[0].toDouble();
    // Non-finite means none; otherwise the count is rounded down, then bounded. For example, 2.7
    // gives 2, -5 gives 0, and 1e9 gives 200000.
    const double count = std::isfinite(asked) ? std::clamp(std::floor(asked), 0.0, kMaxSamplesPerRead) : 0.0;
    // Filled by GetRecentSamples with the number of the first returned sample.
    std::uint64_t first = 0;
    const std::vector<RecorderSample> samples =
        target.model->GetRecentSamples(static_cast<std::size_t>(count), first);
    const auto n = static_cast<qsizetype>(samples.size());
    QList<double> shift(n), amplitude(n), phase(n), locked(n), state(n);
    for (qsizetype i = 0; i < n; ++i) {
        const RecorderSample& s = samples[static_cast<std::size_t>(i)];
        shift[i] = s.shift;
        amplitude[i] = s.amplitude;
        phase[i] = s.phase;
        locked[i] = s.locked;
        // The state goes out as a double so all five arrays share the same array-of-double type.
        state[i] = static_cast<double>(s.state);
    }
    return {QVariantList{QVariant::fromValue(shift), QVariant::fromValue(amplitude),
                         QVariant::fromValue(phase), QVariant::fromValue(locked), QVariant::fromValue(state),
                         QVariant::fromValue(static_cast<qint64>(first)),
                         QVariant(target.model->GetRecorderStatus().rate)},
            {}};
}

QVariant MaxRate(const Target& target)
{
    return QVariant(target.model->GetMaxRecordingRate());
}

}  // namespace AutoRecordingBindings
