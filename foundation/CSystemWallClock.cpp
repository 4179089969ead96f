/*
 * Truncates system_clock's time since its epoch to whole milliseconds.
 */
#include "CSystemWallClock.h"

#include <chrono>

std::int64_t CSystemWallClock::NowMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}
