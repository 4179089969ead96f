#include <gtest/gtest.h>

#include "CSweepBuffer.h"

#include <thread>

namespace {

TEST(SweepBuffer, AppendStopsAtCapacity)
{
    CSweepBuffer buffer;
    buffer.Reset(2);
    EXPECT_TRUE(buffer.Append(1.0, 0.1, 0.01, 1000.0));
    EXPECT_TRUE(buffer.Append(2.0, 0.2, 0.02, 1000.0));
    // One sample more than the buffer was sized for is refused, not
    // written past the end.
    EXPECT_FALSE(buffer.Append(3.0, 0.3, 0.03, 1000.0));
    EXPECT_EQ(buffer.Count(), 2u);
    EXPECT_EQ(buffer.At(1, 0), 2.0);
    EXPECT_EQ(buffer.At(1, 1), 0.2);
    EXPECT_EQ(buffer.At(1, 2), 0.02);
}

TEST(SweepBuffer, AtOutsideThePublishedSamplesIsZero)
{
    CSweepBuffer buffer;
    buffer.Reset(4);
    buffer.Append(1.0, 0.1, 0.01, 1000.0);
    EXPECT_EQ(buffer.At(0, 3), 0.0);
    EXPECT_EQ(buffer.At(1, 0), 0.0);  // sized, but not taken yet
    EXPECT_EQ(buffer.At(65535, 0), 0.0);
}

TEST(SweepBuffer, ResetKeepsOldValuesAndZeroesNewSpace)
{
    CSweepBuffer buffer;
    buffer.Reset(1);
    buffer.Append(5.0, 0.5, 0.05, 1000.0);
    buffer.Reset(2);
    EXPECT_EQ(buffer.Count(), 0u);
    EXPECT_EQ(buffer.Capacity(), 2u);
    EXPECT_EQ(buffer.Data()[0], 5.0);
    EXPECT_EQ(buffer.Data()[3], 0.0);
}

// A reader on another thread never sees a sample before its three values
// and its frequency are written (ThreadSanitizer checks the ordering).
TEST(SweepBuffer, ReaderOnAnotherThreadSeesCompleteSamples)
{
    constexpr unsigned kSamples = 1023;
    CSweepBuffer buffer;
    buffer.Reset(kSamples);
    std::thread writer([&buffer] {
        for (unsigned i = 0; i < kSamples; ++i)
            buffer.Append(i + 1.0, -(i + 1.0), 2.0 * (i + 1), 1000.0 + i);
    });
    unsigned seen = 0;
    bool complete = true;
    while (seen < kSamples) {
        const unsigned n = buffer.Count();
        const double* values = buffer.Data();
        const double* frequencies = buffer.Frequencies();
        for (unsigned i = seen; i < n; ++i) {
            complete = complete && values[3 * i] == i + 1.0 && values[3 * i + 1] == -(i + 1.0) &&
                       values[3 * i + 2] == 2.0 * (i + 1) && frequencies[i] == 1000.0 + i;
        }
        seen = n;
        std::this_thread::yield();
    }
    writer.join();
    EXPECT_TRUE(complete);
}

}  // namespace
