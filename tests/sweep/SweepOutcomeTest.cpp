#include <gtest/gtest.h>

#include "SimRig.h"
#include "SweepGrid.h"

#include <ostream>
#include <string>

// How many samples a sweep takes and how it ends: counted once from whole
// steps, so a range that ends on a step keeps its last sample however the
// step was rounded; a box that stops answering ends the sweep (and a search
// on it) at once, keeping only what was measured before.

namespace {

struct GridCase {
    const char* name;
    double start;
    double end;
    double step;
    double samples;
};

void PrintTo(const GridCase& c, std::ostream* os)
{
    *os << c.name;
}

const GridCase kGridCases[] = {
    // f0 +- 5 linewidths at linewidth / 40, as a script computes them.
    {"ScriptedLinewidthRange", 60966.66618918258, 63033.332839663344, 5.166666626201914, 401},
    {"TenthsThatDoNotAddUp", 20000.0, 20000.3, 0.1, 4},
    {"NotAWholeNumberOfSteps", 0.0, 10.0, 3.0, 4},
    {"DownwardRange", 10.0, 0.0, 2.5, 5},
    {"EmptyRange", 100.0, 100.0, 1.0, 1},
    {"RangeNarrowerThanAStep", 100.0, 100.5, 1.0, 1},
    {"StepZero", 0.0, 10.0, 0.0, 1},
    {"StepNotANumber", 0.0, 10.0, std::nan(""), 1},
};

class SweepGridCount : public ::testing::TestWithParam<GridCase> {};

TEST_P(SweepGridCount, CountsWholeSteps)
{
    const GridCase& c = GetParam();
    EXPECT_EQ(SweepGrid::SampleCount(c.start, c.end, c.step), c.samples);
}

INSTANTIATE_TEST_SUITE_P(Cases, SweepGridCount, ::testing::ValuesIn(kGridCases),
                         [](const ::testing::TestParamInfo<GridCase>& param) { return param.param.name; });

// The sweep itself takes every sample of its count, ends as completed, and
// the last one lies on the end of the range (where the box could tune).
TEST(SweepOnWholeSteps, TakesTheLastSampleOfARangeThatEndsOnAStep)
{
    const GridCase cases[] = {kGridCases[0], kGridCases[1]};
    for (const GridCase& c : cases) {
        SCOPED_TRACE(c.name);
        SimRig rig(SimRig::Config(c.start + 500.0, 250.0, 0.0005));
        ASSERT_TRUE(rig.Open());
        rig.model.SetOpMode(CTarvik::ModeConstantAmplitude);
        rig.SetRange(c.start, c.end, c.step, 10);
        ASSERT_EQ(rig.model.GetSearchStepFrq(), c.step);
        ASSERT_EQ(rig.model.StartFreqSweep(), 1);
        ASSERT_TRUE(rig.RunSweep(20000));
        EXPECT_EQ(rig.model.GetSweepCount(), static_cast<unsigned>(c.samples));
        EXPECT_EQ(rig.model.GetSweepState(), CFreqSweep::State::Done);
        EXPECT_EQ(rig.model.GetSweepEndText(), "completed");
        const SweepRecord record = rig.model.GetSweepRecord();
        ASSERT_EQ(record.Size(), static_cast<std::size_t>(c.samples));
        EXPECT_NEAR(record.frequencies.back(), c.end, 24e6 / 4294967296.0);
    }
}

// A plain sweep and the sweep of a search (modes 1 and 2), the box pulled
// after a few steps.
struct LostCase {
    const char* name;
    bool search;
};

void PrintTo(const LostCase& c, std::ostream* os)
{
    *os << c.name;
}

class BoxLostDuringSweep : public ::testing::TestWithParam<LostCase> {};

TEST_P(BoxLostDuringSweep, EndsAtOnceWithTheSamplesMeasuredBefore)
{
    constexpr std::uint64_t kStepMs = 20;
    SimRig rig(SimRig::Config(155000.0, 250.0, 0.0005));
    ASSERT_TRUE(rig.Open());
    rig.model.SetOpMode(CTarvik::ModeConstantAmplitude);
    rig.SetRange(140000.0, 160000.0, 100.0, kStepMs);  // 201 samples, 4 s
    rig.events.Clear();
    ASSERT_EQ(GetParam().search ? rig.model.StartSearch() : rig.model.StartFreqSweep(), 1);

    // Steps until 30 samples are taken, then the cable goes.
    ASSERT_TRUE(rig.RunUntil([&] { return rig.model.GetSweepCount() >= 30; }, 10000));
    const unsigned before = rig.model.GetSweepCount();
    rig.box.Unplug();
    // It ends within two steps, not after the remaining 170.
    ASSERT_TRUE(rig.RunUntil([&] { return !rig.model.IsBusy(); }, 2 * kStepMs + 5));

    EXPECT_EQ(rig.model.GetSweepCount(), before) << "nothing read from the absent box is kept";
    EXPECT_EQ(rig.model.GetSweepState(), CFreqSweep::State::BoxLost);
    EXPECT_EQ(rig.model.GetSweepEndText(), "aborted: box lost");
    EXPECT_FALSE(rig.model.IsBoxDetected()) << "the loss is told at once";
    EXPECT_EQ(rig.events.Count(CTarvik::EventSweepStopped), 1);
    const SweepRecord record = rig.model.GetSweepRecord();
    ASSERT_EQ(record.Size(), before);
    for (double amplitude : record.amplitudes)
        EXPECT_GT(amplitude, 0.0);
    if (GetParam().search) {
        EXPECT_EQ(rig.events.SearchResult(), CTarvik::SearchAborted);
        EXPECT_NE(rig.model.GetSearchOutcome().reason.find("box was lost"), std::string::npos)
            << rig.model.GetSearchOutcome().reason;
    } else {
        EXPECT_EQ(rig.events.Count(CTarvik::EventSearchFinished), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BoxLostDuringSweep,
                         ::testing::Values(LostCase{"PlainSweep", false}, LostCase{"SearchSweep", true}),
                         [](const ::testing::TestParamInfo<LostCase>& param) { return param.param.name; });

}  // namespace
