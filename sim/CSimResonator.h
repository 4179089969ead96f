#pragma once

#include <complex>
#include <cstdint>
#include <random>

// The simulated cantilever: a damped harmonic oscillator driven at a given
// frequency. Its steady-state response has the amplitude
//   A(f) = A0 / (Q * sqrt((1 - r^2)^2 + (r / Q)^2)),  r = f / f0,
// which is A0 at resonance, and the phase -atan2(r / Q, 1 - r^2), which
// turns from 0 far below f0 through -pi/2 at f0 to -pi far above it.
// The resonance may drift slowly: f0(t) = f0 + drift * sin(2 pi t / period).
// Measurements add seeded Gaussian noise to both quadratures.
class CSimResonator {
public:
    struct Response {
        double amplitude;  // volts at the box's input
        double phase;      // radians, in [-pi, 0]
    };

    CSimResonator(double f0, double q, double amplitude, double noise, std::uint64_t seed, double drift = 0.0,
                  double driftPeriod = 60.0);

    // Resonance frequency at time t (seconds).
    double ResonanceAt(double t) const;
    // Noise-free response to a drive at `hz`, at time t.
    Response ResponseAt(double hz, double t) const;
    // The response as a measurement sees it, noise included.
    Response Measure(double hz, double t);
    // The resonance as a loop locked to it measures it: f0(t) plus the
    // frequency jitter that the phase noise causes.
    double MeasureResonance(double t);

    // Amplitude decay time tau = Q / (pi f0), s.
    double Tau() const;
    // The steady-state response at `hz` as a complex envelope: magnitude
    // A(f), argument the phase plus pi/2 (0 at resonance). Near resonance
    // it is A0 / (1 + i 2 pi (f - f0) tau).
    std::complex<double> SteadyEnvelope(double hz, double t) const;
    // The drive frequency at which the response phase equals `phase`
    // (radians; one turn is folded into (-2pi, 0]); 0 when no frequency has
    // that phase (it lies outside (-pi, 0)).
    double FrequencyWithPhase(double phase, double t) const;

    double Resonance() const { return m_f0; }
    double Quality() const { return m_q; }
    double DriveAmplitude() const { return m_amplitude; }
    double Noise() const { return m_noise; }
    double Drift() const { return m_drift; }
    double DriftPeriod() const { return m_driftPeriod; }

    void SetResonance(double f0) { m_f0 = f0; }
    void SetQuality(double q) { m_q = q; }
    void SetDriveAmplitude(double amplitude) { m_amplitude = amplitude; }
    void SetNoise(double noise) { m_noise = noise; }
    void SetDrift(double drift, double period);

private:
    double m_f0;
    double m_q;
    double m_amplitude;
    double m_noise;
    double m_drift;
    double m_driftPeriod;
    std::mt19937_64 m_random;
    std::normal_distribution<double> m_gauss{0.0, 1.0};
};
