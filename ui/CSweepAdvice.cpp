#include "CSweepAdvice.h"

#include "CSettling.h"
#include "InstrumentLimits.h"

#include <algorithm>
#include <cmath>

unsigned CSweepAdvice::SampleCount(double start, double end, double step)
{
    return CSettling::SampleCount(start, end, step);
}

double CSweepAdvice::DurationSeconds(unsigned samples, std::int32_t stepMs)
{
    return CSettling::SweepDurationS(samples, stepMs);
}

std::string CSweepAdvice::FormatDuration(double seconds)
{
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
    // The model's one settling rule, so the dialog advises what the search does.
    Settling result;
    const double tauS = CSettling::TauFromQ(frequency, quality);
    if (!(tauS > 0.0))
        return result;
    result.tauMs = tauS * 1000.0;
    result.unsettled = !CSettling::IsSettled(stepMs, tauS);
    result.reachable = CSettling::IsReachable(tauS);
    result.advisedMs = static_cast<std::int32_t>(std::clamp(CSettling::AdvisedStepTimeMs(tauS),
                                                            double(InstrumentLimits::MinStepTimeMs),
                                                            double(InstrumentLimits::MaxStepTimeMs)));
    return result;
}
