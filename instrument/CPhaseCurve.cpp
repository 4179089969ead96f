#include "CPhaseCurve.h"

#include <algorithm>
#include <cmath>
#include <numbers>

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

double CPhaseCurve::Turn(unsigned index) const
{
    return std::fabs(std::remainder(Phase(index) - Phase(index - 1), 2.0 * std::numbers::pi));
}

double CPhaseCurve::UnwrappedPhase(unsigned base, unsigned index) const
{
    double phase = Phase(base);
    for (unsigned i = base + 1; i <= index; ++i)
        phase += std::remainder(Phase(i) - Phase(i - 1), 2.0 * std::numbers::pi);
    for (unsigned i = base; i > index; --i)
        phase -= std::remainder(Phase(i) - Phase(i - 1), 2.0 * std::numbers::pi);
    return phase;
}

CPhaseCurve::Interval CPhaseCurve::FindSteepestInterval() const
{
    return FindSteepestInterval(1, m_count > 0 ? m_count - 1 : 0);
}

CPhaseCurve::Interval CPhaseCurve::FindSteepestInterval(unsigned first, unsigned last) const
{
    Interval result;

    // Steepest step between valid neighbours; the first of equal ones wins.
    double steepest = 0.0;
    long k = -1;
    const long end = std::min(static_cast<long>(last) + 1, static_cast<long>(m_count));
    for (long i = std::max(1L, static_cast<long>(first)); i < end; ++i) {
        if (!IsValid(i) || !IsValid(i - 1))
            continue;
        const double step = Turn(static_cast<unsigned>(i));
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
        upStep = Turn(static_cast<unsigned>(k + 1));
    else
        upperEnded = true;

    for (;;) {
        if (std::fabs(downStep) <= std::fabs(upStep)) {
            accumulated += upStep;
            if (IsValid(hi + 2)) {
                upStep = Turn(static_cast<unsigned>(hi + 2));
            } else {
                upStep = 0.0;
                upperEnded = true;
            }
            ++hi;
        } else {
            accumulated += downStep;
            if (IsValid(lo - 2)) {
                downStep = Turn(static_cast<unsigned>(lo - 1));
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
