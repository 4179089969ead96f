#pragma once

#include <complex>
#include <random>

// Band-limited complex noise: white noise through a first-order low-pass,
// sampled at irregular intervals h as the AR(1) process
//   n[i+1] = rho n[i] + sigma sqrt(1 - rho^2) w[i],  rho = exp(-h / tc),
// with tc the filter's time constant and sigma the rms per quadrature after
// the filter. Close samples are correlated; far ones are not. The first sample
// is drawn from the settled process.
class CSimNoise {
public:
    // The next sample, `h` seconds after the previous one. The random
    // numbers come from `random`, so one seeded generator serves all sources.
    std::complex<double> Next(double h, double timeConstant, double sigma, std::mt19937_64& random);

    std::complex<double> Current() const { return m_value; }
    // The next sample starts afresh, uncorrelated with the last.
    void Reset() { m_started = false; }

private:
    std::complex<double> m_value{};
    bool m_started = false;
    std::normal_distribution<double> m_gauss{0.0, 1.0};
};
