#pragma once

#include "IClock.h"

// The monotonic clock of the machine (std::chrono::steady_clock).
class CSteadyClock : public IClock {
public:
    std::chrono::nanoseconds Now() const override;
};
