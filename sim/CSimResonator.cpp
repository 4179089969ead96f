/*
 * Evaluates the driven oscillator's response in closed form from its stored parameters and adds
 * Gaussian noise from its own seeded generator. ResponseAt, SteadyEnvelope and FrequencyWithPhase
 * only compute; Measure and MeasureResonance also advance the generator, so their results depend
 * on how often they were called before.
 */
#include "CSimResonator.h"

#include <cmath>
#include <complex>
#include <numbers>

CSimResonator::CSimResonator(double f0, double q, double amplitude, double noise, std::uint64_t seed,
                             double drift, double driftPeriod)
    : m_f0(f0), m_q(q), m_amplitude(amplitude), m_noise(noise), m_drift(drift), m_driftPeriod(driftPeriod),
      m_random(seed)
{}

void CSimResonator::SetDrift(double drift, double period)
{
    m_drift = drift;
    m_driftPeriod = period;
}

double CSimResonator::ResonanceAt(double t) const
{
    // Zero drift or a non-positive period gives a constant resonance.
    if (m_drift == 0.0 || m_driftPeriod <= 0.0)
        return m_f0;
    return m_f0 + m_drift * std::sin(2.0 * std::numbers::pi * t / m_driftPeriod);
}

CSimResonator::Response CSimResonator::ResponseAt(double hz, double t) const
{
    // A negative drive frequency counts by its magnitude.
    const double r = std::fabs(hz) / ResonanceAt(t);
    const double inPhase = 1.0 - r * r;
    const double quadrature = r / m_q;
    // At resonance r = 1, inPhase is 0 and quadrature 1/Q, so the amplitude is A0 and the phase
    // -pi/2.
    const double amplitude = m_amplitude / (m_q * std::hypot(inPhase, quadrature));
    return {amplitude, -std::atan2(quadrature, inPhase)};
}

CSimResonator::Response CSimResonator::Measure(double hz, double t)
{
    const Response clean = ResponseAt(hz, t);
    if (m_noise == 0.0)
        return clean;
    std::complex<double> z = std::polar(clean.amplitude, clean.phase);
    // Independent draws per quadrature, each of rms m_noise volts.
    z += std::complex<double>(m_noise * m_gauss(m_random), m_noise * m_gauss(m_random));
    return {std::abs(z), std::arg(z)};
}

double CSimResonator::MeasureResonance(double t)
{
    const double f0 = ResonanceAt(t);
    if (m_noise == 0.0 || m_amplitude <= 0.0)
        return f0;
    // Near resonance the phase turns by 2Q/f0 per hertz, so a phase error
    // dphi shows as a frequency error of dphi * f0 / (2Q).
    const double phaseNoise = m_noise / m_amplitude;
    return f0 + phaseNoise * f0 / (2.0 * m_q) * m_gauss(m_random);
}

double CSimResonator::Tau() const
{
    return m_q / (std::numbers::pi * m_f0);
}

std::complex<double> CSimResonator::SteadyEnvelope(double hz, double t) const
{
    const Response r = ResponseAt(hz, t);
    // Adding pi/2 moves the argument to 0 at resonance.
    return std::polar(r.amplitude, r.phase + std::numbers::pi / 2);
}

double CSimResonator::FrequencyWithPhase(double phase, double t) const
{
    constexpr double kTwoPi = 2.0 * std::numbers::pi;
    double folded = std::fmod(phase, kTwoPi);
    // fmod keeps the sign of `phase`: pi/2 becomes -3pi/2, which then fails the range test and
    // gives 0.
    if (folded > 0.0)
        folded -= kTwoPi;
    if (!(folded > -std::numbers::pi && folded < 0.0))
        return 0.0;
    // -atan2(r/Q, 1 - r^2) = phase  <=>  Q r^2 + k r - Q = 0, k = cot(-phase).
    const double k = std::cos(folded) / -std::sin(folded);
    const double kq = k / m_q;
    const double root = std::sqrt(kq * kq + 4.0);
    // The form without cancellation on each side.
    const double r = kq >= 0.0 ? 2.0 / (root + kq) : (root - kq) / 2.0;
    return r * ResonanceAt(t);
}
