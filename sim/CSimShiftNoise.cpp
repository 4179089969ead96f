#include "CSimShiftNoise.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// 1 - exp(-x) / x-free form: (1 - exp(-r h)) / r, exact also for small r h.
double Decayed(double rate, double h)
{
    return -std::expm1(-rate * h) / rate;
}

}  // namespace

CSimShiftNoise::CSimShiftNoise(std::uint64_t seed) : m_random(seed) {}

CSimShiftNoise::Densities CSimShiftNoise::Of(double thermalRms, double detectorRms, double widestHz,
                                             double amplitude, double f0, double q)
{
    if (!(amplitude > 0.0) || !(q > 0.0) || !(widestHz > 0.0))
        return {};
    const double detectorDensity = detectorRms / std::sqrt(std::numbers::pi * widestHz / 2.0);
    return {thermalRms / amplitude * std::sqrt(f0 / (std::numbers::pi * q)), detectorDensity / amplitude};
}

double CSimShiftNoise::Next(double h, const Densities& densities, double cornerHz)
{
    if (!(cornerHz > 0.0))
        return 0.0;
    const bool first = !m_started;
    m_started = true;
    // The settled process is the transition over an infinite interval.
    const double step = first ? INFINITY : std::max(h, 0.0);
    const double sigma = densities.thermal * std::sqrt(std::numbers::pi * cornerHz / 2.0);
    return NextThermal(step, sigma, cornerHz) + NextDetector(step, densities.detectorPhase, cornerHz);
}

double CSimShiftNoise::NextThermal(double h, double sigma, double cornerHz)
{
    // AR(1): n <- rho n + sigma sqrt(1 - rho^2) w.
    const double rho = std::exp(-kTwoPi * cornerHz * h);
    m_thermal = rho * m_thermal + sigma * std::sqrt(1.0 - rho * rho) * m_gauss(m_random);
    return m_thermal;
}

double CSimShiftNoise::NextDetector(double h, double density, double cornerHz)
{
    // u: the phase noise through the loop filter's pole b; z: u through the
    // output pole c. The loop's frequency through the low-pass is
    // (1/2pi) d z/dt = c (u - z) / 2pi. The pair moves as
    // [u, z] <- Phi [u, z] + w with w ~ N(0, Qh), both in closed form.
    const double c = kTwoPi * cornerHz;
    const double b = kLoopFilterRatio * c;             // distinct poles: the closed forms below need them
    const double q = b * b * density * density / 2.0;  // two-sided intensity of b * white phase
    const double k = c / (c - b);
    const double eb = std::exp(-b * h);
    const double ec = std::exp(-c * h);
    const double ibb = Decayed(2.0 * b, h);
    const double ibc = Decayed(b + c, h);
    const double icc = Decayed(2.0 * c, h);
    const double q11 = q * ibb;
    const double q12 = q * k * (ibb - ibc);
    const double q22 = q * k * k * (ibb - 2.0 * ibc + icc);

    const double u = eb * m_phase;
    const double z = k * (eb - ec) * m_phase + ec * m_filtered;
    const double l11 = std::sqrt(std::max(q11, 0.0));
    const double l21 = l11 > 0.0 ? q12 / l11 : 0.0;
    const double l22 = std::sqrt(std::max(q22 - l21 * l21, 0.0));
    const double w1 = m_gauss(m_random);
    const double w2 = m_gauss(m_random);
    m_phase = u + l11 * w1;
    m_filtered = z + l21 * w1 + l22 * w2;
    return c * (m_phase - m_filtered) / kTwoPi;
}
