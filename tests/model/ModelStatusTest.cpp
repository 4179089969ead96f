#include "ModelFixture.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

using ModelStatus = ModelFixture;

bool Contains(const std::vector<std::int32_t>& codes, std::int32_t code)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

TEST_F(ModelStatus, FirstCheckAnnouncesDetectionEvenWhenFoundAtOpen)
{
    ASSERT_TRUE(model.OpenPort("1"));
    ASSERT_TRUE(model.IsBoxDetected());
    events.Clear();
    clock.Advance(300);
    EXPECT_EQ(events.Count(CTarvik::ChangeDetected), 1);
    EXPECT_EQ(events.Changes().back(), CTarvik::ChangeDetected) << "29 comes last";
    clock.Advance(300);
    EXPECT_EQ(events.Count(CTarvik::ChangeDetected), 1);
}

TEST_F(ModelStatus, ClosedPortOnlyAnnouncesTheFirstCheck)
{
    model.OnTimer(CTarvik::TimerStatus);
    model.OnTimer(CTarvik::TimerStatus);
    EXPECT_EQ(events.Changes(), std::vector<std::int32_t>{CTarvik::ChangeDetected});
    EXPECT_TRUE(wire.Accesses().empty());
}

TEST_F(ModelStatus, ClosedLoopModesAverageTheFrequencyShift)
{
    box.Resonator().SetResonance(100050.0);
    model.SetInputAutoGain(0);
    OpenAndSettle();  // one reading in the history already
    const double first = model.GetFrqShift();
    EXPECT_NEAR(first, 50.0 / 6, 0.1) << "the zeros of the start are averaged in";
    EXPECT_EQ(model.GetLocked(), 1);

    for (int i = 0; i < 5; ++i)
        clock.Advance(300);
    EXPECT_NEAR(model.GetFrqShift(), 50.0, 0.1);
    const auto codes = events.Changes();
    EXPECT_EQ(events.Count(CTarvik::ChangeFrqShift), 5);
    EXPECT_EQ(events.Count(CTarvik::ChangeFrqShift2), 5);
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (codes[i] == CTarvik::ChangeFrqShift) {
            EXPECT_TRUE(i + 1 < codes.size() && codes[i + 1] == CTarvik::ChangeFrqShift2);
        }
    }
    EXPECT_FALSE(Contains(codes, CTarvik::ChangePhase));
    EXPECT_FALSE(Contains(codes, CTarvik::ChangeAmplitude));
    EXPECT_EQ(model.GetPhase(), 0.0);
    EXPECT_EQ(model.GetAmplitude(), 0.0);
}

TEST_F(ModelStatus, LockInModeReadsPhaseAndAmplitude)
{
    // Off resonance, so the default phase shift does not null the phase.
    box.Resonator().SetResonance(100200.0);
    OpenAndSettle();
    const double shiftBefore = model.GetFrqShift();
    model.SetOpMode(CTarvik::ModeLockIn);
    events.Clear();

    for (int i = 0; i < 6; ++i)
        clock.Advance(300);
    EXPECT_GT(model.GetAmplitude(), 0.0);
    EXPECT_NE(model.GetPhase(), 0.0);
    EXPECT_EQ(model.GetFrqShift(), shiftBefore);
    const auto codes = events.Changes();
    EXPECT_TRUE(Contains(codes, CTarvik::ChangePhase));
    EXPECT_TRUE(Contains(codes, CTarvik::ChangeAmplitude));
    EXPECT_FALSE(Contains(codes, CTarvik::ChangeFrqShift));
    EXPECT_FALSE(Contains(codes, CTarvik::ChangeFrqShift2));
    // Amplitude first, then phase, within one check.
    const auto amplitude = std::find(codes.begin(), codes.end(), CTarvik::ChangeAmplitude);
    const auto phase = std::find(codes.begin(), codes.end(), CTarvik::ChangePhase);
    EXPECT_LT(amplitude, phase);
}

TEST_F(ModelStatus, LockAndAmplitudeWindowChangesAreAnnounced)
{
    OpenAndSettle();  // resonance far away: unlocked, amplitude too low
    EXPECT_EQ(model.GetLocked(), 0);
    EXPECT_EQ(model.GetAmplitudeStatus(), -1);

    box.Resonator().SetResonance(100000.0);
    clock.Advance(300);
    EXPECT_EQ(model.GetLocked(), 1);
    EXPECT_EQ(model.GetAmplitudeStatus(), 0);
    EXPECT_EQ(events.Count(CTarvik::ChangeLocked), 1);
    EXPECT_EQ(events.Count(CTarvik::ChangeAmplitudeStatus), 1);
    const auto codes = events.Changes();
    EXPECT_LT(std::find(codes.begin(), codes.end(), CTarvik::ChangeLocked),
              std::find(codes.begin(), codes.end(), CTarvik::ChangeAmplitudeStatus));

    clock.Advance(300);
    EXPECT_EQ(events.Count(CTarvik::ChangeLocked), 1) << "no change, no event";
}

TEST_F(ModelStatus, UnplugAndReplugReapplyEverySetting)
{
    box.Resonator().SetResonance(100000.0);
    OpenAndSettle();
    model.SetCenterFrq(100020.0);
    model.SetPhaseShift(1.0);
    model.SetLockRange(2);
    model.SetInputAutoGain(0);
    model.SetInputGain(3);
    model.SetOutputGain(2);
    model.SetOutputLP(1);
    model.SetOutputPol(0);
    clock.Advance(300);
    const std::int32_t locked = model.GetLocked();
    const std::int32_t window = model.GetAmplitudeStatus();
    std::vector<std::uint32_t> registers;
    for (int a = 1; a <= 10; ++a)
        registers.push_back(box.RegisterValue(a));

    box.Unplug();
    events.Clear();
    clock.Advance(300);
    EXPECT_FALSE(model.IsBoxDetected());
    EXPECT_EQ(events.Count(CTarvik::ChangeDetected), 1);
    EXPECT_EQ(events.Count(CTarvik::ChangeOpMode), 1) << "settings re-applied into the void";
    EXPECT_EQ(model.GetLocked(), locked) << "readings keep their last values";
    EXPECT_EQ(model.GetAmplitudeStatus(), window);
    EXPECT_EQ(model.GetLinkState(), 0);

    box.Replug();
    events.Clear();
    wire.Clear();
    clock.Advance(300);
    EXPECT_TRUE(model.IsBoxDetected());
    EXPECT_EQ(events.Count(CTarvik::ChangeDetected), 1);
    EXPECT_EQ(events.Changes().back(), CTarvik::ChangeDetected);
    for (int a = 1; a <= 10; ++a) {
        SCOPED_TRACE(a);
        if (a != 2) {  // the loop-back bit is the detection's own
            EXPECT_EQ(box.RegisterValue(a), registers[a - 1]);
        }
    }
    // Registers first, then the settings in their order.
    const auto writes = wire.RegisterWrites();
    const auto init = std::find(writes.begin(), writes.end(), RegisterRecorder::Access{8, 0x800000});
    ASSERT_NE(init, writes.end());
    EXPECT_EQ((init + 3)->address, 1) << "ApplySettings starts with the mode";
}

struct AutoGainCase {
    const char* name;
    double driveAmplitude;  // volts at the input
    bool linesLow;          // both window lines forced to 0
    unsigned startGain;
    std::vector<int> gainEvery500ms;
};

TEST(ModelAutoGain, WalksOneStepPer500msAndStopsAtTheEnds)
{
    const std::vector<AutoGainCase> cases = {
        {"TooHighWalksDownToZero", 100.0, false, 4, {3, 2, 1, 0, 0, 0}},
        {"TooLowWalksUpToFour", 1e-6, false, 0, {1, 2, 3, 4, 4, 4}},
        {"BothLinesLowCountAsTooHigh", 1e-6, true, 2, {1, 0, 0}},
    };
    for (const AutoGainCase& c : cases) {
        SCOPED_TRACE(c.name);
        ModelRig rig;
        rig.box.Resonator().SetResonance(100000.0);
        rig.box.Resonator().SetDriveAmplitude(c.driveAmplitude);
        rig.wire.SetWindowLinesLow(c.linesLow);
        rig.model.SetInputGain(c.startGain);
        ASSERT_TRUE(rig.model.OpenPort("1"));
        ASSERT_TRUE(rig.timers.IsArmed(CTarvik::TimerAutoGain));
        EXPECT_EQ(rig.timers.PeriodOf(CTarvik::TimerAutoGain), 500u);
        for (int expected : c.gainEvery500ms) {
            rig.clock.Advance(499);
            const int before = rig.model.GetInputGain();
            rig.clock.Advance(1);
            EXPECT_EQ(rig.model.GetInputGain(), expected);
            EXPECT_LE(std::abs(rig.model.GetInputGain() - before), 1);
            EXPECT_EQ(rig.box.InputGainIndex(), expected);
        }
    }
}

TEST_F(ModelStatus, AutoGainCodeAndSwitchingOff)
{
    box.Resonator().SetResonance(100000.0);
    box.Resonator().SetDriveAmplitude(100.0);
    model.SetInputGain(4);
    OpenAndSettle();
    clock.Advance(200);  // 500 ms after the open
    EXPECT_EQ(model.GetInputGain(), 3);
    EXPECT_EQ(events.Count(CTarvik::ChangeInputGain), 1);

    model.SetInputAutoGain(0);
    EXPECT_FALSE(timers.IsArmed(CTarvik::TimerAutoGain));
    clock.Advance(2000);
    EXPECT_EQ(model.GetInputGain(), 3);

    model.SetInputAutoGain(2);  // only 1 switches it on
    EXPECT_FALSE(timers.IsArmed(CTarvik::TimerAutoGain));
}

TEST_F(ModelStatus, AutoGainWaitsForTheBox)
{
    box.Resonator().SetResonance(100000.0);
    box.Resonator().SetDriveAmplitude(100.0);
    model.SetInputGain(4);
    model.SetInputAutoGain(0);
    OpenAndSettle();
    ASSERT_EQ(model.GetAmplitudeStatus(), 1);
    box.Unplug();
    clock.Advance(300);
    ASSERT_FALSE(model.IsBoxDetected());

    model.SetInputAutoGain(1);
    clock.Advance(500);
    EXPECT_EQ(model.GetInputGain(), 4) << "the last status says too high, but the box is gone";
    model.ClosePort();
    model.OnTimer(CTarvik::TimerAutoGain);
    EXPECT_EQ(model.GetInputGain(), 4);
}

}  // namespace
