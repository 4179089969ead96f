#include <gtest/gtest.h>

#include "SimRig.h"
#include "TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

// The frequency each sample belongs to: the one the box was tuned to when
// the sample was taken, in the model's result access and in the saved file,
// for completed and aborted sweeps and near the box's tuning limits.

namespace fs = std::filesystem;

namespace {

constexpr double kQuantum = 24000000.0 / 4294967296.0;
constexpr unsigned kStepMs = 10;

// Runs the sweep one period at a time and notes where the box was tuned
// when each sample was taken, until `limit` samples are taken or it ends.
std::vector<double> StepAndTrack(SimRig& rig, unsigned limit = 100000)
{
    std::vector<double> tuned;
    while (tuned.size() < limit && rig.model.IsSearching()) {
        const double before = rig.box.TunedFrequency();
        const unsigned count = rig.model.GetSweepCount();
        rig.clock.Advance(kStepMs);
        if (rig.model.GetSweepCount() > count)
            tuned.push_back(before);
    }
    return tuned;
}

// The frequency column of a saved sweep.
std::vector<double> SavedFrequencies(const CTarvik& model)
{
    const TempFolder dir;
    if (dir.Path().empty())
        return {};
    const std::string file = dir / "sweep.csv";
    std::vector<double> frequencies;
    if (model.SaveFreqSweep(file)) {
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line))
            frequencies.push_back(std::stod(line.substr(0, line.find(';'))));
    }
    return frequencies;
}

// Every sample's label (start + i * step) is where the box was asked to
// tune, within its tuning step; the record and the file name the frequency
// the box was really tuned to (up to half a tuning step away), and the last
// frequency is the last label.
void ExpectTrueLabels(const CTarvik& model, const std::vector<double>& tuned)
{
    const double start = model.GetSweepStartFrq();
    const double step = model.GetSweepStepFrq();
    ASSERT_EQ(model.GetSweepCount(), tuned.size());
    ASSERT_FALSE(tuned.empty());
    for (std::size_t i = 0; i < tuned.size(); ++i)
        EXPECT_NEAR(start + i * step, tuned[i], kQuantum) << "sample " << i;

    const SweepRecord record = model.GetSweepRecord();
    ASSERT_EQ(record.Size(), tuned.size());
    for (std::size_t i = 0; i < tuned.size(); ++i)
        EXPECT_NEAR(record.frequencies[i], tuned[i], tuned[i] * 1e-15) << "sample " << i;

    const std::vector<double> saved = SavedFrequencies(model);
    ASSERT_EQ(saved.size(), tuned.size());
    for (std::size_t i = 0; i < saved.size(); ++i)
        EXPECT_NEAR(saved[i], tuned[i], tuned[i] * 5e-9) << "line " << i;
    const double last = start + (tuned.size() - 1) * step;
    EXPECT_NEAR(model.GetSweepCurrentFrq(), last, 1e-6);
}

struct StopCase {
    const char* name;
    unsigned samples;  // taken before the check; 0: the sweep runs to its end
    bool abort;        // aborted after those samples, or still running
};

void PrintTo(const StopCase& c, std::ostream* os)
{
    *os << c.name;
}

class SweepStop : public ::testing::TestWithParam<StopCase> {};

// An aborted or running sweep has already tuned to its next step; it is
// saved and read with the frequencies it measured, like a completed one.
TEST_P(SweepStop, SamplesKeepTheFrequenciesTheyWereMeasuredAt)
{
    SimRig rig(SimRig::Config(155000.0, 250.0, 0.0005));
    ASSERT_TRUE(rig.Open());
    rig.model.SetOpMode(CTarvik::ModeConstantAmplitude);
    rig.SetRange(150474.0, 160642.0, 269.5652173913, kStepMs);
    rig.events.Clear();
    ASSERT_EQ(rig.model.StartFreqSweep(), 1);

    const unsigned limit = GetParam().samples;
    const std::vector<double> tuned = limit ? StepAndTrack(rig, limit) : StepAndTrack(rig);
    if (limit) {
        ASSERT_EQ(tuned.size(), limit);
        if (GetParam().abort)
            rig.model.AbortFreqSweep();
    } else {
        ASSERT_EQ(tuned.size(), 38u);
    }
    const bool running = limit && !GetParam().abort;
    EXPECT_EQ(rig.model.IsSearching(), running);
    EXPECT_EQ(rig.events.Count(CTarvik::EventSweepStopped), running ? 0 : 1);
    EXPECT_DOUBLE_EQ(rig.model.GetSweepStartFrq(), 150474.0);
    EXPECT_DOUBLE_EQ(rig.model.GetSweepStepFrq(), rig.model.GetSearchStepFrq());
    ExpectTrueLabels(rig.model, tuned);
}

INSTANTIATE_TEST_SUITE_P(Cases, SweepStop,
                         ::testing::Values(StopCase{"AbortedAfterOneSample", 1, true},
                                           StopCase{"AbortedMidSweep", 9, true},
                                           StopCase{"StillRunning", 9, false},
                                           StopCase{"Completed", 0, false}),
                         [](const ::testing::TestParamInfo<StopCase>& param) { return param.param.name; });

// Aborted before its first step: nothing measured, the last frequency is
// the start and there is nothing to save.
TEST(SweepStopBeforeFirstStep, LastFrequencyIsTheStart)
{
    SimRig rig(SimRig::Config(155000.0, 250.0, 0.0005));
    ASSERT_TRUE(rig.Open());
    rig.SetRange(150000.0, 160000.0, 500.0, kStepMs);
    ASSERT_EQ(rig.model.StartFreqSweep(), 1);
    rig.model.AbortFreqSweep();
    EXPECT_EQ(rig.model.GetSweepCount(), 0u);
    EXPECT_DOUBLE_EQ(rig.model.GetSweepCurrentFrq(), 150000.0);
    EXPECT_TRUE(SavedFrequencies(rig.model).empty());
}

// The link keeps the whole lock range (half width 183.1 Hz at index 0,
// 1464.8 Hz at index 3) inside 9260 Hz .. 2.5 MHz. A start it moves is
// measured, and labelled, where the box runs; a step it would move ends
// the sweep with the samples taken so far.
struct LimitCase {
    const char* name;
    unsigned lockRange;
    double start;
    double end;
    double step;
    double sweepStart;  // where the box really starts
    unsigned samples;
};

void PrintTo(const LimitCase& c, std::ostream* os)
{
    *os << c.name;
}

constexpr double kLowest0 = 9260.0 + 366.2109375 / 2;
constexpr double kHighest0 = 2.5e6 - 366.2109375 / 2;
constexpr double kHighest3 = 2.5e6 - 2929.6875 / 2;

const LimitCase kLimitCases[] = {
    {"RangeBelowTheLowestFrequency", 0, 9300.0, 9400.0, 10.0, kLowest0, 1},
    {"StartBelowTheLowestFrequency", 0, 9300.0, 9600.0, 10.0, kLowest0, 16},
    {"InsideTheLimits", 0, 9500.0, 9600.0, 10.0, 9500.0, 11},
    {"EndAboveTheHighestFrequency", 0, 2499500.0, 2500000.0, 50.0, 2499500.0, 7},
    {"WideLockRangeEndsEarlier", 3, 2497000.0, 2500000.0, 250.0, 2497000.0, 7},
    {"RangeAboveTheHighestFrequency", 0, 2499900.0, 2500000.0, 10.0, kHighest0, 1},
    {"WideLockRangeMovesTheStartDown", 3, 2499000.0, 2500000.0, 100.0, kHighest3, 1},
};

class SweepNearTuningLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(SweepNearTuningLimits, SamplesAreLabelledWhereTheBoxRan)
{
    const LimitCase& c = GetParam();
    SimRig rig(SimRig::Config(155000.0, 250.0, 0.0005));
    ASSERT_TRUE(rig.Open());
    ASSERT_EQ(rig.model.GetHardwareType(), 1);
    rig.model.SetOpMode(CTarvik::ModeConstantAmplitude);
    rig.model.SetLockRange(c.lockRange);
    rig.SetRange(c.start, c.end, c.step, kStepMs);
    ASSERT_DOUBLE_EQ(rig.model.GetSearchStartFrq(), c.start);
    ASSERT_DOUBLE_EQ(rig.model.GetSearchStepFrq(), c.step);
    const InstrumentSettings before = rig.model.GetSettings();
    rig.events.Clear();

    ASSERT_EQ(rig.model.StartFreqSweep(), 1);
    EXPECT_NEAR(rig.model.GetSweepStartFrq(), c.sweepStart, kQuantum);
    const std::vector<double> tuned = StepAndTrack(rig);
    EXPECT_EQ(tuned.size(), c.samples);
    ExpectTrueLabels(rig.model, tuned);

    // It ended as at its end: through timer 5, once, the settings back.
    const std::vector<std::uint32_t> expected{CTarvik::EventSweepStarted, CTarvik::EventSweepStopped};
    EXPECT_EQ(rig.events.Phases(), expected);
    EXPECT_EQ(rig.model.GetSearchStartFrq(), before.SearchStartFrq);
    EXPECT_EQ(rig.model.GetLockRange(), c.lockRange);
    EXPECT_NEAR(rig.box.TunedFrequency(), rig.model.GetCenterFrq() + rig.model.GetOffsetFrq(), kQuantum);
}

INSTANTIATE_TEST_SUITE_P(Cases, SweepNearTuningLimits, ::testing::ValuesIn(kLimitCases),
                         [](const ::testing::TestParamInfo<LimitCase>& param) { return param.param.name; });

// The search of modes 1 and 2 finds the steepest stretch by sample index
// and turns it into frequencies with the sweep's own start and step: a
// start moved by the lower limit must not shift the bracket it bisects.
TEST(SearchNearTuningLimits, FindsAResonanceNearTheLowestFrequency)
{
    constexpr double f0 = 9800.0;
    constexpr double width = f0 / 50.0;
    for (const unsigned mode : {1u, 2u}) {
        SCOPED_TRACE(mode);
        SimRig rig(SimRig::Config(f0, 50.0, 0.0));
        ASSERT_TRUE(rig.Open());
        rig.model.SetOpMode(mode);
        rig.model.SetLockRange(0);
        rig.SetRange(9300.0, 11000.0, width / 2.3, kStepMs);
        ASSERT_EQ(rig.model.StartSearch(), 1);
        ASSERT_GT(rig.model.GetSweepStartFrq(), 9300.0 + 100.0) << "the start is moved";
        ASSERT_TRUE(rig.RunSearch(120000));
        EXPECT_EQ(rig.events.SearchResult(), CTarvik::SearchFound);
        EXPECT_NEAR(rig.model.GetCenterFrq(), f0, width / 4);
    }
}

}  // namespace
