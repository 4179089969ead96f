#pragma once

#include "NoiseSpectrum.h"

#include <cstddef>

// Noise spectra of recorded signals and the thermal limit they are judged by.
class CNoiseSpectrum {
public:
    // Welch's estimate of the one-sided density of `count` samples taken at
    // `rate`: segments of `segmentLength` samples (a power of two, at least
    // 16), 50 % overlap, each with its mean removed and a Hann window,
    // P(f) = 2 |sum w_i x_i e^{-2 pi i f i / rate}|^2 / (rate sum w_i^2)
    // averaged over the segments; the density is sqrt(P). A segment that
    // holds a value that is not finite (a gap of the recording) is left out.
    // Empty when no segment is whole or the arguments are not usable.
    static NoiseSpectrum Welch(const double* samples, std::size_t count, double rate,
                               std::size_t segmentLength);
    // A segment length for `count` samples: the largest power of two that
    // leaves at least 8 segments, at most 65536 and at least 16.
    static std::size_t DefaultSegmentLength(std::size_t count);

    // The thermal limit of frequency-modulation detection, a white density
    // in Hz/sqrt(Hz): (1 / A) sqrt(f0 kB T / (pi k Q)), A the oscillation
    // amplitude in m, k the spring constant in N/m, T in K. 0 when an
    // argument is not above 0.
    static double ThermalLimit(double f0, double q, double amplitudeM, double springNpm, double temperatureK);

    static constexpr double kBoltzmann = 1.380649e-23;  // J/K
};
