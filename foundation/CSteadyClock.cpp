#include "CSteadyClock.h"

std::chrono::nanoseconds CSteadyClock::now() const
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}
