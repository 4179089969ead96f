#pragma once

#include <cstdint>
#include <string>

// How the last "Find resonance" job ended: the resonance it locked on, or
// why it could not and what to try. The result is the code the
// find-finished event carries.
struct FindOutcome {
    static constexpr std::int32_t kNone = -1;
    static constexpr std::int32_t kLocked = 0;
    static constexpr std::int32_t kNotFound = 1;  // no line, no lock, or no box
    static constexpr std::int32_t kAborted = 2;

    std::int32_t result = kNone;
    std::string reason;      // one or two sentences, empty only when none ended
    double f0 = 0.0;         // Hz, the resonance the loop is locked on
    double q = 0.0;          // quality factor
    double amplitude = 0.0;  // V at the box's input, locked at resonance
    double phase = 0.0;      // radians, the phase shift that locks at resonance
    double elapsedS = 0.0;   // from the start to the verified lock (or the end), s
    // How f0 and Q were measured: "fit" (a settled sweep's resonance fit,
    // confirmed by the lock) or "phase step" (the locked loop moved by a
    // step of its phase set point); empty without a result.
    std::string method;
};
