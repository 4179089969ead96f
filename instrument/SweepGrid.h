#pragma once

// The frequencies a sweep steps through, counted once from whole numbers:
// sample i lies at start + i * step, and a range holds round(span / step) + 1
// samples when span / step is a whole number up to the rounding of the
// numbers that made it, else floor(span / step) + 1. Repeated addition would
// lose the last sample of a range that ends exactly on a step.
namespace SweepGrid {

// How close span / step must come to a whole number to count as one.
inline constexpr double kWholeStepTolerance = 1e-6;

// Samples of start..end (either order) in steps of `step`, unclamped; 1 for
// a step that is not above 0 or not finite.
double SampleCount(double start, double end, double step);
// The frequency of sample `index`.
double Frequency(double start, double step, unsigned index);

}  // namespace SweepGrid
