/*
 * Static helpers that turn sweep parameters into the sample count, duration text and settling
 * advice the sweep dialog shows. Each checks its inputs and falls back to a neutral value, one
 * sample or a default Settling, on invalid ones.
 */
#include "CSweepAdvice.h"

#include "InstrumentLimits.h"
#include "SweepGrid.h"

#include <algorithm>
#include <cmath>
#include <numbers>

unsigned CSweepAdvice::SampleCount(double start, double end, double step)
{
    // A step that is zero, negative or NaN, or a non-finite end, gives a single sample.
    if (!(step > 0) || !std::isfinite(start) || !std::isfinite(end))
        return 1;
    const double samples = SweepGrid::SampleCount(start, end, step);
    return static_cast<unsigned>(std::min(samples, double(InstrumentLimits::MaxSweepSamples)));
}

double CSweepAdvice::DurationSeconds(unsigned samples, std::int32_t stepMs)
{
    // A negative step time counts as zero.
    return samples * std::max<std::int32_t>(stepMs, 0) / 1000.0;
}

std::string CSweepAdvice::FormatDuration(double seconds)
{
    // Rounded to whole seconds first, so 59.6 s reads "1 min 00 s".
    const long total = std::lround(std::max(0.0, seconds));
    auto two = [](long v) { return (v < 10 ? "0" : "") + std::to_string(v); };
    if (total < 60)
        return std::to_string(total) + " s";
    if (total < 3600)
        return std::to_string(total / 60) + " min " + two(total % 60) + " s";
    return std::to_string(total / 3600) + " h " + two(total / 60 % 60) + " min";
}

CSweepAdvice::Settling CSweepAdvice::Advise(double frequency, double quality, std::int32_t stepMs)
{
    Settling result;
    if (!(frequency > 0) || !(quality > 0))
        return result;
    // tau = Q / (pi f) in ms; f = 100000 Hz with Q = 500 gives about 1.59 ms.
    result.tauMs = quality / (std::numbers::pi * frequency) * 1000.0;
    const double needed = kSettlingTaus * result.tauMs;
    result.unsettled = stepMs < needed;
    result.reachable = needed <= InstrumentLimits::MaxStepTimeMs;
    // Rounded up, then held to the instrument's step-time limits, so when the needed time is not
    // reachable the advice is the longest step.
    result.advisedMs = static_cast<std::int32_t>(std::clamp(
        std::ceil(needed), double(InstrumentLimits::MinStepTimeMs), double(InstrumentLimits::MaxStepTimeMs)));
    return result;
}
