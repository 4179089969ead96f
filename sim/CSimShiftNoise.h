#pragma once

#include <cstdint>
#include <random>

// The noise of the frequency-shift output of a locked loop, at the instants
// it is read. Two parts, both through the selected first-order output
// low-pass with corner fc:
// - thermal: the cantilever's thermal motion gives a white frequency noise
//   of one-sided density n_th = (x_th / A) sqrt(f0 / (pi Q)) Hz/sqrt(Hz),
//   x_th the rms thermal motion per quadrature, A the amplitude (the
//   detection limit of frequency-modulation detection);
// - detector: the detector's white noise of density n_q per quadrature is a
//   phase noise n_q / A rad/sqrt(Hz); the loop's frequency is its derivative
//   over 2 pi, of density f_m n_q / A, rising with the modulation frequency.
//   The loop's own filter, an octave above the output corner, ends the rise
//   together with the low-pass (a first-order low-pass alone would pass a
//   rising density as a flat one far beyond its corner).
// Each part is a linear filter of white noise, taken over any interval h
// exactly (its Gaussian transition), so readings at any spacing have the
// right correlation. One seeded generator of its own.
class CSimShiftNoise {
public:
    // Corner of the loop's filter as a multiple of the output low-pass corner.
    static constexpr double kLoopFilterRatio = 2.0;

    struct Densities {
        double thermal = 0.0;        // Hz/sqrt(Hz), white
        double detectorPhase = 0.0;  // rad/sqrt(Hz): the detector part is this times f_m
    };

    explicit CSimShiftNoise(std::uint64_t seed);

    // Densities from the box's quantities: rms thermal motion and detector
    // noise per quadrature (V; the detector's at the widest low-pass corner
    // `widestHz`), the amplitude A (V), f0 (Hz) and Q.
    static Densities Of(double thermalRms, double detectorRms, double widestHz, double amplitude, double f0,
                        double q);

    // The noise (Hz) `h` seconds after the previous reading, through the
    // low-pass with corner `cornerHz`. The first reading is drawn from the
    // settled process.
    double Next(double h, const Densities& densities, double cornerHz);
    // The next reading starts afresh.
    void Reset() { m_started = false; }

private:
    double NextThermal(double h, double sigma, double cornerHz);
    double NextDetector(double h, double density, double cornerHz);

    std::mt19937_64 m_random;
    std::normal_distribution<double> m_gauss{0.0, 1.0};
    bool m_started = false;
    double m_thermal = 0.0;
    double m_phase = 0.0;     // detector phase noise, band-limited by the detector
    double m_filtered = 0.0;  // the same through the output low-pass
};
