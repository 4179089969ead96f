#pragma once

#include "CManualClock.h"

#include <cstdint>

// Manual-clock slice the fixtures step by: short enough for 10 ms step times.
inline constexpr std::uint64_t kRunStepMs = 5;

// Advances `clock` in `stepMs` slices until `done` holds, at most `limitMs`;
// `afterStep` runs after each slice (a Qt fixture handles its queued events there).
template <class Done, class AfterStep>
bool RunClockUntil(CManualClock& clock, std::uint64_t limitMs, Done&& done, AfterStep&& afterStep,
                   std::uint64_t stepMs = kRunStepMs)
{
    for (std::uint64_t t = 0; t < limitMs; t += stepMs) {
        if (done())
            return true;
        clock.Advance(stepMs);
        afterStep();
    }
    return done();
}

template <class Done>
bool RunClockUntil(CManualClock& clock, std::uint64_t limitMs, Done&& done)
{
    return RunClockUntil(clock, limitMs, done, [] {});
}
