#pragma once

// The driven damped oscillator in steady state, with r = f / f0:
//   amplitude A(f) = A0 / (Q sqrt((1 - r^2)^2 + (r / Q)^2))   (A0 at f = f0)
//   phase     phi(f) = -atan2(r / Q, 1 - r^2) + offset         (radians)
// and the partial derivatives the fit needs.
class CResonanceModel {
public:
    struct Parameters {
        double resonanceFrq;   // f0, Hz
        double quality;        // Q
        double peakAmplitude;  // A0
        double phaseOffset;    // radians
    };

    // Value and partial derivatives at one frequency.
    struct Point {
        double amplitude;
        double phase;
        double amplitudeByFrq;  // dA / df0
        double amplitudeByQuality;
        double phaseByFrq;  // dphi / df0
        double phaseByQuality;
    };

    static double Amplitude(const Parameters& p, double hz);
    static double Phase(const Parameters& p, double hz);
    static Point Evaluate(const Parameters& p, double hz);
};
