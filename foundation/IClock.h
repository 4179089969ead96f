#pragma once

#include <chrono>

// Monotonic time source; the manual clock replaces it in tests.
class IClock {
public:
    virtual ~IClock() = default;
    virtual std::chrono::nanoseconds Now() const = 0;
};
