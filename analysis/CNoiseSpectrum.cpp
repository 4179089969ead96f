/*
 * Computes a Welch noise density and a thermal noise limit. Welch builds one Hann window and then
 * passes half-overlapping segments through AddSegment. AddSegment centres and windows each
 * segment, transforms it with GSL's radix-2 real FFT and sums the power in each bin. Welch then
 * scales that sum into a one-sided density and returns its square root. DefaultSegmentLength
 * chooses a segment length to pass to Welch, and ThermalLimit is a closed-form value that stands
 * apart from the rest.
 */
#include "CNoiseSpectrum.h"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_fft_real.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr std::size_t kMinSegment = 16;
constexpr std::size_t kMaxSegment = 65536;

bool IsPowerOfTwo(std::size_t n)
{
    // A power of two has a single bit set, so n - 1 clears that bit and sets every lower one: 16 &
    // 15 = 0, while 24 & 23 = 16.
    return n != 0 && (n & (n - 1)) == 0;
}

std::vector<double> Hann(std::size_t n)
{
    std::vector<double> w(n);
    for (std::size_t i = 0; i < n; ++i)
        w[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n));
    return w;
}

// Adds |X_k|^2 of one windowed, mean-free segment to `power`; false when
// the segment holds a value that is not finite.
bool AddSegment(const double* x, const std::vector<double>& window, std::vector<double>& buffer,
                std::vector<double>& power)
{
    const std::size_t n = window.size();
    double mean = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(x[i]))
            return false;
        mean += x[i];
    }
    mean /= static_cast<double>(n);
    for (std::size_t i = 0; i < n; ++i)
        buffer[i] = (x[i] - mean) * window[i];
    // Transforms in place, so buffer must hold exactly n values; Welch has already checked that n
    // is a power of two.
    gsl_fft_real_radix2_transform(buffer.data(), 1, n);
    // Half-complex order: Re0, Re1..Re(n/2), Im(n/2-1)..Im1.
    power[0] += buffer[0] * buffer[0];
    // For n = 16 the real parts of bins 1..8 sit at indices 1..8, and the imaginary part of bin k
    // sits at index 16 - k; bin n/2 has no imaginary part.
    for (std::size_t k = 1; k < n / 2; ++k)
        power[k] += buffer[k] * buffer[k] + buffer[n - k] * buffer[n - k];
    power[n / 2] += buffer[n / 2] * buffer[n / 2];
    return true;
}

}  // namespace

std::size_t CNoiseSpectrum::DefaultSegmentLength(std::size_t count)
{
    std::size_t n = kMinSegment;
    // Eight segments of length n with half overlap take 4.5 n samples.
    while (n * 2 <= kMaxSegment && n * 2 * 9 / 2 <= count)
        n *= 2;
    // For count = 1000 the length doubles while 9n <= count: 16, 32, 64, then 128 (since 1152 >
    // 1000). Below 72 samples the result stays at 16, even when count < 16, and Welch then returns
    // empty.
    return n;
}

NoiseSpectrum CNoiseSpectrum::Welch(const double* samples, std::size_t count, double rate,
                                    std::size_t segmentLength)
{
    NoiseSpectrum spectrum;
    const std::size_t n = segmentLength;
    // The negated comparison also rejects a NaN rate.
    if (!samples || !IsPowerOfTwo(n) || n < kMinSegment || count < n || !(rate > 0.0) || !std::isfinite(rate))
        return spectrum;
    // A transform error then returns a code instead of aborting; the setting is global to the
    // process.
    gsl_set_error_handler_off();
    const std::vector<double> window = Hann(n);
    double windowPower = 0.0;
    for (double w : window)
        windowPower += w * w;
    std::vector<double> buffer(n);
    std::vector<double> power(n / 2 + 1, 0.0);
    std::size_t used = 0;
    // With count = 1000 and n = 128, starts run 0, 64, ..., 832, giving 14 segments; samples past
    // 960 are unused.
    for (std::size_t start = 0; start + n <= count; start += n / 2)
        used += AddSegment(samples + start, window, buffer, power) ? 1 : 0;
    if (used == 0)
        return spectrum;

    // For a periodic Hann window, the sum of w^2 is 3n/8, which is 6 for n = 16.
    const double scale = 2.0 / (rate * windowPower * static_cast<double>(used));
    spectrum.frequencies.resize(power.size());
    spectrum.density.resize(power.size());
    for (std::size_t k = 0; k < power.size(); ++k) {
        // The ends of a one-sided spectrum are not doubled.
        const double oneSided = (k == 0 || k == n / 2) ? scale / 2.0 : scale;
        // Bin spacing is rate/n, so rate 1000 and n 128 give 7.8125 Hz per bin.
        spectrum.frequencies[k] = rate * static_cast<double>(k) / static_cast<double>(n);
        spectrum.density[k] = std::sqrt(power[k] * oneSided);
    }
    spectrum.segments = used;
    spectrum.segmentLength = n;
    spectrum.rate = rate;
    spectrum.resolutionHz = rate / static_cast<double>(n);
    return spectrum;
}

double CNoiseSpectrum::ThermalLimit(double f0, double q, double amplitudeM, double springNpm,
                                    double temperatureK)
{
    if (!(f0 > 0.0) || !(q > 0.0) || !(amplitudeM > 0.0) || !(springNpm > 0.0) || !(temperatureK > 0.0))
        return 0.0;
    return std::sqrt(f0 * kBoltzmann * temperatureK / (std::numbers::pi * springNpm * q)) / amplitudeM;
}
