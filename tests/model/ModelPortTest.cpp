#include "ModelFixture.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using ModelPort = ModelFixture;
using Access = RegisterRecorder::Access;

std::vector<int> Addresses(const std::vector<Access>& accesses)
{
    std::vector<int> out;
    for (const Access& a : accesses)
        out.push_back(a.address);
    return out;
}

TEST_F(ModelPort, OpenWithBoxAppliesSettingsAndStartsStatusCheck)
{
    EXPECT_TRUE(model.OpenPort("1"));
    EXPECT_TRUE(model.IsPortOpen());
    EXPECT_TRUE(model.IsBoxDetected());
    EXPECT_EQ(model.GetLinkState(), 1);
    EXPECT_TRUE(timers.IsArmed(CTarvik::TimerStatus));
    EXPECT_EQ(timers.PeriodOf(CTarvik::TimerStatus), 300u);
    EXPECT_EQ(box.RegisterValue(8), 0x800000u) << "registers initialised";
    EXPECT_EQ(box.RegisterValue(4), Word(100000.0));
    EXPECT_EQ(events.Count(CTarvik::ChangeOpMode), 1) << "settings applied";
}

TEST_F(ModelPort, OpenMissingSecondPortLeavesBoxUndetected)
{
    EXPECT_TRUE(model.OpenPort("2"));
    EXPECT_EQ(model.GetComPort(), "2");
    EXPECT_FALSE(model.IsBoxDetected());
    EXPECT_TRUE(wire.RegisterWrites().empty()) << "settings not applied";
    EXPECT_TRUE(events.Entries().empty());
    EXPECT_TRUE(timers.IsArmed(CTarvik::TimerStatus));

    clock.Advance(300);
    EXPECT_EQ(events.Changes(), std::vector<std::int32_t>{CTarvik::ChangeDetected});
    clock.Advance(3000);
    EXPECT_EQ(events.Changes(), std::vector<std::int32_t>{CTarvik::ChangeDetected});
}

TEST_F(ModelPort, PortTextsOutsideTheLinkRange)
{
    struct Case {
        const char* text;
        bool opens;
        const char* comPortAfter;
    };
    const std::vector<Case> cases = {
        {"4", false, "1"},                               // not taken: the old text stays
        {"99999999999", false, "1"}, {"0", false, "0"},  // taken, but the link refuses it
        {"abc", false, "abc"},       {"-3", false, "-3"},
        {"3x", false, "3x"},  // not a whole number: no port
        {"2,0", false, "2,0"},       {" 3 ", true, " 3 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ModelRig rig;
        ASSERT_TRUE(rig.model.OpenPort("1"));
        EXPECT_EQ(rig.model.OpenPort(c.text), c.opens);
        EXPECT_EQ(rig.model.IsPortOpen(), c.opens);
        EXPECT_EQ(rig.model.GetComPort(), c.comPortAfter);
        EXPECT_FALSE(rig.model.IsBoxDetected()) << "the box hangs on LPT1 only";
        EXPECT_TRUE(rig.timers.IsArmed(CTarvik::TimerStatus)) << "timer 1 runs either way";
    }
}

TEST_F(ModelPort, CloseStopsStatusCheckAndClearsState)
{
    OpenAndSettle();
    EXPECT_EQ(model.ClosePort(), 1);
    EXPECT_FALSE(model.IsPortOpen());
    EXPECT_FALSE(model.IsBoxDetected());
    EXPECT_FALSE(timers.IsArmed(CTarvik::TimerStatus));
    EXPECT_EQ(model.SetInputGain(1), 0);
}

// The status check sees only changes between its runs: what OpenPort and
// ClosePort do to the connection they announce themselves (code 29), once
// the first check is past.
TEST(ModelConnection, OpenAndCloseAnnounceWhatTheyChange)
{
    struct Case {
        const char* name;
        std::function<void(CTarvik&)> act;
        int announced;  // code 29 events
        bool openAfter;
        bool detectedAfter;
    };
    const std::vector<Case> cases = {
        {"close", [](CTarvik& m) { m.ClosePort(); }, 1, false, false},
        {"close twice",
         [](CTarvik& m) {
             m.ClosePort();
             m.ClosePort();
         },
         1, false, false},
        {"reopen the same port", [](CTarvik& m) { m.OpenPort("1"); }, 0, true, true},
        {"open a port without the box", [](CTarvik& m) { m.OpenPort("2"); }, 1, true, false},
        {"open a port the link refuses", [](CTarvik& m) { m.OpenPort("0"); }, 1, false, false},
        {"calibration change reopens", [](CTarvik& m) { m.SetRefFrq(12000000.0); }, 0, true, true},
        {"close, then open again",
         [](CTarvik& m) {
             m.ClosePort();
             m.OpenPort("1");
         },
         2, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelRig rig;
        rig.OpenAndSettle();
        c.act(rig.model);
        EXPECT_EQ(rig.events.Count(CTarvik::ChangeDetected), c.announced);
        EXPECT_EQ(rig.model.IsPortOpen(), c.openAfter);
        EXPECT_EQ(rig.model.IsBoxDetected(), c.detectedAfter);
    }
}

TEST_F(ModelPort, ClosingAClosedPortAnnouncesNothing)
{
    EXPECT_EQ(model.ClosePort(), 1);
    EXPECT_TRUE(events.Entries().empty());
}

TEST_F(ModelPort, ApplySettingsOrderOnTheWire)
{
    model.SetOpMode(1);
    model.SetCenterFrq(120000.0);
    model.SetOffsetFrq(500.0);
    model.SetPhaseShift(1.0);
    model.SetLockRange(2);
    model.SetInputGain(3);
    model.SetOutputGain(3);
    model.SetOutputLP(2);
    model.SetOutputPol(0);
    model.SetAutoTipGuard(1);
    model.SetTipGuardPol(0);
    OpenAndSettle();

    EXPECT_EQ(model.ApplySettings(), 1);
    const std::vector<Access> writes = wire.RegisterWrites();
    // OpMode (tip guard, loop), CenterFrq, OffsetFrq, PhaseShift, LockRange,
    // InputGain, OutputGain, OutputLP, OutputPol, AutoTipGuard, TipGuardPol.
    ASSERT_EQ(Addresses(writes), (std::vector<int>{1, 1, 4, 4, 7, 1, 3, 1, 1, 1, 1, 1}));
    const std::uint32_t word = Word(model.GetCenterFrq() + model.GetOffsetFrq());
    EXPECT_EQ(writes[2].value, word);
    EXPECT_EQ(writes[3].value, word);
    EXPECT_EQ(writes[6].value, 0x7u);
    // Each control word carries the field just written.
    EXPECT_EQ((writes[5].value >> 1) & 3, 2u);   // lock range
    EXPECT_EQ((writes[7].value >> 4) & 3, 3u);   // output gain
    EXPECT_EQ((writes[8].value >> 10) & 1, 1u);  // output filter 2
    EXPECT_EQ((writes[9].value >> 6) & 1, 1u);   // polarity 0
    EXPECT_EQ((writes[10].value >> 9) & 1, 1u);  // tip guard active
    EXPECT_EQ((writes[11].value >> 8) & 1, 0u);  // tip guard polarity 0

    EXPECT_EQ(events.Changes(), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 7, 6, 8, 9, 10, 11, 12}));
}

struct CalibrationCase {
    const char* name;
    std::function<int(CTarvik&, double)> set;
    double current;
    double other;
    std::int32_t code;
};

TEST(ModelCalibration, EqualIgnoredClosedAnnouncedOpenReopened)
{
    const std::vector<CalibrationCase> cases = {
        {"RefFrq", [](CTarvik& m, double v) { return m.SetRefFrq(v); }, 24000000.0, 12000000.0,
         CTarvik::ChangeRefFrq},
        {"PhaseCalibration", [](CTarvik& m, double v) { return m.SetPhaseCalibration(v); }, 4.5, 3.0,
         CTarvik::ChangePhaseCalibration},
        {"AmplitudeCalibration", [](CTarvik& m, double v) { return m.SetAmplitudeCalibration(v); }, 7.07, 5.0,
         CTarvik::ChangeAmplitudeCalibration},
    };
    for (const CalibrationCase& c : cases) {
        SCOPED_TRACE(c.name);
        ModelRig rig;
        EXPECT_EQ(c.set(rig.model, c.current), 1);
        EXPECT_TRUE(rig.events.Entries().empty());

        EXPECT_EQ(c.set(rig.model, c.other), 1);
        EXPECT_EQ(rig.events.Changes(), std::vector<std::int32_t>{c.code});

        rig.OpenAndSettle();
        EXPECT_EQ(c.set(rig.model, c.current), 1) << "reopened, box found";
        EXPECT_EQ(rig.events.Count(c.code), 0);
        EXPECT_TRUE(rig.model.IsPortOpen());
        const auto writes = rig.wire.RegisterWrites();
        EXPECT_NE(std::find(writes.begin(), writes.end(), Access{8, 0x800000}), writes.end())
            << "every register rewritten";
    }
}

TEST_F(ModelPort, ReopenUsesTheNewReferenceFrequency)
{
    OpenAndSettle();
    model.SetRefFrq(12000000.0);
    EXPECT_EQ(box.RegisterValue(4), Word(model.GetCenterFrq(), 12000000.0));
}

TEST_F(ModelPort, HardwareTypeIsStoredAtOnceAndReopensThePort)
{
    EXPECT_EQ(model.SetHardwareType(1), 1);
    EXPECT_FALSE(model.IsPortOpen());

    model.SetHardwareType(2);
    EXPECT_EQ(CRegistry().GetInt("Calibration", "HardwareType", 0), 2);
    EXPECT_FALSE(CRegistry().MachineValueExists("Calibration", "HardwareType"));
    EXPECT_TRUE(model.IsPortOpen());
    EXPECT_EQ(model.GetMinFrequency(), 817.0);
    EXPECT_EQ(model.OutputFilterBandwidth(0), 200.0);
}

TEST_F(ModelPort, CheckRateRestartsTimerOrIsAnnounced)
{
    EXPECT_EQ(model.SetCheckRate(300), 1);
    EXPECT_TRUE(events.Entries().empty());

    EXPECT_EQ(model.SetCheckRate(250), 1);
    EXPECT_EQ(events.Changes(), std::vector<std::int32_t>{CTarvik::ChangeCheckRate});
    EXPECT_FALSE(timers.IsArmed(CTarvik::TimerStatus));

    OpenAndSettle();
    EXPECT_EQ(timers.PeriodOf(CTarvik::TimerStatus), 250u);
    EXPECT_EQ(model.SetCheckRate(1000), 1);
    EXPECT_EQ(timers.PeriodOf(CTarvik::TimerStatus), 1000u);
    EXPECT_EQ(events.Count(CTarvik::ChangeCheckRate), 0);
}

TEST_F(ModelPort, CheckRateDuringASweepWaitsForItsEnd)
{
    OpenAndSettle();
    ASSERT_EQ(model.StartFreqSweep(), 1);
    ASSERT_FALSE(timers.IsArmed(CTarvik::TimerStatus));
    EXPECT_EQ(model.SetCheckRate(700), 1);
    EXPECT_EQ(model.GetCheckRate(), 700);
    EXPECT_FALSE(timers.IsArmed(CTarvik::TimerStatus)) << "no status check beside the sweep";
    model.AbortFreqSweep();
    EXPECT_EQ(timers.PeriodOf(CTarvik::TimerStatus), 700u);
}

TEST(ModelLifetime, DestructionClosesThePortAndSaysGoodbye)
{
    TempStore store;
    CManualClock clock;
    CManualTimerService timers{clock};
    CManualPeriodicEvent sweepEvent{clock};
    CSimulatedBox box(ModelRig::QuietBox(), &clock);
    CSteadyDelay delay;
    EventLog log;
    auto model = std::make_unique<CTarvik>(box, delay, timers, sweepEvent);
    ASSERT_TRUE(model->OpenPort("1"));
    model->SetInputAutoGain(1);
    log.Attach(*model);
    ASSERT_TRUE(timers.IsArmed(CTarvik::TimerStatus));
    ASSERT_TRUE(timers.IsArmed(CTarvik::TimerAutoGain));

    model.reset();
    EXPECT_FALSE(timers.IsArmed(CTarvik::TimerStatus));
    EXPECT_FALSE(timers.IsArmed(CTarvik::TimerAutoGain));
    EXPECT_EQ(log.Entries(), (std::vector<EventLog::Entry>{{CTarvik::EventDestroyed, 0}}));
    clock.Advance(2000);  // no tick reaches the dead model
}

}  // namespace
