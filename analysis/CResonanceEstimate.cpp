/*
 * Derives a closed-form starting point for the resonance fit from ascending samples. Estimate
 * finds the highest amplitude and refines f0 with a parabola. It takes Q from the half-power
 * crossings (Crossing); failing that, from the phase slope (QualityFromPhaseSlope); failing that,
 * from the sweep span. It then takes a weighted circular mean of measured minus model phase as the
 * offset. SecondDifferenceNoise, built on Median, gives each channel's noise, and the peak's
 * prominence is measured against the amplitude noise. Wrap keeps every phase difference within one
 * turn.
 */
#include "CResonanceEstimate.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace {

// 1/sqrt(2): the amplitude at which power falls to half its peak.
constexpr double kHalfPower = 0.70710678118654752440;
// Median of |d| for normal d is 0.6745 sigma; a second difference of white
// noise has sigma sqrt(6) times the noise.
constexpr double kMadToSigma = 1.482602218505602;
const double kSqrt6 = std::sqrt(6.0);

// Takes its argument by value so nth_element may reorder the copy. For an even count it returns
// the upper middle value, e.g. the third smallest of four; empty input gives 0.
double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Frequency where the amplitude falls below `level`, walking from the peak
// in direction `dir` (+1/-1); interpolated linearly; NaN if it never does.
double Crossing(std::span<const double> frq, std::span<const double> amp, std::size_t peak, int dir,
                double level)
{
    // Interpolates between the last sample at or above the level and the first one below it. With
    // a0 = 1.0, a1 = 0.5 and level 0.707, t = 0.586. The divisor is positive because a0 >= level >
    // a1.
    std::ptrdiff_t i = static_cast<std::ptrdiff_t>(peak);
    const auto n = static_cast<std::ptrdiff_t>(amp.size());
    while (true) {
        const std::ptrdiff_t next = i + dir;
        if (next < 0 || next >= n)
            return std::nan("");
        if (amp[static_cast<std::size_t>(next)] < level) {
            const double a0 = amp[static_cast<std::size_t>(i)];
            const double a1 = amp[static_cast<std::size_t>(next)];
            const double t = (a0 - level) / (a0 - a1);
            return frq[static_cast<std::size_t>(i)] +
                   t * (frq[static_cast<std::size_t>(next)] - frq[static_cast<std::size_t>(i)]);
        }
        i = next;
    }
}

// Q from the phase slope near the peak (least-squares line over the middle
// samples around it); NaN when the slope does not fall.
double QualityFromPhaseSlope(std::span<const double> frq, std::span<const double> phase, std::size_t peak,
                             double f0)
{
    // The fit window spans at least 2 samples on each side, or a sixth of the sample count: 60
    // samples give peak +- 10.
    const std::size_t half = std::max<std::size_t>(2, frq.size() / 6);
    const std::size_t lo = peak > half ? peak - half : 0;
    const std::size_t hi = std::min(frq.size() - 1, peak + half);
    // A line through fewer than 3 points says nothing about the slope.
    if (hi - lo < 2)
        return std::nan("");
    // Unwrapped phase along the window.
    double sx = 0, sy = 0, sxx = 0, sxy = 0, previous = phase[lo], unwrapped = phase[lo];
    for (std::size_t i = lo; i <= hi; ++i) {
        if (i > lo) {
            // Summing wrapped steps keeps 2 pi jumps in the measured phase out of the fitted line.
            unwrapped += CResonanceEstimate::Wrap(phase[i] - previous);
            previous = phase[i];
        }
        const double x = frq[i] - f0;
        sx += x;
        sy += unwrapped;
        sxx += x * x;
        sxy += x * unwrapped;
    }
    const double n = static_cast<double>(hi - lo + 1);
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    // Since dphi/df = -2Q/f0, a slope of -0.02 rad/Hz at f0 = 1000 Hz gives Q = 10.
    return slope < 0.0 ? -slope * f0 / 2.0 : std::nan("");
}

}  // namespace

double CResonanceEstimate::Wrap(double radians)
{
    constexpr double kTurn = 2.0 * std::numbers::pi;
    // std::remainder returns a value in [-pi, pi]; moving -pi to pi makes the interval (-pi, pi].
    double wrapped = std::remainder(radians, kTurn);
    if (wrapped <= -std::numbers::pi)
        wrapped += kTurn;
    return wrapped;
}

double CResonanceEstimate::SecondDifferenceNoise(std::span<const double> values,
                                                 std::span<const double> scale, bool wrap)
{
    if (values.size() < 3)
        return 0.0;
    std::vector<double> diffs;
    diffs.reserve(values.size() - 2);
    for (std::size_t i = 1; i + 1 < values.size(); ++i) {
        // For white noise of sigma s, this difference has variance (1 + 4 + 1) s^2.
        double d = values[i + 1] - 2.0 * values[i] + values[i - 1];
        if (wrap)
            d = Wrap(d);
        // For phase, the caller passes amplitudes here, so each phase difference becomes a
        // quadrature noise in amplitude units.
        if (!scale.empty())
            d *= scale[i];
        diffs.push_back(std::fabs(d));
    }
    return kMadToSigma * Median(std::move(diffs)) / kSqrt6;
}

CResonanceEstimate::Result CResonanceEstimate::Estimate(std::span<const double> frq,
                                                        std::span<const double> amp,
                                                        std::span<const double> phase)
{
    Result result;
    const std::size_t n = frq.size();
    // amp must not be empty; when several samples tie for the maximum, the first one is taken.
    const std::size_t peak = static_cast<std::size_t>(std::max_element(amp.begin(), amp.end()) - amp.begin());
    result.peakIndex = peak;

    // f0: a parabola through the peak and its neighbours.
    double f0 = frq[peak];
    // A parabola needs both neighbours and a downward bend; otherwise f0 stays at the peak sample.
    if (peak > 0 && peak + 1 < n) {
        const double ym = amp[peak - 1], y0 = amp[peak], yp = amp[peak + 1];
        const double curvature = ym - 2.0 * y0 + yp;
        if (curvature < 0.0) {
            // Vertex offset in samples, positive toward the upper neighbour. For ym = 0.8, y0 = 1,
            // yp = 0.9, curvature = -0.3 and shift = 0.167, so f0 moves a sixth of the upper step.
            // The clamp keeps f0 within half a step.
            const double shift = 0.5 * (ym - yp) / curvature;
            const double step = shift > 0 ? frq[peak + 1] - frq[peak] : frq[peak] - frq[peak - 1];
            f0 += std::clamp(shift, -0.5, 0.5) * step;
        }
    }
    const double a0 = amp[peak];

    // Q: the half-power width, from both flanks or twice one of them.
    const double level = a0 * kHalfPower;
    const double lower = Crossing(frq, amp, peak, -1, level);
    const double upper = Crossing(frq, amp, peak, +1, level);
    double width = std::nan("");
    // With only one flank crossing, the width assumes the peak is symmetric about f0.
    if (std::isfinite(lower) && std::isfinite(upper))
        width = upper - lower;
    else if (std::isfinite(lower))
        width = 2.0 * (f0 - lower);
    else if (std::isfinite(upper))
        width = 2.0 * (upper - f0);
    double q = width > 0.0 ? f0 / width : std::nan("");
    if (!std::isfinite(q))
        q = QualityFromPhaseSlope(frq, phase, peak, f0);
    if (!std::isfinite(q) || q <= 0.0)
        q = f0 / std::max(frq.back() - frq.front(), 1e-9 * f0);

    // Offset: the amplitude-weighted mean of measured minus model phase.
    CResonanceModel::Parameters start{f0, q, a0, 0.0};
    // Summing amplitude-weighted unit phasors averages the phases on the circle, so a difference
    // near +-pi does not cancel against one near -+pi. A zero sum leaves the offset at 0.
    std::complex<double> sum{};
    for (std::size_t i = 0; i < n; ++i)
        sum += amp[i] * std::polar(1.0, phase[i] - CResonanceModel::Phase(start, frq[i]));
    start.phaseOffset = std::abs(sum) > 0.0 ? std::arg(sum) : 0.0;
    result.start = start;

    result.amplitudeNoise = SecondDifferenceNoise(amp, {}, false);
    result.phaseNoise = SecondDifferenceNoise(phase, amp, true);
    // The median serves as the baseline from which the peak's height is measured.
    const double median = Median(std::vector<double>(amp.begin(), amp.end()));
    const double height = a0 - median;
    // A height at or below the median leaves prominence at 0; zero amplitude noise makes any
    // positive height infinitely prominent.
    if (height > 0.0)
        result.prominence = result.amplitudeNoise > 0.0 ? height / result.amplitudeNoise : HUGE_VAL;
    return result;
}
