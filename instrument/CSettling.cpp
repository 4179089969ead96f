/*
 * Turns a Q or a width into tau, tau into step times, and a frequency range into sample counts and
 * durations, all as static functions. Recorded sweeps are handed on to CSettlingEstimate. Invalid
 * input yields 0 rather than an error.
 */
#include "CSettling.h"

#include "CSettlingEstimate.h"
#include "InstrumentLimits.h"
#include "SweepGrid.h"

#include <algorithm>
#include <cmath>
#include <numbers>

double CSettling::TauFromQ(double f0Hz, double q)
{
    // The negated comparisons also reject NaN.
    if (!(f0Hz > 0.0) || !(q > 0.0) || !std::isfinite(f0Hz) || !std::isfinite(q))
        return 0.0;
    // For f0 = 1000 Hz and Q = 100, tau = 100 / (pi · 1000) ≈ 31.8 ms.
    return q / (std::numbers::pi * f0Hz);
}

double CSettling::TauFromWidth(double widthHz)
{
    return widthHz > 0.0 && std::isfinite(widthHz) ? 1.0 / (std::numbers::pi * widthHz) : 0.0;
}

double CSettling::SettledStepTimeMs(double tauS)
{
    if (!(tauS > 0.0) || !std::isfinite(tauS))
        return 0.0;
    // Tau is scaled by InstrumentLimits::SettleTimeConstants, converted to ms and rounded up to a
    // whole millisecond.
    return std::ceil(InstrumentLimits::SettleTimeConstants * tauS * 1000.0);
}

double CSettling::AdvisedStepTimeMs(double tauS)
{
    // The margin makes a fraction again, so the result is rounded up once more: 95 ms gives 104.5
    // and then 105.
    return std::ceil(SettledStepTimeMs(tauS) * kAdviceMargin);
}

bool CSettling::IsSettled(double stepTimeMs, double tauS)
{
    // An invalid tau gives a settled time of 0, so any step time of at least 0 counts as settled.
    return stepTimeMs >= SettledStepTimeMs(tauS);
}

bool CSettling::IsReachable(double tauS)
{
    return SettledStepTimeMs(tauS) <= InstrumentLimits::MaxStepTimeMs;
}

unsigned CSettling::SampleCount(double startHz, double endHz, double stepHz)
{
    if (!(stepHz > 0.0) || !std::isfinite(startHz) || !std::isfinite(endHz))
        return 1;
    const double samples = SweepGrid::SampleCount(startHz, endHz, stepHz);
    // Very large counts are capped at MaxSweepSamples, and results below 1 become 1.
    return static_cast<unsigned>(std::clamp(samples, 1.0, double(InstrumentLimits::MaxSweepSamples)));
}

double CSettling::SweepDurationS(unsigned samples, std::int32_t stepTimeMs)
{
    // N periods, then the hand-back one period less a millisecond later.
    const double period = std::max<std::int32_t>(stepTimeMs, 0);
    // For 100 samples at 20 ms: 2000 + 19 = 2019 ms, or 2.019 s. A step time of 0 or less still
    // adds 1 ms.
    return (std::max(samples, 1u) * period + std::max(period - 1.0, 1.0)) / 1000.0;
}

SweepAdvice CSettling::AdviseFromSweep(const double* samples, unsigned count, double startHz, double stepHz,
                                       std::int32_t stepTimeMs)
{
    return CSettlingEstimate(samples, count, startHz, stepHz).Advise(stepTimeMs);
}
