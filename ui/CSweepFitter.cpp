/*
 * Turns a recorded sweep into a resonance result and evaluates the driven damped-oscillator
 * response of that result at any frequency, so the dialog can draw the curve over the data.
 * AmplitudeAt and PhaseAt return NaN unless the result is valid with positive frequency and
 * quality.
 */
#include "CSweepFitter.h"

#include "CSweepAdvice.h"

#include <cmath>
#include <numbers>

// Until the least-squares fit is wired in, the first estimate from peak and
// half-power width stands in, without standard errors.
ResonanceFitResult CSweepFitter::Fit(const SweepRecord& record)
{
    ResonanceFitResult result;
    const CSweepAdvice::Resonance estimate = CSweepAdvice::Estimate(record);
    // No peak: the result stays invalid and only carries the message.
    if (!estimate.found) {
        result.message = "no resonance peak inside the sweep";
        return result;
    }
    result.valid = true;
    result.message = "estimate from peak and half-power width";
    result.resonanceFrq = estimate.frequency;
    result.quality = estimate.quality;
    result.peakAmplitude = estimate.peak;
    result.samples = static_cast<unsigned>(record.Size());
    // The oscillator lags 90 degrees at its resonance.
    for (std::size_t i = 0; i < record.Size() && i < record.phases.size(); ++i)
        if (record.frequencies[i] == estimate.frequency)
            result.phaseOffset = record.phases[i] + std::numbers::pi / 2;
    return result;
}

double CSweepFitter::AmplitudeAt(const ResonanceFitResult& fit, double hz)
{
    if (!fit.valid || !(fit.resonanceFrq > 0) || !(fit.quality > 0))
        return std::nan("");
    // At r = 1 the root equals 1/Q, so the curve passes through peakAmplitude at the resonance.
    const double r = hz / fit.resonanceFrq;
    const double q = fit.quality;
    return fit.peakAmplitude / (q * std::sqrt((1 - r * r) * (1 - r * r) + (r / q) * (r / q)));
}

double CSweepFitter::PhaseAt(const ResonanceFitResult& fit, double hz)
{
    if (!fit.valid || !(fit.resonanceFrq > 0) || !(fit.quality > 0))
        return std::nan("");
    const double r = hz / fit.resonanceFrq;
    // At r = 1 the atan2 term is pi/2, so with Fit's offset the curve returns the recorded phase
    // at the peak frequency.
    return -std::atan2(r / fit.quality, 1 - r * r) + fit.phaseOffset;
}
