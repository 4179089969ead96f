#pragma once

#include "ResonanceFitResult.h"
#include "SweepRecord.h"

// The resonance fit as the sweep dialog uses it: a fit of a recorded sweep
// and the fitted curve to draw over the data.
class CSweepFitter {
public:
    static ResonanceFitResult Fit(const SweepRecord& record);
    // The fitted amplitude and phase (radians) at `hz`; NaN when not valid.
    static double AmplitudeAt(const ResonanceFitResult& fit, double hz);
    static double PhaseAt(const ResonanceFitResult& fit, double hz);
};
