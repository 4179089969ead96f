#include <gtest/gtest.h>

#include "CSteadyClock.h"
#include "CSteadyDelay.h"

#include <chrono>

using namespace std::chrono_literals;

// The clock must be the machine's monotonic clock in nanoseconds: a reading
// lies between two steady_clock readings taken around it (a wrong clock or a
// wrong unit lands far outside).
TEST(SteadyClockTest, ReadsTheMonotonicClockInNanoseconds)
{
    CSteadyClock clock;
    for (int i = 0; i < 3; ++i) {
        const auto before = std::chrono::steady_clock::now().time_since_epoch();
        const std::chrono::nanoseconds reading = clock.Now();
        const auto after = std::chrono::steady_clock::now().time_since_epoch();
        EXPECT_GE(reading, before);
        EXPECT_LE(reading, after);
    }
}

// Lower bounds only: a busy wait may overshoot, it must never return early.
TEST(SteadyDelayTest, WaitsAtLeastItsLength)
{
    for (const std::chrono::nanoseconds length : {0ns, 1000ns, 50000ns}) {
        SCOPED_TRACE(length.count());
        CSteadyDelay delay(length);
        EXPECT_EQ(delay.Length(), length);
        const auto begin = std::chrono::steady_clock::now();
        delay.Wait();
        EXPECT_GE(std::chrono::steady_clock::now() - begin, length);
    }
    CSteadyDelay delay;
    EXPECT_EQ(delay.Length(), 0ns);
    // A negative length behaves as zero: Wait returns at once instead of
    // spinning until the counter wraps.
    delay.SetLength(-5ns);
    const auto begin = std::chrono::steady_clock::now();
    delay.Wait();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 1s);
}
