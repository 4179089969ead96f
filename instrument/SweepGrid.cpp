/*
 * Counts sweep samples and places each one by its index, never by summing steps.
 */
#include "SweepGrid.h"

#include <cmath>

double SweepGrid::SampleCount(double start, double end, double step)
{
    if (!(step > 0.0) || !std::isfinite(step))
        return 1.0;
    const double steps = std::fabs(end - start) / step;
    if (!std::isfinite(steps))
        return 1.0;
    const double nearest = std::round(steps);
    // For example, 1000 Hz by 0.1 Hz may give 9999.9999999, which counts as 10000 steps and 10001
    // samples. A span of 1050 by 100 gives 10.5, floored to 10, so 11 samples.
    const double whole = std::fabs(steps - nearest) <= kWholeStepTolerance ? nearest : std::floor(steps);
    return whole + 1.0;
}

double SweepGrid::Frequency(double start, double step, unsigned index)
{
    return start + static_cast<double>(index) * step;
}
