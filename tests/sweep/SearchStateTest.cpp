#include <gtest/gtest.h>

#include "SimRig.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using Activity = MeasurementActivity;

constexpr double kQuantum = 24000000.0 / 4294967296.0;

// Records the model's activity as each search or sweep event goes out.
struct ActivityLog {
    CTarvik* model = nullptr;
    std::vector<std::pair<std::uint32_t, Activity>> seen;
    int OnEvent(const EventRecord& event)
    {
        if (event.id != CTarvik::EventChange && event.id != CTarvik::EventSearchProgress)
            seen.emplace_back(event.id, model->GetActivity());
        return 0;
    }
};

struct Flow {
    const char* name;
    unsigned mode;
    bool search;  // a search, else a plain sweep
    std::vector<std::pair<std::uint32_t, Activity>> expected;
};

// 155 kHz, Q 250: tau 0.5 ms, so 10 ms steps are settled.
class SearchStateTest : public ::testing::Test {
protected:
    SearchStateTest() : rig(SimRig::Config(155000.0, 250.0, 0.0005)) {}
    void SetUp() override
    {
        ASSERT_TRUE(rig.Open());
        rig.SetRange(155000.0 - 7.3 * 620.0, 155000.0 + 9.1 * 620.0, 620.0 / 2.3, 10);
    }
    SimRig rig;
};

TEST_F(SearchStateTest, ActivityFollowsEachPhase)
{
    const Flow flows[] = {
        {"mode 0",
         0,
         true,
         {{CTarvik::EventSearchStarted, Activity::SearchScanning},
          {CTarvik::EventSearchFine, Activity::SearchAveraging},
          {CTarvik::EventSearchFinished, Activity::Idle}}},
        {"mode 1",
         1,
         true,
         {{CTarvik::EventSweepStarted, Activity::SearchSweeping},
          {CTarvik::EventSearchStarted, Activity::SearchSweeping},
          {CTarvik::EventSweepStopped, Activity::SearchSweeping},
          {CTarvik::EventSearchFine, Activity::SearchBisecting},
          {CTarvik::EventSearchFinished, Activity::Idle}}},
        {"sweep",
         2,
         false,
         {{CTarvik::EventSweepStarted, Activity::Sweeping}, {CTarvik::EventSweepStopped, Activity::Idle}}},
    };
    for (const Flow& flow : flows) {
        rig.model.SetOpMode(flow.mode);
        ActivityLog log{&rig.model, {}};
        const CLink link = CLink::To<&ActivityLog::OnEvent>(&log);
        rig.model.Subscribe(link);
        rig.events.Clear();
        ASSERT_EQ(flow.search ? rig.model.StartSearch() : rig.model.StartFreqSweep(), 1) << flow.name;
        ASSERT_TRUE(flow.search ? rig.RunSearch(60000) : rig.RunSweep(60000)) << flow.name;
        rig.model.Unsubscribe(link);
        EXPECT_EQ(log.seen, flow.expected) << flow.name;
        EXPECT_EQ(rig.model.GetActivity(), Activity::Idle) << flow.name;
        EXPECT_FALSE(rig.model.IsBusy()) << flow.name;
        if (flow.search) {
            const SearchOutcome outcome = rig.model.GetSearchOutcome();
            EXPECT_EQ(outcome.result, CTarvik::SearchFound) << flow.name << ": " << outcome.reason;
            EXPECT_NE(outcome.reason.find("Found at"), std::string::npos) << flow.name;
            EXPECT_NEAR(outcome.centreHz, 155000.0, 620.0 / 4) << flow.name;
        }
    }
}

struct AbortCase {
    const char* name;
    unsigned mode;
    bool search;
    std::uint64_t afterMs;  // clock advanced before the abort
    Activity before;
};

// An abort in each state ends it at once: result 2 with a reason, nothing
// left running, the box back on the model's centre with the loop closed.
TEST_F(SearchStateTest, AbortInEachStateRestores)
{
    const AbortCase cases[] = {
        {"scanning", 0, true, 0, Activity::SearchScanning},
        {"averaging", 0, true, 0, Activity::SearchAveraging},
        {"search sweeping", 1, true, 55, Activity::SearchSweeping},
        {"bisecting", 2, true, 0, Activity::SearchBisecting},
        {"sweeping", 1, false, 55, Activity::Sweeping},
    };
    for (const AbortCase& c : cases) {
        rig.model.SetOpMode(c.mode);
        // Locked at the start when averaging comes first.
        rig.model.SetCenterFrq(c.before == Activity::SearchAveraging ? 155000.0 : 120000.0);
        rig.box.Resonator().SetResonance(c.before == Activity::SearchScanning ? 900000.0 : 155000.0);
        const double centre = rig.model.GetCenterFrq();
        const double phase = rig.model.GetPhaseShift();
        rig.events.Clear();
        if (c.before == Activity::SearchAveraging)
            rig.clock.Advance(50);  // the loop acquires in a few loop time constants
        ASSERT_EQ(c.search ? rig.model.StartSearch() : rig.model.StartFreqSweep(), 1) << c.name;
        if (c.before == Activity::SearchBisecting)
            rig.RunUntil([this] { return rig.model.GetActivity() == Activity::SearchBisecting; }, 60000);
        else
            rig.clock.Advance(c.afterMs);
        ASSERT_EQ(rig.model.GetActivity(), c.before) << c.name;

        if (c.search)
            rig.model.AbortSearch();
        else
            rig.model.AbortFreqSweep();
        EXPECT_EQ(rig.model.GetActivity(), Activity::Idle) << c.name;
        EXPECT_FALSE(rig.model.IsBusy()) << c.name;
        if (c.search) {
            EXPECT_EQ(rig.events.SearchResult(), CTarvik::SearchAborted) << c.name;
            EXPECT_FALSE(rig.model.GetSearchOutcome().reason.empty()) << c.name;
        }
        if (c.mode != 0) {
            EXPECT_DOUBLE_EQ(rig.model.GetPhaseShift(), phase) << c.name;
        }
        EXPECT_EQ(rig.model.GetOpMode(), c.mode) << c.name;
        EXPECT_TRUE(rig.box.LoopClosed()) << c.name;
        EXPECT_DOUBLE_EQ(rig.model.GetCenterFrq(), centre) << c.name;
        EXPECT_NEAR(rig.box.TunedFrequency(), centre + rig.model.GetOffsetFrq(), kQuantum) << c.name;
        // Nothing fires afterwards.
        rig.events.Clear();
        rig.clock.Advance(5000);
        EXPECT_TRUE(rig.events.Phases().empty()) << c.name;
    }
}

// Near the lower tuning limit the link moves the scan's first frequency up;
// the shift read on lock counts from there, not from the range start.
TEST(SearchNearLimit, LockScanCountsFromWhereTheBoxRuns)
{
    // Q 50: the cantilever answers the first scan frequency, 275 Hz off,
    // strongly enough for the loop to lock.
    SimRig rig(SimRig::Config(11000.0, 50.0, 0.0005));
    ASSERT_TRUE(rig.Open());
    rig.model.SetCenterFrq(100000.0);
    rig.SetRange(10000.0, 30000.0, 100.0, 60);
    ASSERT_EQ(rig.model.StartSearch(), 1);
    ASSERT_TRUE(rig.RunSearch(60000));
    EXPECT_EQ(rig.events.SearchResult(), CTarvik::SearchFound) << rig.model.GetSearchOutcome().reason;
    EXPECT_NEAR(rig.model.GetCenterFrq(), 11000.0, 11000.0 / 50.0 / 10.0);
}

struct NotFoundCase {
    const char* name;
    double f0;
    double q;
    unsigned mode;
    double start, end, step;
    std::int32_t stepTimeMs;
    const char* reasonPart;
};

TEST(SearchNotFound, SaysWhyAndPutsTheBoxBack)
{
    const NotFoundCase cases[] = {
        {"peak above the range", 20000.0, 50.0, 1, 15000.0, 19500.0, 50.0, 20, "edge of the range"},
        {"peak below the range", 20000.0, 50.0, 2, 21000.0, 26000.0, 50.0, 20, "edge of the range"},
        {"only noise", 900000.0, 5000.0, 1, 100000.0, 110000.0, 100.0, 10, "noise"},
        // 47 kHz, Q 5000: tau 34 ms; 10 ms steps cannot settle.
        {"unsettled", 47000.0, 5000.0, 1, 46950.0, 47050.0, 1.0, 10, "settles"},
        {"lock outside the range", 20000.0, 50.0, 0, 20500.0, 30000.0, 100.0, 60, "outside the range"},
    };
    for (const NotFoundCase& c : cases) {
        SimRig rig(SimRig::Config(c.f0, c.q, 0.0005));
        ASSERT_TRUE(rig.Open());
        rig.model.SetOpMode(c.mode);
        rig.SetRange(c.start, c.end, c.step, c.stepTimeMs);
        const double centre = rig.model.GetCenterFrq();
        ASSERT_EQ(rig.model.StartSearch(), 1) << c.name;
        ASSERT_TRUE(rig.RunSearch(600000)) << c.name;
        const SearchOutcome outcome = rig.model.GetSearchOutcome();
        EXPECT_EQ(rig.events.SearchResult(), CTarvik::SearchNotFound) << c.name;
        EXPECT_EQ(outcome.result, CTarvik::SearchNotFound) << c.name;
        EXPECT_NE(outcome.reason.find(c.reasonPart), std::string::npos) << c.name << ": " << outcome.reason;
        EXPECT_DOUBLE_EQ(rig.model.GetCenterFrq(), centre) << c.name;
        EXPECT_EQ(rig.model.GetActivity(), Activity::Idle) << c.name;
        // 3 tau is 101 ms. The unsettled sweep's line looks wider than it is,
        // so the advice falls short of that, but far above the 10 ms used.
        if (std::string(c.name) == "unsettled") {
            EXPECT_GT(outcome.advisedStepTimeMs, 40) << c.name;
            EXPECT_LE(outcome.advisedStepTimeMs, 112) << c.name;
        }
    }
}

// With settled search on, the same unsettled start sweeps again around the
// peak with the advised step time, finds the centre and says so.
TEST(SettledSearch, LengthensItsWaitsAndFinds)
{
    SimRig rig(SimRig::Config(47000.0, 5000.0, 0.0005));
    ASSERT_TRUE(rig.Open());
    rig.model.SetOpMode(1);
    rig.SetRange(46950.0, 47050.0, 1.0, 10);
    ASSERT_EQ(rig.model.SetSettledSearch(true), 1);
    // 101 samples and 14 bisection ticks at 10 ms, and the hand-back.
    EXPECT_NEAR(rig.model.EstimateSearchDuration(), (101 * 10 + 9 + 14 * 10) / 1000.0, 1e-9);
    ASSERT_EQ(rig.model.StartSearch(), 1);
    EXPECT_EQ(rig.model.SetSettledSearch(false), 0);  // refused while busy
    EXPECT_TRUE(rig.model.GetSettledSearch());
    EXPECT_EQ(rig.model.GetProgress().pass, 1u);
    ASSERT_TRUE(rig.RunUntil([&] { return rig.model.GetProgress().pass == 2; }, 60000));
    const MeasurementProgress second = rig.model.GetProgress();
    EXPECT_EQ(second.activity, Activity::SearchSweeping);
    EXPECT_GT(second.elapsedS, 0.9);  // the first pass, 101 samples at 10 ms
    EXPECT_GT(second.remainingS, 0.0);
    ASSERT_TRUE(rig.RunSearch(600000));
    const SearchOutcome outcome = rig.model.GetSearchOutcome();
    ASSERT_EQ(outcome.result, CTarvik::SearchFound) << outcome.reason;
    EXPECT_GE(outcome.passes, 2u);
    EXPECT_NE(outcome.reason.find("lengthened"), std::string::npos) << outcome.reason;
    EXPECT_NEAR(rig.model.GetCenterFrq(), 47000.0, 47000.0 / 5000.0 / 4.0);
    // The user's range and step time stay as they were.
    EXPECT_EQ(rig.model.GetSearchStepTime(), 10);
    EXPECT_DOUBLE_EQ(rig.model.GetSearchStepFrq(), 1.0);
}

// The estimate before the start matches the sweep's length on the clock;
// progress counts the samples and the time left down to the end.
TEST_F(SearchStateTest, EstimateAndProgressOfASweep)
{
    rig.SetRange(154500.0, 155490.0, 10.0, 20);  // 100 samples
    const double estimate = rig.model.EstimateSweepDuration();
    EXPECT_NEAR(estimate, (100 * 20 + 19) / 1000.0, 1e-9);
    const auto started = rig.clock.Now();
    ASSERT_EQ(rig.model.StartFreqSweep(), 1);
    rig.clock.Advance(20 * 40);
    const MeasurementProgress progress = rig.model.GetProgress();
    EXPECT_EQ(progress.activity, Activity::Sweeping);
    EXPECT_EQ(progress.step, 40u);
    EXPECT_EQ(progress.steps, 100u);
    EXPECT_NEAR(progress.remainingS, 60 * 0.020, 1e-9);
    EXPECT_NEAR(progress.elapsedS, 40 * 0.020, 1e-9);
    ASSERT_TRUE(rig.RunSweep(60000));
    const double took = std::chrono::duration<double>(rig.clock.Now() - started).count();
    EXPECT_NEAR(took, estimate, 0.006);
    EXPECT_EQ(rig.model.GetProgress().activity, Activity::Idle);
    EXPECT_TRUE(rig.model.GetSweepAdvice().valid);
}

}  // namespace

namespace {

// The sweep never changes the mode; its stop puts back the mode the model
// holds, so a mode set during the sweep is kept, not undone.
TEST_F(SearchStateTest, StopKeepsAModeSetDuringTheSweep)
{
    rig.model.SetOpMode(1);
    ASSERT_EQ(rig.model.StartFreqSweep(), 1);
    rig.clock.Advance(30);
    if (rig.model.SetOpMode(2) == 1) {
        ASSERT_TRUE(rig.RunSweep(60000));
        EXPECT_EQ(rig.model.GetOpMode(), 2);
        EXPECT_TRUE(rig.box.LoopClosed());
    } else {
        // Refused while busy: the sweep's mode stays.
        ASSERT_TRUE(rig.RunSweep(60000));
        EXPECT_EQ(rig.model.GetOpMode(), 1);
    }
}

}  // namespace

namespace {

struct FastSweepCase {
    std::int32_t stepTimeMs;
    bool settled;
};

// 20 kHz, Q 5000 (tau 80 ms), +-30 widths in steps of a quarter width: at
// 10 or 60 ms per step the sweep lags the resonator and its centre would be
// off by up to several widths. Without settled search that is "not found"
// with a step time that works; with it the search sweeps again and finds
// the centre within a quarter width.
TEST(SearchOnAFastSweep, NeverReportsAnUnsettledCentre)
{
    constexpr double kF0 = 20000.0;
    constexpr double kWidth = kF0 / 5000.0;
    const FastSweepCase cases[] = {{10, false}, {60, false}, {10, true}, {60, true}};
    for (const FastSweepCase& c : cases) {
        SimRig rig(SimRig::Config(kF0, 5000.0, 0.0005));
        ASSERT_TRUE(rig.Open());
        rig.model.SetOpMode(1);
        rig.SetRange(kF0 - 30 * kWidth, kF0 + 30 * kWidth, kWidth / 4, c.stepTimeMs);
        rig.model.SetSettledSearch(c.settled);
        ASSERT_EQ(rig.model.StartSearch(), 1);
        ASSERT_TRUE(rig.RunSearch(1200000));
        const SearchOutcome outcome = rig.model.GetSearchOutcome();
        const std::string name = std::to_string(c.stepTimeMs) + " ms, settled " + std::to_string(c.settled);
        if (c.settled) {
            ASSERT_EQ(outcome.result, CTarvik::SearchFound) << name << ": " << outcome.reason;
            EXPECT_NEAR(outcome.centreHz, kF0, kWidth / 4) << name;
        } else {
            EXPECT_EQ(outcome.result, CTarvik::SearchNotFound) << name;
            EXPECT_GT(outcome.advisedStepTimeMs, c.stepTimeMs) << name << ": " << outcome.reason;
            EXPECT_NE(outcome.reason.find("per step would work"), std::string::npos) << name;
        }
    }
}

}  // namespace
