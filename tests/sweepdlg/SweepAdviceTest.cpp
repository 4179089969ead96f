#include "CSweepAdvice.h"

#include <gtest/gtest.h>

namespace {

TEST(SweepAdvice, SettlingNeedsThreeTimeConstantsWithinTheStepLimits)
{
    const struct {
        double f0, q;
        std::int32_t stepMs;
        bool unsettled, reachable;
        std::int32_t advisedMs;
    } cases[] = {
        {20000, 5000, 60, true, true, 263},       // tau 79.6 ms: 3 tau 239 ms and a 10 % margin
        {20000, 5000, 240, false, true, 263},     // as the model advises for the same line
        {47000, 5000, 10, true, true, 113},       // tau 33.9 ms
        {100000, 400, 20, false, true, 10},       // 3.8 ms needed: the floor
        {11000, 30000, 1000, true, false, 1000},  // 2.6 s needed: beyond the longest step
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.f0 << " Hz, Q " << c.q << ", " << c.stepMs << " ms");
        const CSweepAdvice::Settling s = CSweepAdvice::Advise(c.f0, c.q, c.stepMs);
        EXPECT_EQ(s.unsettled, c.unsettled);
        EXPECT_EQ(s.reachable, c.reachable);
        EXPECT_EQ(s.advisedMs, c.advisedMs);
    }
    EXPECT_FALSE(CSweepAdvice::Advise(0, 100, 10).unsettled);  // nothing known, nothing said
}

TEST(SweepAdvice, SamplesAndDurations)
{
    EXPECT_EQ(CSweepAdvice::SampleCount(99000, 101000, 4), 501u);
    EXPECT_EQ(CSweepAdvice::SampleCount(101000, 99000, 4), 501u);
    EXPECT_EQ(CSweepAdvice::SampleCount(0, 1e6, 1), 1023u);  // the most a sweep holds
    EXPECT_EQ(CSweepAdvice::SampleCount(0, 1e6, 0), 1u);
    const struct {
        double seconds;
        const char* text;
    } durations[] = {
        {0, "0 s"}, {59.4, "59 s"}, {61.2, "1 min 01 s"}, {3599, "59 min 59 s"}, {3725, "1 h 02 min"}};
    for (const auto& d : durations)
        EXPECT_EQ(CSweepAdvice::FormatDuration(d.seconds), d.text);
    EXPECT_DOUBLE_EQ(CSweepAdvice::DurationSeconds(1023, 60), 61.439);  // and the hand-back
}

}  // namespace
