#pragma once

#include <string>
#include <vector>

// Axis arithmetic of the charts: nice numbers, tick positions, label step
// fitting and label texts. Standard library only, so it is tested directly.
namespace AxisMath {

// The smallest double step the chart code treats as "different".
inline constexpr double kEpsilon = 2.220446049250313e-16;

// More ticks than this on one axis means a degenerate step; callers then
// draw only the tick at the minimum.
inline constexpr int kMaxTicks = 2000;

// Rounds a value to the 1..10 decade table at or below (down) or at or
// above (up) it; the sign is handled by symmetry. 0 (and non-finite) give 0.
double RoundNice(double value, bool down);

// The smallest 1-2-5 step (1, 2, 2.5, 5 x 10^k) that is at least `raw`.
double NiceStep(double raw);

// The next larger 1-2-5 step after `step`.
double NextNiceStep(double step);

struct Range {
    double min = 0.0;
    double max = 0.0;
    double step = 0.0;
};

// A range that covers [lo, hi] with ends on multiples of a 1-2-5 step and
// about `targetTicks` intervals. Equal ends are widened; an empty input
// (lo > hi) gives 0..1.
Range NiceRange(double lo, double hi, int targetTicks);

// Tick values from `min` to `max` (inclusive, with a rounding tolerance).
// aligned = false: min, min + step, ...; aligned = true: the multiples of
// step inside the range. A step that is not positive or finite, an empty or
// non-finite range, or more than kMaxTicks ticks give just {min}.
std::vector<double> TickValues(double min, double max, double step, bool aligned);

// Doubles `step` (or walks the 1-2-5 steps when nice) until labels of
// extent `labelExtent`, placed `step` apart, fit: (range / step) x extent
// <= pixelSpan. Stops when less than one step remains in the range.
double FitLabelStep(double min, double max, double step, double labelExtent, double pixelSpan, bool nice);

// Decimals that show every multiple of `step` exactly (0..9).
int DecimalsFor(double step);

// Fixed-point text with `decimals` decimals and grouped digits; a value
// that would print as "-0..." prints without the sign. Locale-free ('.').
std::string FormatFixed(double value, int decimals, bool group);

// Formats one value with a printf-style format that holds exactly one
// floating conversion (flags, width, precision, one of f F e E g G a A) and
// any literal text ("%%" allowed). Any other format is not trusted and the
// value is formatted with "%g". The decimal point is '.' whatever the
// process locale, as in every other number the chart shows.
std::string FormatValue(const std::string& format, double value);

// Seconds since the epoch as local time by a strftime format, at most 128
// characters.
std::string FormatTime(const std::string& format, double seconds);

// Replaces every space by "0", so padded labels measure at full width.
std::string SpacesToZeros(std::string text);

struct Span {
    int left = 0;
    int right = 0;
};

// Which labels are drawn when placed left to right: a label is drawn only if
// its left edge lies more than `gap` pixels right of the previous drawn
// label's right edge; after a skipped label the next one is drawn.
std::vector<bool> SelectLabels(const std::vector<Span>& spans, int gap);

}  // namespace AxisMath
