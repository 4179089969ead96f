#pragma once

#include <cstdint>
#include <string>

// What the samples of a sweep say about the resonance and about how to
// measure it settled: from the amplitude peak and its half-width, f0, Q and
// the amplitude time constant tau = Q / (pi f0).
struct SweepAdvice {
    bool valid = false;  // a peak inside the range, above the noise
    double f0 = 0.0;     // Hz
    double q = 0.0;
    double tauS = 0.0;              // amplitude time constant, s
    double widthHz = 0.0;           // full width at half power, as measured
    bool resolved = false;          // the width spans enough steps to be measured
    bool settled = false;           // resolved, and the step time was at least 3 tau
    std::int32_t stepTimeMs = 0;    // advised step time, within the allowed range
    bool stepTimeReachable = true;  // 3 tau fits under the longest step time
    double neededStepTimeMs =
        0.0;  // the advised step time before the clamp (beyond 1000 ms when unreachable)
    // An optional narrower range around the peak, for a settled sweep.
    double rangeStart = 0.0;
    double rangeEnd = 0.0;
    double rangeStep = 0.0;
    std::string text;  // what the advice says, for the user
};
