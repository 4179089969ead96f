#include <gtest/gtest.h>

#include "SimRig.h"

#include <cstdint>

// The advice a sweep gives leads to a settled sweep: a sweep that ran
// faster than its line settles advises a range, step and a longer step
// time, and following it gives a settled sweep. A line no allowed step time
// settles says so and names the step time it would need.

namespace {

struct AdviceCase {
    const char* name;
    double f0, q;
    std::int32_t stepTimeMs;  // of the first sweep
};

void Sweep(SimRig& rig)
{
    rig.events.Clear();
    ASSERT_EQ(rig.model.StartFreqSweep(), 1);
    ASSERT_TRUE(rig.RunSweep(3600000));
}

TEST(AdviceWorks, FollowingTheAdviceGivesASettledSweep)
{
    const AdviceCase cases[] = {
        {"20 kHz, Q 5000, 60 ms", 20000.0, 5000.0, 60},  // tau 80 ms
        {"20 kHz, Q 5000, 10 ms", 20000.0, 5000.0, 10},
        {"47 kHz, Q 5000, 10 ms", 47000.0, 5000.0, 10},  // tau 34 ms
        {"11 kHz, Q 800, 20 ms", 11000.0, 800.0, 20},    // tau 23 ms
    };
    for (const AdviceCase& c : cases) {
        SCOPED_TRACE(c.name);
        SimRig rig(SimRig::Config(c.f0, c.q, 0.0005));
        ASSERT_TRUE(rig.Open());
        rig.model.SetOpMode(CTarvik::ModeConstantAmplitude);
        // A range that resolves the line: ten widths each side, four steps a width.
        const double width = c.f0 / c.q;
        rig.SetRange(c.f0 - 10.0 * width, c.f0 + 10.0 * width, width / 4.0, c.stepTimeMs);
        Sweep(rig);
        const SweepAdvice first = rig.model.GetSweepAdvice();
        ASSERT_TRUE(first.valid) << first.text;
        EXPECT_FALSE(first.settled) << first.text;
        EXPECT_GT(first.stepTimeMs, c.stepTimeMs) << first.text;

        // Followed at most three times, the advice gives a settled sweep,
        // and never calls a reachable line unreachable. (A sweep far faster
        // than its line reads tau low from the widened peak: the first
        // advice is short by up to half, the second is right.)
        SweepAdvice advice = first;
        for (int round = 0; round < 3 && !advice.settled; ++round) {
            ASSERT_TRUE(advice.stepTimeReachable) << advice.text;
            rig.SetRange(advice.rangeStart, advice.rangeEnd, advice.rangeStep, advice.stepTimeMs);
            Sweep(rig);
            advice = rig.model.GetSweepAdvice();
        }
        EXPECT_TRUE(advice.settled) << advice.text;
    }
}

TEST(AdviceWorks, NoAllowedStepTimeSaysSoAndWhatWould)
{
    // Q 30 000 at 11 kHz: tau 0.87 s, a settled step needs 2.6 s.
    SimRig rig(SimRig::Config(11000.0, 30000.0, 0.0005));
    ASSERT_TRUE(rig.Open());
    rig.model.SetOpMode(CTarvik::ModeConstantAmplitude);
    rig.SetRange(10990.0, 11010.0, 0.05, 100);
    ASSERT_EQ(rig.model.StartSearch(), 1);
    ASSERT_TRUE(rig.RunSearch(3600000));
    const SearchOutcome outcome = rig.model.GetSearchOutcome();
    EXPECT_EQ(outcome.result, CTarvik::SearchNotFound);
    EXPECT_EQ(outcome.advisedStepTimeMs, 0) << outcome.reason;
    EXPECT_NE(outcome.reason.find("any allowed step time"), std::string::npos) << outcome.reason;
    EXPECT_EQ(outcome.reason.find(" 1000 ms per step would work"), std::string::npos) << outcome.reason;
}

}  // namespace
