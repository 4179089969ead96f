#include "CPhaseCurve.h"

#include <cmath>

CPhaseCurve::CPhaseCurve(const double* samples, unsigned count)
    : m_samples(samples), m_count(samples ? count : 0)
{}

bool CPhaseCurve::IsValid(long index) const
{
    if (index < 0 || index >= static_cast<long>(m_count))
        return false;
    const double* sample = m_samples + 3 * static_cast<unsigned long>(index);
    return sample[2] < kMaxDeviation && sample[0] > kMinAmplitude;
}

CPhaseCurve::Interval CPhaseCurve::FindSteepestInterval() const
{
    Interval result;

    // Steepest step between valid neighbours; the first of equal ones wins.
    double steepest = 0.0;
    long k = -1;
    for (long i = 1; i < static_cast<long>(m_count); ++i) {
        if (!IsValid(i) || !IsValid(i - 1))
            continue;
        const double step = std::fabs(Phase(i) - Phase(i - 1));
        if (k < 0 || step > steepest) {
            steepest = step;
            k = i;
        }
    }
    if (k < 0 || !(steepest > 0.0))
        return result;

    // Grow [lo, hi] around it, always taking the steeper neighbouring step
    // (the upper one on ties), until the phase has turned far enough or a
    // side runs into an invalid sample.
    long lo = k;
    long hi = k;
    double accumulated = 0.0;
    double downStep = steepest;
    double upStep = 0.0;
    bool lowerEnded = false;
    bool upperEnded = false;
    if (IsValid(k + 1))
        upStep = std::fabs(Phase(k + 1) - Phase(k));
    else
        upperEnded = true;

    for (;;) {
        if (std::fabs(downStep) <= std::fabs(upStep)) {
            accumulated += upStep;
            if (IsValid(hi + 2)) {
                upStep = std::fabs(Phase(hi + 2) - Phase(hi + 1));
            } else {
                upStep = 0.0;
                upperEnded = true;
            }
            ++hi;
        } else {
            accumulated += downStep;
            if (IsValid(lo - 2)) {
                downStep = std::fabs(Phase(lo - 1) - Phase(lo - 2));
            } else {
                downStep = 0.0;
                lowerEnded = true;
            }
            --lo;
        }
        if (accumulated > kMinTurn) {
            result.found = true;
            result.lower = static_cast<unsigned>(lo);
            result.upper = static_cast<unsigned>(hi);
            return result;
        }
        // Each pass moves one end outwards, so a side always ends at the
        // edge of the samples at the latest.
        if (lowerEnded || upperEnded)
            return result;
    }
}
