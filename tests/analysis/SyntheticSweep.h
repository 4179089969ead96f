#pragma once

#include "CResonanceModel.h"

#include <complex>
#include <cstdint>
#include <random>
#include <vector>

// A sweep from the closed forms of the driven damped oscillator, with seeded
// Gaussian noise added to both quadratures (as a detector sees it): the
// phase of a small signal scatters more than that of a large one.
struct SyntheticSweep {
    std::vector<double> frq, amp, phase;

    // `count` samples evenly from `start` to `end`; `noise` in amplitude
    // units per quadrature.
    static SyntheticSweep Make(const CResonanceModel::Parameters& p, double start, double end, unsigned count,
                               double noise, std::uint64_t seed = 1)
    {
        SyntheticSweep sweep;
        std::mt19937_64 random(seed);
        std::normal_distribution<double> gauss(0.0, 1.0);
        const double step = count > 1 ? (end - start) / (count - 1) : 0.0;
        for (unsigned i = 0; i < count; ++i) {
            const double hz = start + i * step;
            std::complex<double> z =
                std::polar(CResonanceModel::Amplitude(p, hz), CResonanceModel::Phase(p, hz));
            z += noise * std::complex<double>(gauss(random), gauss(random));
            sweep.frq.push_back(hz);
            sweep.amp.push_back(std::abs(z));
            sweep.phase.push_back(std::arg(z));
        }
        return sweep;
    }

    // Centred on f0, `widths` half-power widths to either side.
    static SyntheticSweep Around(const CResonanceModel::Parameters& p, double widths, unsigned count,
                                 double noise, std::uint64_t seed = 1)
    {
        const double width = p.resonanceFrq / p.quality;
        return Make(p, p.resonanceFrq - widths * width, p.resonanceFrq + widths * width, count, noise, seed);
    }
};
