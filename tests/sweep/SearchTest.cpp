#include <gtest/gtest.h>

#include "SimRig.h"

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr double kF0 = 155000.0;
constexpr double kQ = 250.0;
constexpr double kWidth = kF0 / kQ;
constexpr double kQuantum = 24000000.0 / 4294967296.0;

// A range with the resonance off its middle, in steps of a fraction of its width.
void AroundResonance(SimRig& rig)
{
    rig.SetRange(kF0 - 7.3 * kWidth, kF0 + 9.1 * kWidth, kWidth / 2.3, 10);
}

// Every search here runs on the same opened cantilever, plain or with a
// table of cases (Base: ::testing::TestWithParam<Case>).
template <class Base>
class WithSearchRig : public Base {
protected:
    void SetUp() override { ASSERT_TRUE(rig.Open()); }

    SimRig rig{SimRig::Config(kF0, kQ, 0.0005)};
};

using SearchTest = WithSearchRig<::testing::Test>;

TEST_F(SearchTest, LockInModeHasNothingToFind)
{
    rig.model.SetOpMode(CTarvik::ModeLockIn);
    rig.events.Clear();
    EXPECT_EQ(rig.model.StartSearch(), 1);
    EXPECT_TRUE(rig.events.Entries().empty());
    EXPECT_FALSE(rig.model.IsSearching());
    EXPECT_FALSE(rig.model.IsSearchActive());
}

TEST_F(SearchTest, RefusedWithoutTheBox)
{
    rig.box.Unplug();
    for (unsigned mode : {0u, 1u, 2u}) {
        rig.model.SetOpMode(mode);
        rig.events.Clear();
        EXPECT_EQ(rig.model.StartSearch(), 0) << "mode " << mode;
        EXPECT_TRUE(rig.events.Entries().empty());
        EXPECT_FALSE(rig.model.IsSearchActive());
    }
}

// Mode 0 from 10 kHz to 1 MHz with no resonance in reach: the box steps by
// the widest lock range every 60 ms, tries the range's top where the grid
// stops short of it, and gives up after that.
TEST_F(SearchTest, LockScanStepsByTheWidestLockRange)
{
    rig.box.Resonator().SetResonance(2.0e6);
    rig.model.SetOpMode(CTarvik::ModeSelfExciting);
    rig.SetRange(10000.0, 1e6, 1000.0, 60);
    rig.events.Clear();
    ASSERT_EQ(rig.model.StartSearch(), 1);
    EXPECT_TRUE(rig.model.IsSearching());
    EXPECT_EQ(rig.box.LockRangeIndex(), 3);
    // The widest lock range must fit above the lowest tuning frequency.
    EXPECT_NEAR(rig.box.TunedFrequency(), 9260.0 + 1464.84375, kQuantum);
    rig.clock.Advance(60);
    EXPECT_NEAR(rig.box.TunedFrequency(), 10000.0 + 2929.6875, kQuantum);
    ASSERT_TRUE(rig.RunSearch(100000));

    std::vector<double> tried;
    for (const auto& e : rig.events.Entries())
        if (e.id == CTarvik::EventSearchProgress)
            tried.push_back(e.frequency);
    ASSERT_EQ(tried.size(), 338u);
    for (std::size_t i = 0; i + 1 < tried.size(); ++i)
        EXPECT_DOUBLE_EQ(tried[i], 10000.0 + (i + 1) * 2929.6875);
    EXPECT_DOUBLE_EQ(tried[336], 997304.6875);
    EXPECT_DOUBLE_EQ(tried.back(), 1e6);
    EXPECT_EQ(rig.events.SearchResult(), CTarvik::SearchNotFound);
    // 338 steps, the 339th tick finds the range exhausted.
    EXPECT_EQ(rig.clock.Now(), std::chrono::milliseconds(339 * 60));
}

// A loop that is locked at the start skips the scan: fine phase at once,
// then ten readings 20 ms apart, then the new centre and the result.
TEST_F(SearchTest, LockedAtStartGoesStraightToTheFinePhase)
{
    rig.model.SetOpMode(CTarvik::ModeSelfExciting);
    rig.model.SetCenterFrq(kF0 + 60.0);
    AroundResonance(rig);
    rig.clock.Advance(50);  // the loop takes a few loop time constants to acquire
    ASSERT_TRUE(rig.box.IsLocked());
    rig.events.Clear();
    ASSERT_EQ(rig.model.StartSearch(), 1);
    EXPECT_EQ(rig.events.Phases(), std::vector<std::uint32_t>{CTarvik::EventSearchFine});
    rig.clock.Advance(200);
    EXPECT_EQ(rig.events.Count(CTarvik::EventSearchFinished), 0);
    rig.clock.Advance(20);
    const std::vector<std::uint32_t> expected{CTarvik::EventSearchFine, CTarvik::EventSearchFinished};
    EXPECT_EQ(rig.events.Phases(), expected);
    const auto entries = rig.events.Entries();
    ASSERT_GE(entries.size(), 3u);
    EXPECT_EQ(entries[entries.size() - 2].id, CTarvik::EventChange);
    EXPECT_EQ(entries[entries.size() - 2].code, CTarvik::ChangeCenterFrq);
    EXPECT_EQ(rig.events.SearchResult(), CTarvik::SearchFound);
    EXPECT_NEAR(rig.model.GetCenterFrq(), kF0, kWidth / 10);
}

class NotFound : public WithSearchRig<::testing::TestWithParam<unsigned>> {};

// A range without the resonance ends with 1, and the box is back where the
// search found it: centre plus offset, the model's lock range, its mode.
TEST_P(NotFound, RangeWithoutResonanceEndsWithOne)
{
    const unsigned mode = GetParam();
    rig.model.SetOpMode(mode);
    rig.model.SetLockRange(1);
    rig.model.SetCenterFrq(90000.0);
    rig.model.SetOffsetFrq(50.0);
    rig.model.SetInputGain(2);
    const double centre = rig.model.GetCenterFrq();
    rig.SetRange(200000.0, 260000.0, 200.0, 10);
    ASSERT_EQ(rig.model.StartSearch(), 1);
    ASSERT_TRUE(rig.RunSearch(100000));
    EXPECT_EQ(rig.events.SearchResult(), CTarvik::SearchNotFound);
    EXPECT_EQ(rig.model.GetOpMode(), mode);
    EXPECT_DOUBLE_EQ(rig.model.GetCenterFrq(), centre);
    EXPECT_EQ(rig.model.GetLockRange(), 1);
    EXPECT_EQ(rig.model.GetInputGain(), 2);
    EXPECT_EQ(rig.box.LockRangeIndex(), 1);
    EXPECT_EQ(rig.box.InputGainIndex(), 2);
    EXPECT_NEAR(rig.box.TunedFrequency(), centre + 50.0, kQuantum);
    EXPECT_TRUE(rig.box.LoopClosed());
    EXPECT_TRUE(rig.timers.IsArmed(CTarvik::TimerStatus));
    EXPECT_FALSE(rig.model.IsSearchActive());
}

std::string ModeName(const ::testing::TestParamInfo<unsigned>& param)
{
    const char* const names[] = {"SelfExciting", "ConstantAmplitude", "ConstantExcitation"};
    return names[param.param];
}

INSTANTIATE_TEST_SUITE_P(Modes, NotFound,
                         ::testing::Values(CTarvik::ModeSelfExciting, CTarvik::ModeConstantAmplitude,
                                           CTarvik::ModeConstantExcitation),
                         ModeName);

TEST_F(SearchTest, BisectionRunsWithIsSearchingFalse)
{
    rig.model.SetOpMode(CTarvik::ModeConstantExcitation);
    AroundResonance(rig);
    ASSERT_EQ(rig.model.StartSearch(), 1);
    const std::vector<std::uint32_t> started{CTarvik::EventSweepStarted, CTarvik::EventSearchStarted};
    EXPECT_EQ(rig.events.Phases(), started);
    ASSERT_TRUE(rig.RunUntil([&] { return rig.events.Count(CTarvik::EventSearchFine) > 0; }, 10000));
    EXPECT_FALSE(rig.model.IsSearching());
    EXPECT_TRUE(rig.model.IsSearchActive());
    EXPECT_TRUE(rig.model.IsSweepForSearch());
    EXPECT_FALSE(rig.box.LoopClosed());
    EXPECT_FALSE(rig.timers.IsArmed(CTarvik::TimerStatus));
    // A second search or a sweep would drive the box under the bisection.
    EXPECT_EQ(rig.model.StartSearch(), 0);
    EXPECT_EQ(rig.model.StartFreqSweep(), 0);

    ASSERT_TRUE(rig.RunSearch(10000));
    const std::vector<std::uint32_t> expected{CTarvik::EventSweepStarted, CTarvik::EventSearchStarted,
                                              CTarvik::EventSweepStopped, CTarvik::EventSearchFine,
                                              CTarvik::EventSearchFinished};
    std::vector<std::uint32_t> phases;
    for (std::uint32_t id : rig.events.Phases())
        if (id != CTarvik::EventSearchProgress)
            phases.push_back(id);
    EXPECT_EQ(phases, expected);
    EXPECT_EQ(rig.events.Count(CTarvik::EventSearchProgress),
              static_cast<int>(rig.model.GetSweepCount()) - 1);
    EXPECT_FALSE(rig.model.IsSweepForSearch());
}

// Where the box is lost, and what a search does about it: each ends with 2
// and puts back what it had changed.
struct LossCase {
    const char* name;
    unsigned mode;
    // Unplugs the box once this event arrives (id, progress frequency).
    std::function<bool(const ModelEvents::Entry&)> trigger;
};

void PrintTo(const LossCase& c, std::ostream* os)
{
    *os << c.name;
}

class BoxLost : public WithSearchRig<::testing::TestWithParam<LossCase>> {
public:
    int OnEvent(const EventRecord& event)
    {
        ModelEvents::Entry entry{event.id, 0, 0.0};
        if (event.id == CTarvik::EventSearchProgress)
            entry.frequency = *static_cast<const double*>(event.data);
        if (GetParam().trigger(entry))
            rig.box.Unplug();
        return 0;
    }
};

TEST_P(BoxLost, SearchEndsWithTwoAndRestores)
{
    const LossCase& c = GetParam();
    rig.model.SetOpMode(c.mode);
    rig.model.SetLockRange(2);
    rig.model.SetCenterFrq(100000.0);
    rig.model.SetOffsetFrq(25.0);
    rig.model.SetInputGain(1);
    rig.model.SetPhaseShift(-1.2);  // off the default, and still one the loop locks with
    const auto settings = rig.model.GetSettings();
    AroundResonance(rig);
    const auto range = rig.model.GetSettings();

    rig.model.Subscribe(CLink::To<&BoxLost::OnEvent>(this));
    ASSERT_EQ(rig.model.StartSearch(), 1);
    ASSERT_TRUE(rig.RunSearch(100000));
    rig.model.Unsubscribe(CLink::To<&BoxLost::OnEvent>(this));
    EXPECT_EQ(rig.events.SearchResult(), CTarvik::SearchAborted);
    // The search changed nothing the user set.
    EXPECT_EQ(rig.model.GetSettings(), range);
    EXPECT_EQ(rig.model.GetCenterFrq(), settings.CenterFrq);
    EXPECT_FALSE(rig.model.IsSearchActive());
    EXPECT_FALSE(rig.model.IsSearching());

    // Back on the line, the status check rewrites the box from the model.
    rig.clock.Advance(300);
    rig.box.Replug();
    rig.clock.Advance(300);
    ASSERT_TRUE(rig.model.IsBoxDetected());
    EXPECT_NEAR(rig.box.TunedFrequency(), settings.CenterFrq + settings.OffsetFrq, kQuantum);
    EXPECT_EQ(rig.box.LockRangeIndex(), 2);
    EXPECT_EQ(rig.box.InputGainIndex(), 1);
    EXPECT_TRUE(rig.box.LoopClosed());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BoxLost,
    ::testing::Values(LossCase{"LockScanCoarse", 0,
                               [](const ModelEvents::Entry& e) {
                                   return e.id == CTarvik::EventSearchStarted;
                               }},
                      LossCase{"LockScanFine", 0,
                               [](const ModelEvents::Entry& e) { return e.id == CTarvik::EventSearchFine; }},
                      LossCase{"SweepPastResonance", 1,
                               [](const ModelEvents::Entry& e) {
                                   return e.id == CTarvik::EventSearchProgress &&
                                          e.frequency > kF0 + 5 * kWidth;
                               }},
                      LossCase{"Bisection", 2,
                               [](const ModelEvents::Entry& e) { return e.id == CTarvik::EventSearchFine; }}),
    [](const ::testing::TestParamInfo<LossCase>& param) { return param.param.name; });

// Ways to end a search early; each sends 1004 with 2 once and restores.
struct AbortCase {
    const char* name;
    unsigned mode;
    std::uint32_t waitFor;  // the phase to reach before ending
    void (*end)(CTarvik&);
    bool portStaysOpen;
};

void PrintTo(const AbortCase& c, std::ostream* os)
{
    *os << c.name;
}

class SearchEnded : public WithSearchRig<::testing::TestWithParam<AbortCase>> {};

TEST_P(SearchEnded, EndsWithTwoOnce)
{
    const AbortCase& c = GetParam();
    rig.model.SetOpMode(c.mode);
    rig.model.SetInputGain(1);
    rig.model.SetInputAutoGain(1);
    rig.model.SetCenterFrq(120000.0);
    AroundResonance(rig);
    const auto settings = rig.model.GetSettings();
    ASSERT_EQ(rig.model.StartSearch(), 1);
    ASSERT_TRUE(rig.RunUntil([&] { return rig.events.Count(c.waitFor) > 0; }, 10000));
    c.end(rig.model);
    EXPECT_EQ(rig.events.Count(CTarvik::EventSearchFinished), 1);
    EXPECT_EQ(rig.events.SearchResult(), CTarvik::SearchAborted);
    EXPECT_FALSE(rig.model.IsSearchActive());
    EXPECT_FALSE(rig.model.IsSearching());
    EXPECT_FALSE(rig.sweepEvent.IsRunning());
    EXPECT_EQ(rig.model.GetSettings(), settings);
    rig.clock.Advance(1000);
    EXPECT_EQ(rig.events.Count(CTarvik::EventSearchFinished), 1);
    if (c.portStaysOpen) {
        EXPECT_NEAR(rig.box.TunedFrequency(), 120000.0, kQuantum);
        EXPECT_TRUE(rig.box.LoopClosed());
        EXPECT_TRUE(rig.timers.IsArmed(CTarvik::TimerStatus));
        EXPECT_TRUE(rig.timers.IsArmed(CTarvik::TimerAutoGain));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SearchEnded,
    ::testing::Values(AbortCase{"AbortDuringLockScan", 0, CTarvik::EventSearchStarted,
                                [](CTarvik& m) { m.AbortSearch(); }, true},
                      AbortCase{"AbortDuringSweep", 1, CTarvik::EventSearchProgress,
                                [](CTarvik& m) { m.AbortSearch(); }, true},
                      AbortCase{"AbortDuringBisection", 1, CTarvik::EventSearchFine,
                                [](CTarvik& m) { m.AbortSearch(); }, true},
                      // Stopping the sweep of a search ends the search with it.
                      AbortCase{"SweepAbortDuringSearchSweep", 2, CTarvik::EventSearchProgress,
                                [](CTarvik& m) { m.AbortFreqSweep(); }, true},
                      AbortCase{"ClosePortDuringLockScan", 0, CTarvik::EventSearchStarted,
                                [](CTarvik& m) { m.ClosePort(); }, false},
                      AbortCase{"ClosePortDuringSweep", 2, CTarvik::EventSearchProgress,
                                [](CTarvik& m) { m.ClosePort(); }, false},
                      AbortCase{"ClosePortDuringBisection", 1, CTarvik::EventSearchFine,
                                [](CTarvik& m) { m.ClosePort(); }, false}),
    [](const ::testing::TestParamInfo<AbortCase>& param) { return param.param.name; });

// An abort with no search running restores nothing that no search saved:
// it only restarts the status check and reports the end.
TEST_F(SearchTest, AbortWhileIdleOnlyReportsTheEnd)
{
    rig.model.SetOpMode(CTarvik::ModeConstantAmplitude);
    rig.model.SetInputGain(3);
    rig.model.SetInputAutoGain(0);
    rig.model.SetLockRange(2);
    rig.model.SetCenterFrq(123456.0);
    const auto settings = rig.model.GetSettings();
    const double boxFrequency = rig.box.TunedFrequency();
    rig.timers.Kill(CTarvik::TimerStatus);
    rig.events.Clear();

    rig.model.AbortSearch();
    ASSERT_EQ(rig.events.Entries().size(), 1u);
    EXPECT_EQ(rig.events.Entries()[0].id, CTarvik::EventSearchFinished);
    EXPECT_EQ(rig.events.Entries()[0].code, CTarvik::SearchAborted);
    EXPECT_EQ(rig.model.GetSettings(), settings);
    EXPECT_EQ(rig.box.TunedFrequency(), boxFrequency);
    EXPECT_EQ(rig.box.LockRangeIndex(), 2);
    EXPECT_EQ(rig.box.InputGainIndex(), 3);
    EXPECT_TRUE(rig.timers.IsArmed(CTarvik::TimerStatus));
}

}  // namespace
