#pragma once

#include <cstdint>
#include <string>

// How the last centre search ended, with the reason a user can act on. The
// result is the code the search-finished event carries.
struct SearchOutcome {
    static constexpr std::int32_t kNone = -1;

    std::int32_t result = kNone;  // 0 found, 1 not found, 2 aborted or box lost
    std::string reason;           // one sentence, empty only when none ended
    double centreHz = 0.0;        // the centre found (result 0)
    unsigned passes = 0;          // sweeps a search of modes 1/2 ran
    // A step time that would give a settled measurement, when the outcome
    // depends on it (0 otherwise).
    std::int32_t advisedStepTimeMs = 0;
};
