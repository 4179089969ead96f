#pragma once

#include <cstdint>
#include <string>

// What the sweep dialog tells before and during a sweep: how many samples
// and how long, and whether the step time lets the cantilever settle. The
// numbers come from the model's one settling rule (CSettling); this class
// words them for the dialog.
class CSweepAdvice {
public:
    struct Settling {
        bool unsettled = false;      // the step time is shorter than 3 tau
        bool reachable = true;       // 3 tau fits the longest step time
        double tauMs = 0.0;          // settling time constant
        std::int32_t advisedMs = 0;  // the advised step time (3 tau and a margin), clamped
    };

    // Samples of a sweep over [start, end] by `step`, at most MaxSweepSamples.
    static unsigned SampleCount(double start, double end, double step);
    // A sweep's nominal duration, the hand-back included.
    static double DurationSeconds(unsigned samples, std::int32_t stepMs);
    // "12 s", "1 min 02 s", "1 h 05 min".
    static std::string FormatDuration(double seconds);
    static Settling Advise(double frequency, double quality, std::int32_t stepMs);
};
