#pragma once

#include "SweepRecord.h"

#include <cstdint>
#include <string>

// What the sweep dialog tells before and during a sweep: how many samples
// and how long, whether the step time lets the cantilever settle, and a
// first look at the resonance from the samples themselves (peak and
// half-power width). A cantilever settles with tau = Q / (pi f0); a step of
// at least three tau measures the steady state.
class CSweepAdvice {
public:
    struct Resonance {
        bool found = false;
        double frequency = 0.0;  // Hz
        double quality = 0.0;
        double peak = 0.0;  // amplitude at the peak
    };

    struct Settling {
        bool unsettled = false;      // the step time is shorter than 3 tau
        bool reachable = true;       // 3 tau fits the longest step time
        double tauMs = 0.0;          // settling time constant
        std::int32_t advisedMs = 0;  // the step time for a settled sweep
    };

    static constexpr double kSettlingTaus = 3.0;

    // Samples of a sweep over [start, end] by `step`, at most MaxSweepSamples.
    static unsigned SampleCount(double start, double end, double step);
    static double DurationSeconds(unsigned samples, std::int32_t stepMs);
    // "12 s", "1 min 02 s", "1 h 05 min".
    static std::string FormatDuration(double seconds);
    // Peak and half-power crossings on both sides; not found when the peak
    // is the first or last sample or a side never falls to half power.
    static Resonance Estimate(const SweepRecord& record);
    static Settling Advise(double frequency, double quality, std::int32_t stepMs);
};
