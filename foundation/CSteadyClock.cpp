/*
 * Reports std::chrono::steady_clock time as nanoseconds since that clock's epoch.
 */
#include "CSteadyClock.h"

std::chrono::nanoseconds CSteadyClock::Now() const
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}
