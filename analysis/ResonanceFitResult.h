#pragma once

#include <string>

// The driven damped oscillator fitted to a sweep's amplitude and phase
// together. Standard errors are one sigma, scaled by the reduced chi-square.
struct ResonanceFitResult {
    // How the fit ended; valid is true exactly for Fitted and FittedAtEdge.
    enum class Outcome {
        NotFitted,  // nothing asked yet, or nothing recorded
        Fitted,
        FittedAtEdge,  // the highest sample is the first or last one
        SweepRunning,  // asked while a sweep records
        TooFewSamples,
        NoResonance,   // no peak above the noise
        OutsideRange,  // the fitted f0 lies outside the sampled range
        Undetermined,  // converged, but the data leave f0 or Q open
        NotConverged,
        Unsettled,  // converged, but the sweep stepped faster than the line settles
    };

    bool valid = false;          // a fit converged on enough samples
    std::string message;         // why not, or how it ended
    double resonanceFrq = 0.0;   // f0, Hz
    double quality = 0.0;        // Q
    double peakAmplitude = 0.0;  // amplitude at f0, in the sweep's amplitude unit
    double phaseOffset = 0.0;    // radians added to the oscillator's own phase
    double resonanceFrqError = 0.0;
    double qualityError = 0.0;
    double peakAmplitudeError = 0.0;
    double phaseOffsetError = 0.0;
    double reducedChiSquare = 0.0;
    unsigned samples = 0;  // samples the fit used
    unsigned iterations = 0;
    // Whether the sweep's step time let the fitted line settle (3 tau): a
    // fit of an unsettled sweep is not valid, f0 and Q come out biased.
    // Judged by the model for its own sweeps; a loaded sweep keeps true.
    bool settled = true;
    double stepTimeMs = 0.0;         // the sweep's step time, 0 when unknown
    double settledStepTimeMs = 0.0;  // the step time advised for the fitted line
    Outcome outcome = Outcome::NotFitted;
};
