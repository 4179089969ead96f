#pragma once

#include <cstddef>
#include <vector>

// A one-sided amplitude spectral density: density[i] at frequencies[i], in
// the signal's unit per sqrt(Hz) (Hz/sqrt(Hz) for the frequency shift).
struct NoiseSpectrum {
    std::vector<double> frequencies;  // Hz, from 0 to rate / 2
    std::vector<double> density;
    std::size_t segments = 0;       // segments averaged
    std::size_t segmentLength = 0;  // samples per segment
    double rate = 0.0;              // samples per second
    double resolutionHz = 0.0;      // rate / segmentLength
};
