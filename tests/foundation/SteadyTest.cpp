#include <gtest/gtest.h>

#include "CSteadyClock.h"
#include "CSteadyDelay.h"

#include <chrono>

using namespace std::chrono_literals;

TEST(SteadyClockTest, NeverRunsBackwards)
{
    CSteadyClock clock;
    const auto first = clock.now();
    EXPECT_GE(clock.now(), first);
}

// Lower bounds only: a busy wait may overshoot, it must never return early.
TEST(SteadyDelayTest, WaitsAtLeastItsLength)
{
    for (const std::chrono::nanoseconds length : {0ns, 1000ns, 50000ns}) {
        SCOPED_TRACE(length.count());
        CSteadyDelay delay(length);
        EXPECT_EQ(delay.length(), length);
        const auto begin = std::chrono::steady_clock::now();
        delay.Wait();
        EXPECT_GE(std::chrono::steady_clock::now() - begin, length);
    }
    CSteadyDelay delay;
    EXPECT_EQ(delay.length(), 0ns);
    delay.setLength(-5ns);  // a negative length behaves as zero
    delay.Wait();
}
