#include "InstrumentLimits.h"
#include "ModelFixture.h"

#include <functional>
#include <limits>
#include <string>
#include <vector>

// What the model refuses, from any caller: values that are no number the
// instrument can use, and changes under a running search or sweep. A refusal
// returns 0, keeps the value, sends no event, writes nothing to the box and
// says why through LastRefusal.

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
using Kind = CTarvik::Refusal::Kind;

using ModelRefusal = ModelFixture;

struct RefusedCase {
    std::string name;
    std::function<int(CTarvik&)> set;
    // Everything the call must leave as it was.
    std::function<double(const CTarvik&)> get;
};

std::vector<RefusedCase> InvalidValueCases()
{
    auto centre = [](const CTarvik& m) { return m.GetCenterFrq(); };
    auto offset = [](const CTarvik& m) { return m.GetOffsetFrq(); };
    auto phase = [](const CTarvik& m) { return m.GetPhaseShift(); };
    auto refFrq = [](const CTarvik& m) { return m.GetRefFrq(); };
    auto phaseCal = [](const CTarvik& m) { return m.GetPhaseCalibration(); };
    auto amplCal = [](const CTarvik& m) { return m.GetAmplitudeCalibration(); };
    auto rate = [](const CTarvik& m) { return double(m.GetCheckRate()); };
    auto start = [](const CTarvik& m) { return m.GetSearchStartFrq(); };
    auto end = [](const CTarvik& m) { return m.GetSearchEndFrq(); };
    auto step = [](const CTarvik& m) { return m.GetSearchStepFrq(); };
    auto stepTime = [](const CTarvik& m) { return double(m.GetSearchStepTime()); };
    return {
        {"CentreNaN", [](CTarvik& m) { return m.SetCenterFrq(kNaN); }, centre},
        {"CentrePlusInf", [](CTarvik& m) { return m.SetCenterFrq(kInf); }, centre},
        {"CentreMinusInf", [](CTarvik& m) { return m.SetCenterFrq(-kInf); }, centre},
        // No frequency the box could run at: not held to the tuning limit.
        {"CentreZero", [](CTarvik& m) { return m.SetCenterFrq(0.0); }, centre},
        {"CentreNegative", [](CTarvik& m) { return m.SetCenterFrq(-1.0); }, centre},
        {"StepTimeZero", [](CTarvik& m) { return m.SetSearchStepTime(0); }, stepTime},
        // Not read as a huge unsigned time and held to 1 s.
        {"StepTimeNegative", [](CTarvik& m) { return m.SetSearchStepTime(-1); }, stepTime},
        {"OffsetNaN", [](CTarvik& m) { return m.SetOffsetFrq(kNaN); }, offset},
        {"PhaseInf", [](CTarvik& m) { return m.SetPhaseShift(kInf); }, phase},
        {"RefFrqZero", [](CTarvik& m) { return m.SetRefFrq(0.0); }, refFrq},
        {"RefFrqNegative", [](CTarvik& m) { return m.SetRefFrq(-24e6); }, refFrq},
        {"RefFrqNaN", [](CTarvik& m) { return m.SetRefFrq(kNaN); }, refFrq},
        {"PhaseCalibrationZero", [](CTarvik& m) { return m.SetPhaseCalibration(0.0); }, phaseCal},
        {"PhaseCalibrationInf", [](CTarvik& m) { return m.SetPhaseCalibration(kInf); }, phaseCal},
        {"AmplitudeCalibrationNegative", [](CTarvik& m) { return m.SetAmplitudeCalibration(-1.0); }, amplCal},
        {"RefFrqHuge", [](CTarvik& m) { return m.SetRefFrq(1e308); }, refFrq},
        {"RefFrqDenormal", [](CTarvik& m) { return m.SetRefFrq(5e-324); }, refFrq},
        {"RefFrqBelowRange", [](CTarvik& m) { return m.SetRefFrq(InstrumentLimits::MinRefFrqHz / 2); },
         refFrq},
        {"PhaseCalibrationAboveRange",
         [](CTarvik& m) { return m.SetPhaseCalibration(InstrumentLimits::MaxCalibrationVolts * 2); },
         phaseCal},
        {"AmplitudeCalibrationBelowRange",
         [](CTarvik& m) { return m.SetAmplitudeCalibration(InstrumentLimits::MinCalibrationVolts / 2); },
         amplCal},
        {"CheckRateZero", [](CTarvik& m) { return m.SetCheckRate(0); }, rate},
        {"CheckRateBelowFloor",
         [](CTarvik& m) { return m.SetCheckRate(InstrumentLimits::MinCheckRateMs - 1); }, rate},
        {"CheckRateNegative", [](CTarvik& m) { return m.SetCheckRate(-300); }, rate},
        {"HardwareTypeThree", [](CTarvik& m) { return m.SetHardwareType(3); },
         [](const CTarvik& m) { return double(m.GetHardwareType()); }},
        {"HardwareTypeZero", [](CTarvik& m) { return m.SetHardwareType(0); },
         [](const CTarvik& m) { return double(m.GetHardwareType()); }},
        {"StartNaN", [](CTarvik& m) { return m.SetSearchStartFrq(kNaN); }, start},
        {"EndInf", [](CTarvik& m) { return m.SetSearchEndFrq(kInf); }, end},
        {"StepNaN", [](CTarvik& m) { return m.SetSearchStepFrq(kNaN); }, step},
        {"StepZero", [](CTarvik& m) { return m.SetSearchStepFrq(0.0); }, step},
        {"StepNegative", [](CTarvik& m) { return m.SetSearchStepFrq(-10.0); }, step},
        {"StartAtEnd", [](CTarvik& m) { return m.SetSearchStartFrq(m.GetSearchEndFrq()); }, start},
        {"RangeReversed", [](CTarvik& m) { return m.SetSearchRange(2e5, 1e5, 10.0); }, start},
        {"RangeEmpty", [](CTarvik& m) { return m.SetSearchRange(1e5, 1e5, 10.0); }, end},
        {"RangeStepZero", [](CTarvik& m) { return m.SetSearchRange(1e5, 2e5, 0.0); }, step},
        {"RangeAboveTheTuningLimit", [](CTarvik& m) { return m.SetSearchRange(3e6, 4e6, 10.0); }, start},
    };
}

TEST_F(ModelRefusal, InvalidValuesChangeNothingAndSayWhy)
{
    OpenAndSettle();
    for (const RefusedCase& c : InvalidValueCases()) {
        SCOPED_TRACE(c.name);
        const double before = c.get(model);
        model.SetOutputPol(1);  // a taken call clears the record
        ASSERT_EQ(model.LastRefusal().kind, Kind::None);
        events.Clear();
        wire.Clear();

        EXPECT_EQ(c.set(model), 0);
        EXPECT_EQ(c.get(model), before);
        EXPECT_TRUE(events.Entries().empty());
        EXPECT_TRUE(wire.RegisterWrites().empty());
        EXPECT_TRUE(model.IsPortOpen()) << "a refused calibration must not reopen the port";
        const CTarvik::Refusal refusal = model.LastRefusal();
        EXPECT_EQ(refusal.kind, Kind::Invalid);
        EXPECT_FALSE(refusal.reason.empty());
    }
}

TEST_F(ModelRefusal, CheckRateFloorIsTaken)
{
    EXPECT_EQ(model.SetCheckRate(InstrumentLimits::MinCheckRateMs), 1);
    EXPECT_EQ(model.GetCheckRate(), InstrumentLimits::MinCheckRateMs);
    EXPECT_EQ(model.LastRefusal().kind, Kind::None);
}

TEST_F(ModelRefusal, ReasonNamesTheRule)
{
    model.SetCenterFrq(kNaN);
    EXPECT_EQ(model.LastRefusal().reason, "not a finite number");
    model.SetRefFrq(0.0);
    EXPECT_EQ(model.LastRefusal().reason, "must be greater than 0");
    model.SetCheckRate(49);
    EXPECT_EQ(model.LastRefusal().reason, "below the shortest status check period of 50 ms");
    model.SetSearchRange(2e5, 1e5, 10.0);
    EXPECT_EQ(model.LastRefusal().reason, "the start must lie below the end");
    model.SetCenterFrq(120000.0);
    EXPECT_EQ(model.LastRefusal().kind, Kind::None);
}

// --- The search range as one triple -------------------------------------

struct RangeStep {
    double start, end, step;  // passed to SetSearchRange
    double wantStep;
    std::vector<std::int32_t> codes;
};

TEST_F(ModelRefusal, SearchRangeFitsTheStepOnceAndGivesItBack)
{
    constexpr double kSamples = InstrumentLimits::MaxSweepSamples;
    const double wide = (1e6 - 1e4) / (kSamples - 1.0);
    const std::vector<RangeStep> steps = {
        // The asked step fits: taken as it is.
        {1e5, 2e5, 100.0, 100.0, {13, 14, 15}},
        // Too many samples: widened once, just enough for the limit.
        {1e4, 1e6, 100.0, wide, {13, 14, 15}},
        // Narrower again: the asked step comes back.
        {1e5, 1.5e5, 100.0, 100.0, {13, 14, 15}},
        // Wide and narrow in turn never let the step creep upwards.
        {1e4, 1e6, 100.0, wide, {13, 14, 15}},
        {1e5, 1.5e5, 100.0, 100.0, {13, 14, 15}},
        // Nothing changed, nothing announced.
        {1e5, 1.5e5, 100.0, 100.0, {}},
        // A step above the span is the span.
        {1e5, 1.0005e5, 100.0, 50.0, {14, 15}},
        // At least a hundredth of a hertz.
        {1e5, 1.0001e5, 0.001, 0.01, {14, 15}},
    };
    for (const RangeStep& s : steps) {
        SCOPED_TRACE(testing::Message() << s.start << ".." << s.end << " step " << s.step);
        events.Clear();
        ASSERT_EQ(model.SetSearchRange(s.start, s.end, s.step), 1);
        EXPECT_EQ(model.GetSearchStartFrq(), s.start);
        EXPECT_EQ(model.GetSearchEndFrq(), s.end);
        EXPECT_DOUBLE_EQ(model.GetSearchStepFrq(), s.wantStep);
        EXPECT_EQ(model.GetAskedSearchStepFrq(), s.step);
        EXPECT_LE(std::floor((s.end - s.start) / model.GetSearchStepFrq()) + 1.0, kSamples);
        EXPECT_EQ(events.Changes(), s.codes);
    }
}

TEST_F(ModelRefusal, OneBoundAtATimeKeepsTheAskedStep)
{
    ASSERT_EQ(model.SetSearchRange(1e5, 1.5e5, 100.0), 1);
    ASSERT_EQ(model.SetSearchStartFrq(1e4), 1);
    ASSERT_EQ(model.SetSearchEndFrq(2e6), 1);
    EXPECT_GT(model.GetSearchStepFrq(), 100.0);
    events.Clear();
    ASSERT_EQ(model.SetSearchStartFrq(1.9e6), 1);
    ASSERT_EQ(model.SetSearchEndFrq(1.95e6), 1);
    EXPECT_EQ(model.GetSearchStepFrq(), 100.0);
    EXPECT_EQ(events.Changes(), (std::vector<std::int32_t>{13, 15, 14}));
}

// --- Busy --------------------------------------------------------------

std::vector<RefusedCase> BusyCases()
{
    return {
        {"OpMode", [](CTarvik& m) { return m.SetOpMode(2); }, [](const CTarvik& m) { return m.GetOpMode(); }},
        {"Centre", [](CTarvik& m) { return m.SetCenterFrq(160000.0); },
         [](const CTarvik& m) { return m.GetCenterFrq(); }},
        {"Offset", [](CTarvik& m) { return m.SetOffsetFrq(50.0); },
         [](const CTarvik& m) { return m.GetOffsetFrq(); }},
        {"Phase", [](CTarvik& m) { return m.SetPhaseShift(1.0); },
         [](const CTarvik& m) { return m.GetPhaseShift(); }},
        {"LockRange", [](CTarvik& m) { return m.SetLockRange(2); },
         [](const CTarvik& m) { return m.GetLockRange(); }},
        {"InputGain", [](CTarvik& m) { return m.SetInputGain(4); },
         [](const CTarvik& m) { return m.GetInputGain(); }},
        {"InputAutoGain", [](CTarvik& m) { return m.SetInputAutoGain(1); },
         [](const CTarvik& m) { return m.GetInputAutoGain(); }},
        {"OutputGain", [](CTarvik& m) { return m.SetOutputGain(3); },
         [](const CTarvik& m) { return m.GetOutputGain(); }},
        {"OutputLP", [](CTarvik& m) { return m.SetOutputLP(2); },
         [](const CTarvik& m) { return m.GetOutputLP(); }},
        {"AutoTipGuard", [](CTarvik& m) { return m.SetAutoTipGuard(1); },
         [](const CTarvik& m) { return m.GetAutoTipGuard(); }},
        {"Range", [](CTarvik& m) { return m.SetSearchRange(1e5, 2e5, 10.0); },
         [](const CTarvik& m) { return m.GetSearchStartFrq(); }},
        {"Start", [](CTarvik& m) { return m.SetSearchStartFrq(1e5); },
         [](const CTarvik& m) { return m.GetSearchStartFrq(); }},
        {"Step", [](CTarvik& m) { return m.SetSearchStepFrq(7.0); },
         [](const CTarvik& m) { return m.GetSearchStepFrq(); }},
        {"StepTime", [](CTarvik& m) { return m.SetSearchStepTime(500); },
         [](const CTarvik& m) { return m.GetSearchStepTime(); }},
        {"RefFrq", [](CTarvik& m) { return m.SetRefFrq(24.1e6); },
         [](const CTarvik& m) { return m.GetRefFrq(); }},
        {"HardwareType", [](CTarvik& m) { return m.SetHardwareType(2); },
         [](const CTarvik& m) { return m.GetHardwareType(); }},
    };
}

TEST_F(ModelRefusal, RunningSweepRefusesEveryChangeUnderneath)
{
    OpenAndSettle();
    ASSERT_EQ(model.SetSearchRange(150000.0, 150200.0, 10.0), 1);
    ASSERT_EQ(model.SetSearchStepTime(10), 1);
    model.SetInputAutoGain(0);
    model.SetAutoTipGuard(0);
    const InstrumentSettings before = model.GetSettings();
    ASSERT_EQ(model.StartFreqSweep(), 1);
    clock.Advance(30);  // a few steps in
    ASSERT_TRUE(model.IsBusy());

    for (const RefusedCase& c : BusyCases()) {
        SCOPED_TRACE(c.name);
        const double value = c.get(model);
        events.Clear();
        EXPECT_EQ(c.set(model), 0);
        EXPECT_EQ(c.get(model), value);
        EXPECT_TRUE(events.Changes().empty());
        EXPECT_EQ(model.LastRefusal().kind, Kind::Busy);
        EXPECT_EQ(model.LastRefusal().reason, "a search or sweep is running");
    }
    EXPECT_FALSE(model.LoadSettings(CTarvik::LastConfigName));
    EXPECT_EQ(model.LastRefusal().kind, Kind::Busy);
    // Output polarities change no measurement: taken.
    EXPECT_EQ(model.SetOutputPol(0), 1);
    EXPECT_EQ(model.LastRefusal().kind, Kind::None);

    // The sweep runs to its end on its own range, and restores what it changed.
    clock.Advance(2000);
    ASSERT_FALSE(model.IsBusy());
    EXPECT_EQ(model.GetSweepCount(), 21u);
    const InstrumentSettings after = model.GetSettings();
    EXPECT_EQ(after.OpMode, before.OpMode);
    EXPECT_EQ(after.CenterFrq, before.CenterFrq);
    EXPECT_EQ(after.LockRange, before.LockRange);
    EXPECT_EQ(after.SearchStartFrq, before.SearchStartFrq);
    EXPECT_EQ(after.SearchStepFrq, before.SearchStepFrq);
    EXPECT_EQ(model.SetCenterFrq(160000.0), 1);
}

}  // namespace
