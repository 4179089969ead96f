#pragma once

#include "ResonanceFitResult.h"

#include <span>

// Fits the driven damped oscillator (CResonanceModel) to a sweep's
// amplitude and phase together: a closed-form first estimate
// (CResonanceEstimate), then GSL's trust-region nonlinear least squares.
//
// Residuals are weighted as a quadrature (complex) noise would scatter
// them: amplitude residuals by the amplitude noise, phase residuals by the
// measured amplitude over the quadrature noise, so the phase of samples far
// from resonance, where the signal is small, counts little. Both noise
// levels come from the data themselves. When that noise is above a
// thousandth of the peak, the amplitude model is sqrt(A^2 + noise^2), as a
// magnitude of signal plus noise lies: otherwise the lifted flanks would fit
// as a wider peak. Phase residuals are wrapped, so
// phases read as -180..180 degrees from a file fit as well as unwrapped ones.
// Samples with a non-finite value or a frequency <= 0 are left out.
class CResonanceFit {
public:
    // GSL trust-region step: Levenberg-Marquardt, the same with geodesic
    // acceleration, or the dogleg. All three reach the resonance from starts
    // far off the estimate (bench_fit); plain Levenberg-Marquardt is the
    // default as the cheapest: geodesic acceleration saves about one
    // iteration of a dozen but pays a finite-difference second derivative
    // in every one.
    enum class Method {
        LevenbergMarquardt,
        GeodesicAcceleration,
        Dogleg,
    };

    struct Options {
        Method method = Method::LevenbergMarquardt;
        unsigned maxIterations = 200;
        // Moves the first estimate (for robustness checks): Q times this,
        // f0 by this many half-power widths.
        double startQualityFactor = 1.0;
        double startFrqShift = 0.0;
    };

    static constexpr unsigned kMinSamples = 5;

    // frequencies in Hz, amplitudes in any unit, phases in radians; the three
    // spans have the same length (the shortest counts otherwise).
    static ResonanceFitResult Fit(std::span<const double> frequencies, std::span<const double> amplitudes,
                                  std::span<const double> phases, const Options& options);
    static ResonanceFitResult Fit(std::span<const double> frequencies, std::span<const double> amplitudes,
                                  std::span<const double> phases);

    // The fitted curve, for drawing over the data (phase in radians, the
    // offset included). NaN when the result is not valid.
    static double AmplitudeAt(const ResonanceFitResult& fit, double hz);
    static double PhaseAt(const ResonanceFitResult& fit, double hz);

    // The outcome's name as files and the automation interface show it:
    // "NotFitted", "Fitted", "FittedAtEdge", "SweepRunning", "TooFewSamples",
    // "NoResonance", "OutsideRange", "Undetermined", "NotConverged".
    static const char* OutcomeName(ResonanceFitResult::Outcome outcome);
};
