#include "ModelFixture.h"

#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double Pi = std::numbers::pi;

using ModelSetters = ModelFixture;

struct SetterCase {
    std::string name;
    std::function<int(CTarvik&)> set;
    std::function<double(const CTarvik&)> get;
    double stored;
    std::int32_t code;
    // Register field the box must hold afterwards (-1: not checked).
    std::function<int(const CSimulatedBox&)> onBox;
    int boxValue;
    std::function<void(CTarvik&)> prepare = {};
};

std::vector<SetterCase> SetterCases()
{
    auto control = [](unsigned shift, unsigned mask) {
        return [=](const CSimulatedBox& b) { return static_cast<int>((b.RegisterValue(1) >> shift) & mask); };
    };
    return {
        {"OpModeAboveThreeIsZero", [](CTarvik& m) { return m.SetOpMode(7); },
         [](const CTarvik& m) { return m.GetOpMode(); }, 0, CTarvik::ChangeOpMode,
         [](const CSimulatedBox& b) { return b.LoopClosed() ? 1 : 0; }, 1,
         [](CTarvik& m) { m.SetOpMode(3); }},
        {"OpModeLockInOpensLoop", [](CTarvik& m) { return m.SetOpMode(3); },
         [](const CTarvik& m) { return m.GetOpMode(); }, 3, CTarvik::ChangeOpMode,
         [](const CSimulatedBox& b) { return b.LoopClosed() ? 1 : 0; }, 0},
        {"LockRangeNineIsThree", [](CTarvik& m) { return m.SetLockRange(9); },
         [](const CTarvik& m) { return m.GetLockRange(); }, 3, CTarvik::ChangeLockRange,
         [](const CSimulatedBox& b) { return b.LockRangeIndex(); }, 3},
        {"LockRangeTwo", [](CTarvik& m) { return m.SetLockRange(2); },
         [](const CTarvik& m) { return m.GetLockRange(); }, 2, CTarvik::ChangeLockRange,
         [](const CSimulatedBox& b) { return b.LockRangeIndex(); }, 2},
        {"InputGainSevenIsFour", [](CTarvik& m) { return m.SetInputGain(7); },
         [](const CTarvik& m) { return m.GetInputGain(); }, 4, CTarvik::ChangeInputGain,
         [](const CSimulatedBox& b) { return static_cast<int>(b.RegisterValue(3)); }, 0xF},
        {"OutputGainNineIsThree", [](CTarvik& m) { return m.SetOutputGain(9); },
         [](const CTarvik& m) { return m.GetOutputGain(); }, 3, CTarvik::ChangeOutputGain, control(4, 3), 3},
        {"OutputLPThreeIsZero", [](CTarvik& m) { return m.SetOutputLP(3); },
         [](const CTarvik& m) { return m.GetOutputLP(); }, 0, CTarvik::ChangeOutputLP,
         [](const CSimulatedBox& b) { return static_cast<int>(b.RegisterValue(1) & 0x480); }, 0},
        {"OutputLPTwo", [](CTarvik& m) { return m.SetOutputLP(2); },
         [](const CTarvik& m) { return m.GetOutputLP(); }, 2, CTarvik::ChangeOutputLP, control(10, 1), 1},
        {"OutputLPTwoToThreeIsZero", [](CTarvik& m) { return m.SetOutputLP(3); },
         [](const CTarvik& m) { return m.GetOutputLP(); }, 0, CTarvik::ChangeOutputLP,
         [](const CSimulatedBox& b) { return static_cast<int>(b.RegisterValue(1) & 0x480); }, 0,
         [](CTarvik& m) { m.SetOutputLP(2); }},
        {"OutputPolZeroSetsBitSix", [](CTarvik& m) { return m.SetOutputPol(0); },
         [](const CTarvik& m) { return m.GetOutputPol(); }, 0, CTarvik::ChangeOutputPol, control(6, 1), 1},
        {"AutoTipGuardOff", [](CTarvik& m) { return m.SetAutoTipGuard(0); },
         [](const CTarvik& m) { return m.GetAutoTipGuard(); }, 0, CTarvik::ChangeAutoTipGuard, control(9, 1),
         0},
        {"TipGuardPolOff", [](CTarvik& m) { return m.SetTipGuardPol(0); },
         [](const CTarvik& m) { return m.GetTipGuardPol(); }, 0, CTarvik::ChangeTipGuardPol, control(8, 1),
         0},
    };
}

TEST(ModelSetterTable, ClampStoreSendToBoxAndAnnounce)
{
    for (const SetterCase& c : SetterCases()) {
        SCOPED_TRACE(c.name);
        ModelRig rig;
        rig.OpenAndSettle();
        if (c.prepare)
            c.prepare(rig.model);
        rig.events.Clear();
        EXPECT_EQ(c.set(rig.model), 1);
        EXPECT_EQ(c.get(rig.model), c.stored);
        EXPECT_EQ(rig.events.Changes(), std::vector<std::int32_t>{c.code});
        EXPECT_EQ(c.onBox(rig.box), c.boxValue);
    }
}

TEST_F(ModelSetters, WithoutBoxSettersStoreAndReturnZero)
{
    EXPECT_EQ(model.SetCenterFrq(120000.0), 0);
    EXPECT_EQ(model.SetInputGain(2), 0);
    EXPECT_EQ(model.SetTipGuardManual(1), 0);
    EXPECT_EQ(model.SetOpMode(1), 1);
    EXPECT_EQ(model.SetInputAutoGain(0), 1);
    EXPECT_EQ(model.GetInputGain(), 2);
    EXPECT_NEAR(model.GetCenterFrq(), 120000.0, 0.006);
    EXPECT_TRUE(wire.Accesses().empty());

    // A port without a box: open, but the link state stays 0.
    ASSERT_TRUE(model.OpenPort("1"));
    box.Unplug();
    ASSERT_TRUE(model.OpenPort("1"));
    EXPECT_FALSE(model.IsBoxDetected());
    EXPECT_EQ(model.SetInputGain(3), 0);
}

TEST_F(ModelSetters, TipGuardManualStoresOnly)
{
    OpenAndSettle();
    EXPECT_EQ(model.SetTipGuardManual(1), 1);
    EXPECT_EQ(model.GetTipGuardManual(), 1);
    EXPECT_TRUE(events.Entries().empty());
    EXPECT_TRUE(wire.Accesses().empty());
}

TEST_F(ModelSetters, LockInModeKeepsBoxLockRangeAndTipGuard)
{
    OpenAndSettle();
    model.SetLockRange(1);
    model.SetOpMode(CTarvik::ModeLockIn);
    EXPECT_EQ(box.RegisterValue(1) & 0x200u, 0u) << "tip guard off in Lock-In";
    wire.Clear();

    model.SetLockRange(9);
    model.SetAutoTipGuard(1);
    EXPECT_EQ(model.GetLockRange(), 4);
    EXPECT_EQ(model.GetAutoTipGuard(), 1);
    EXPECT_TRUE(wire.RegisterWrites().empty()) << "nothing goes to the box";
    EXPECT_EQ(box.LockRangeIndex(), 1);
    EXPECT_EQ(box.RegisterValue(1) & 0x200u, 0u);

    // Back in a closed-loop mode the tip guard follows AutoTipGuard again,
    // and the box takes the lock range chosen meanwhile (4 stored as 3).
    events.Clear();
    model.SetOpMode(CTarvik::ModeSelfExciting);
    EXPECT_TRUE(box.LoopClosed());
    EXPECT_NE(box.RegisterValue(1) & 0x200u, 0u);
    EXPECT_EQ(box.LockRangeIndex(), 3);
    EXPECT_EQ(model.GetLockRange(), 3);
    EXPECT_EQ(events.Changes(), (std::vector<std::int32_t>{CTarvik::ChangeOpMode, CTarvik::ChangeLockRange}));

    // Between closed-loop modes nothing else is sent.
    events.Clear();
    model.SetOpMode(CTarvik::ModeConstantAmplitude);
    EXPECT_EQ(events.Changes(), std::vector<std::int32_t>{CTarvik::ChangeOpMode});
}

TEST_F(ModelSetters, PhaseShiftKeepsWholeTurns)
{
    OpenAndSettle();
    EXPECT_EQ(model.SetPhaseShift(-Pi / 2), 1);
    EXPECT_EQ(model.GetPhaseShift(), -Pi / 2);
    EXPECT_EQ(box.RegisterValue(7), 0u);

    const double quantum = 2 * Pi / 16384;
    model.SetPhaseShift(4 * Pi + 1.0);
    EXPECT_NEAR(model.GetPhaseShift(), 4 * Pi + 1.0, quantum / 2 + 1e-12);
    EXPECT_NEAR(box.TunedPhase(), 1.0, quantum);
    model.SetPhaseShift(-3 * Pi);
    EXPECT_NEAR(model.GetPhaseShift(), -3 * Pi, quantum / 2 + 1e-12);
    EXPECT_EQ(events.Count(CTarvik::ChangePhaseShift), 3);
}

TEST_F(ModelSetters, CenterAndOffsetShareTheBoxFrequency)
{
    OpenAndSettle();
    // Beyond the limit: the whole lock range stays inside 2.5 MHz.
    model.SetCenterFrq(5.0e6);
    EXPECT_EQ(model.GetCenterFrq(), Quantised(2.5e6 - 183.10546875));

    model.SetCenterFrq(100000.0);
    model.SetOffsetFrq(1000.0);
    EXPECT_EQ(box.RegisterValue(4), Word(101000.0));
    EXPECT_EQ(model.GetOffsetFrq(), Quantised(101000.0) - model.GetCenterFrq());
    model.SetCenterFrq(120000.0);
    EXPECT_EQ(box.RegisterValue(4), Word(121000.0));
    EXPECT_EQ(model.GetCenterFrq(), Quantised(121000.0) - model.GetOffsetFrq());
    EXPECT_EQ(events.Changes(), (std::vector<std::int32_t>{2, 2, 3, 2}));
}

struct SearchCase {
    std::string name;
    double start, end, step;  // set before, in this order, through the setters
    std::function<int(CTarvik&)> change;
    double wantStart, wantEnd, wantStep;
    std::vector<std::int32_t> codes;
    int result = 1;  // 0: refused, nothing changed
};

TEST_F(ModelSetters, SearchParametersKeepARangeOfAtMost1023Steps)
{
    const double wideStep = (1e6 - 10000.0) / 1022.0;
    const std::vector<SearchCase> cases = {
        {"StartAboveEndIsRefused",
         10000,
         1e6,
         1000,
         [](CTarvik& m) { return m.SetSearchStartFrq(2e6); },
         10000,
         1e6,
         1000,
         {},
         0},
        {"StartBeyondLimitAboveEndIsRefused",
         10000,
         1e6,
         1000,
         [](CTarvik& m) { return m.SetSearchStartFrq(1e7); },
         10000,
         1e6,
         1000,
         {},
         0},
        {"EndBelowStartIsRefused",
         10000,
         1e6,
         1000,
         [](CTarvik& m) { return m.SetSearchEndFrq(5000); },
         10000,
         1e6,
         1000,
         {},
         0},
        {"EndBeyondLimitIsClamped",
         10000,
         1e6,
         1000,
         [](CTarvik& m) { return m.SetSearchEndFrq(9e6); },
         10000,
         2.5e6,
         2490000.0 / 1022.0,
         {14, 15}},
        {"TinyStepIsOneHundredth",
         10000,
         10005,
         1,
         [](CTarvik& m) { return m.SetSearchStepFrq(0.001); },
         10000,
         10005,
         0.01,
         {15}},
        {"TinyStepOnWideRangeLimitedTo1023Steps",
         10000,
         1e6,
         1000,
         [](CTarvik& m) { return m.SetSearchStepFrq(0.001); },
         10000,
         1e6,
         wideStep,
         {15}},
        {"StepAboveSpanIsSpan",
         10000,
         1e6,
         1000,
         [](CTarvik& m) { return m.SetSearchStepFrq(5e6); },
         10000,
         1e6,
         990000.0,
         {15}},
        {"WiderStartRangeAdjustsStep",
         999000,
         1e6,
         1,
         [](CTarvik& m) { return m.SetSearchStartFrq(10000); },
         10000,
         1e6,
         wideStep,
         {13, 15}},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Widen first so the order of the preparing calls never clamps.
        model.SetSearchEndFrq(2.5e6);
        model.SetSearchStartFrq(9260.0);
        model.SetSearchStepFrq(5000.0);
        model.SetSearchStartFrq(c.start);
        model.SetSearchEndFrq(c.end);
        model.SetSearchStepFrq(c.step);
        ASSERT_EQ(model.GetSearchStartFrq(), c.start);
        ASSERT_EQ(model.GetSearchEndFrq(), c.end);
        events.Clear();
        EXPECT_EQ(c.change(model), c.result);
        EXPECT_EQ(model.GetSearchStartFrq(), c.wantStart);
        EXPECT_EQ(model.GetSearchEndFrq(), c.wantEnd);
        EXPECT_DOUBLE_EQ(model.GetSearchStepFrq(), c.wantStep);
        EXPECT_EQ(events.Changes(), c.codes);
    }
}

// 0 ms or less is refused (ModelRefusal), not read as a huge unsigned time.
TEST_F(ModelSetters, SearchStepTimeHeldToItsRange)
{
    const std::vector<std::pair<std::int32_t, std::int32_t>> cases = {{1, 10},    {5, 10},      {10, 10},
                                                                      {500, 500}, {1000, 1000}, {5000, 1000}};
    for (auto [given, stored] : cases) {
        SCOPED_TRACE(given);
        events.Clear();
        EXPECT_EQ(model.SetSearchStepTime(given), 1);
        EXPECT_EQ(model.GetSearchStepTime(), stored);
        EXPECT_EQ(events.Changes(), std::vector<std::int32_t>{CTarvik::ChangeSearchStepTime});
    }
}

TEST_F(ModelSetters, OfferedConversionsFollowTheCalibration)
{
    EXPECT_EQ(model.LockRangeWidth(0), 366.2109375);
    EXPECT_EQ(model.LockRangeWidth(3), 2929.6875);
    EXPECT_EQ(model.OutputScale(0), 366.2109375 / 20);
    EXPECT_EQ(model.OutputGainFactor(2), 10.0);
    EXPECT_EQ(model.OutputSensitivity(1, 0), 366.2109375 / 20);
    EXPECT_EQ(model.OutputFilterBandwidth(1), 400.0);
    EXPECT_DOUBLE_EQ(model.InputGainScale(1), 10 / 7.07 * 5.7);
    EXPECT_DOUBLE_EQ(model.InputFullScale(0), 7.07);
    EXPECT_DOUBLE_EQ(model.PhaseSensitivity(), 1 / 4.5);

    // The link takes a new calibration at the next open.
    model.SetRefFrq(12000000.0);
    model.SetHardwareType(2);
    EXPECT_EQ(model.LockRangeWidth(0), 366.2109375 / 2);
    EXPECT_EQ(model.OutputFilterBandwidth(1), 100.0);
    EXPECT_EQ(model.GetMinFrequency(), 817.0);
    model.SetPhaseCalibration(2.0);
    model.OpenPort("1");
    EXPECT_DOUBLE_EQ(model.PhaseSensitivity(), 0.5);
}

TEST_F(ModelSetters, CurrentFrequencyAddsTheMeasuredShift)
{
    box.Resonator().SetResonance(100040.0);
    OpenAndSettle();
    model.SetOffsetFrq(10.0);
    for (int i = 0; i < 6; ++i)
        clock.Advance(300);
    const double shift = model.GetFrqShift();
    EXPECT_NEAR(shift, 30.0, 0.5);
    EXPECT_EQ(model.GetCurrentFrq(), model.GetCenterFrq() + model.GetOffsetFrq() + shift);
}

}  // namespace
