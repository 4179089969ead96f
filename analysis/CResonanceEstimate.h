#pragma once

#include "CResonanceModel.h"

#include <cstddef>
#include <span>

// The closed-form first estimate of a resonance from sampled amplitude and
// phase (frequencies ascending, every value finite, at least 3 samples):
// the highest amplitude gives f0 (refined by a parabola through its
// neighbours) and A0, the half-power width gives Q (the phase slope at the
// peak, dphi/df = -2Q/f0, when neither flank falls to half power), and the
// amplitude-weighted mean phase difference gives the offset.
//
// The noise of each channel comes from second differences (robust median),
// which a smooth curve hardly touches: amplitude noise in amplitude units,
// phase noise as amplitude x phase, the quadrature noise that makes the
// phase of a small signal scatter more.
class CResonanceEstimate {
public:
    struct Result {
        CResonanceModel::Parameters start;
        double amplitudeNoise = 0.0;
        double phaseNoise = 0.0;
        std::size_t peakIndex = 0;
        // Height of the highest sample above the median, in amplitude noise.
        double prominence = 0.0;
    };

    static Result Estimate(std::span<const double> frq, std::span<const double> amp,
                           std::span<const double> phase);

    // The angle brought into (-pi, pi].
    static double Wrap(double radians);
    // Robust sigma of white noise on `values` from their second differences;
    // `scale` multiplies each difference (nullptr: 1), `wrap` wraps it.
    static double SecondDifferenceNoise(std::span<const double> values, std::span<const double> scale,
                                        bool wrap);
};
