#pragma once

#include <cstdint>

// Calendar time, for timestamps a user reads; unlike IClock it may jump
// when the machine's clock is set. The manual wall clock replaces it in tests.
class IWallClock {
public:
    virtual ~IWallClock() = default;
    // Milliseconds since the Unix epoch.
    virtual std::int64_t NowMs() const = 0;
};
