#include "ModelFixture.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using ModelPersistence = ModelFixture;

const std::string Config = "Instrument Configuration\\Bench";

// Settings unlike the defaults in every field, all accepted by the setters.
void SetEverything(CTarvik& m)
{
    m.SetOpMode(2);
    m.SetCenterFrq(123456.0);
    m.SetOffsetFrq(-250.0);
    m.SetPhaseShift(0.75);
    m.SetLockRange(3);
    m.SetInputGain(2);
    m.SetInputAutoGain(0);
    m.SetOutputGain(0);
    m.SetOutputPol(0);
    m.SetOutputLP(1);
    m.SetAutoTipGuard(0);
    m.SetTipGuardPol(0);
    m.SetTipGuardManual(1);
    m.SetSearchEndFrq(400000.0);
    m.SetSearchStartFrq(20000.0);
    m.SetSearchStepFrq(500.0);
    m.SetSearchStepTime(80);
    m.SetCheckRate(450);
    m.SetShowSearch(0);
    m.SetDisplayReminder(0);
    m.SetPhaseCalibration(4.25);
    m.SetAmplitudeCalibration(6.5);
    m.SetRefFrq(24000100.0);
}

void ExpectSameSettings(const InstrumentSettings& a, const InstrumentSettings& b)
{
    // Doubles pass through "%.12e": 13 significant digits.
    auto near = [](double x, double y) { return std::fabs(x - y) <= 1e-12 * std::fabs(y) + 1e-300; };
    EXPECT_EQ(a.OpMode, b.OpMode);
    EXPECT_PRED2(near, a.CenterFrq, b.CenterFrq);
    EXPECT_PRED2(near, a.OffsetFrq, b.OffsetFrq);
    EXPECT_NEAR(a.PhaseShift, b.PhaseShift, 1e-12);
    EXPECT_EQ(a.LockRange, b.LockRange);
    EXPECT_EQ(a.InputGain, b.InputGain);
    EXPECT_EQ(a.InputAutoGain, b.InputAutoGain);
    EXPECT_EQ(a.OutputGain, b.OutputGain);
    EXPECT_EQ(a.OutputPol, b.OutputPol);
    EXPECT_EQ(a.OutputLP, b.OutputLP);
    EXPECT_EQ(a.AutoTipGuard, b.AutoTipGuard);
    EXPECT_EQ(a.TipGuardPol, b.TipGuardPol);
    EXPECT_EQ(a.TipGuardManual, b.TipGuardManual);
    EXPECT_PRED2(near, a.SearchStartFrq, b.SearchStartFrq);
    EXPECT_PRED2(near, a.SearchEndFrq, b.SearchEndFrq);
    EXPECT_PRED2(near, a.SearchStepFrq, b.SearchStepFrq);
    EXPECT_EQ(a.SearchStepTime, b.SearchStepTime);
}

TEST_F(ModelPersistence, LoadWithoutCalibrationKeepsDefaults)
{
    EXPECT_FALSE(model.LoadSettings(CTarvik::LastConfigName));
    EXPECT_EQ(model.GetCalibration(), CalibrationData{});
    InstrumentSettings defaults;
    defaults.CenterFrq = Quantised(defaults.CenterFrq);  // re-applied through the link
    EXPECT_EQ(model.GetSettings(), defaults);
    EXPECT_EQ(model.GetComPort(), "1");
    EXPECT_EQ(model.GetCheckRate(), 300);
    EXPECT_TRUE(store.IsEmpty()) << "a load writes nothing";
    EXPECT_EQ(events.Count(CTarvik::ChangeOpMode), 1) << "the load ends with ApplySettings";
}

TEST_F(ModelPersistence, SaveLoadRoundTripOfEverySetting)
{
    SetEverything(model);
    const InstrumentSettings saved = model.GetSettings();
    ASSERT_EQ(saved.SearchStepFrq, 500.0);
    ASSERT_TRUE(model.SaveSettings("Bench"));

    // A second model on the same stores, as at the next program start.
    CManualTimerService freshTimers{clock};
    CManualPeriodicEvent freshEvent{clock};
    CSimulatedBox freshBox(QuietBox(), &clock);
    CTarvik fresh(freshBox, delay, freshTimers, freshEvent);
    fresh.SetSettingsStore(TempStore::MakeSettingsStore());
    EXPECT_TRUE(fresh.LoadSettings("Bench"));
    ExpectSameSettings(fresh.GetSettings(), saved);
    EXPECT_EQ(fresh.GetRefFrq(), 24000100.0);
    EXPECT_EQ(fresh.GetPhaseCalibration(), 4.25);
    EXPECT_EQ(fresh.GetAmplitudeCalibration(), 6.5);
    EXPECT_EQ(fresh.GetCheckRate(), 450);
    EXPECT_EQ(fresh.GetShowSearch(), 0);
    EXPECT_EQ(fresh.GetDisplayReminder(), 0);
}

TEST_F(ModelPersistence, SavedValuesUseTheirSectionsScopesAndFormats)
{
    SetEverything(model);
    model.OpenPort("2");
    ASSERT_TRUE(model.SaveSettings("Bench"));

    struct Where {
        const char* section;
        const char* name;
        bool machine;
        const char* text;  // nullptr: not checked
    };
    const std::vector<Where> values = {
        {"Calibration", "RefFrq", true, "2.400010000000e+07"},
        {"Calibration", "PhaseCalibration", true, "4.250000000000e+00"},
        {"Calibration", "AmplitudeCalibration", true, "6.500000000000e+00"},
        {"Communication", "ComPort", true, "2"},
        {"Communication", "CheckRate", true, "450"},
        {"User Interface", "ShowSearch", false, "0"},
        {"User Interface", "DisplayReminder", false, "0"},
        {"Instrument Configuration\\Bench", "OpMode", false, "2"},
        {"Instrument Configuration\\Bench", "PhaseShift", false, nullptr},
        {"Instrument Configuration\\Bench", "SearchStepFrq", false, "5.000000000000e+02"},
        {"Instrument Configuration\\Bench", "SearchStepTime", false, "80"},
        {"Instrument Configuration\\Bench", "TipGuardManual", false, "1"},
    };
    CRegistry reg;
    for (const Where& w : values) {
        SCOPED_TRACE(std::string(w.section) + "/" + w.name);
        EXPECT_EQ(reg.MachineValueExists(w.section, w.name), w.machine);
        EXPECT_EQ(reg.ValueExists(w.section, w.name), !w.machine);
        if (w.text) {
            EXPECT_EQ(reg.GetString(w.section, w.name, "?"), w.text);
        }
    }
    EXPECT_FALSE(reg.ValueExists("Calibration", "HardwareType"));
    EXPECT_FALSE(reg.MachineValueExists("Calibration", "HardwareType"));
}

TEST_F(ModelPersistence, ReadOnlyMachineScopeStillSavesTheCallersConfiguration)
{
    SetEverything(model);
    store.MakeMachineScopeReadOnly();
    model.SetSettingsStore(TempStore::MakeSettingsStore());
    const CTarvik::SaveReport report = model.SaveConfiguration("Bench");
    // The caller's configuration was saved; the machine-wide part is reported.
    EXPECT_TRUE(report.saved);
    EXPECT_FALSE(report.machineSaved);
    EXPECT_NE(report.message.find("Machine-wide settings not saved"), std::string::npos) << report.message;
    // ... and how they are kept.
    EXPECT_NE(report.message.find("tarvik-plus -Install"), std::string::npos) << report.message;
    EXPECT_NE(TempStore::MakeSettingsStore()->WriteProblem(CSettingsStore::Scope::Machine), "");
    EXPECT_EQ(TempStore::MakeSettingsStore()->WriteProblem(CSettingsStore::Scope::User), "");
    EXPECT_EQ(model.GetLastStoreMessage(), report.message);
    EXPECT_TRUE(model.SaveSettings("Bench"));
    CRegistry reg;
    EXPECT_EQ(reg.GetInt(Config, "OpMode", -1), 2);
    EXPECT_EQ(reg.GetInt("User Interface", "ShowSearch", -1), 0);
}

TEST(ModelPersistenceNames, RefusedConfigurationNameTouchesNothing)
{
    const std::vector<std::string> names = {"a\nb", "x]y", "trailing ", "\r", std::string("nul\0x", 5)};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ModelRig rig;
        rig.model.SetOpMode(1);
        // Something loadable under the name's neighbours, to see it is not read.
        CRegistry().SetMachineString("Calibration", "RefFrq", "1.200000000000e+07");
        rig.events.Clear();
        const InstrumentSettings before = rig.model.GetSettings();

        EXPECT_FALSE(rig.model.LoadSettings(name));
        EXPECT_EQ(rig.model.GetSettings(), before);
        EXPECT_EQ(rig.model.GetRefFrq(), 24000000.0);
        EXPECT_TRUE(rig.events.Entries().empty());

        EXPECT_FALSE(rig.model.SaveSettings(name));
        CRegistry reg;
        EXPECT_FALSE(reg.ValueExists("User Interface", "ShowSearch"));
        EXPECT_FALSE(reg.MachineValueExists("Communication", "ComPort"));
    }
}

TEST_F(ModelPersistence, StoredCalibrationTakesEffectAtTheNextOpen)
{
    CRegistry reg;
    reg.SetMachineDouble("Calibration", "RefFrq", 12000000.0);
    reg.SetMachineInt("Calibration", "HardwareType", 2);
    reg.SetMachineString("Communication", "ComPort", "3");
    OpenAndSettle();

    EXPECT_TRUE(model.LoadSettings(CTarvik::LastConfigName));
    EXPECT_EQ(model.GetRefFrq(), 12000000.0);
    EXPECT_EQ(model.GetHardwareType(), 2) << "read with machine fallback";
    EXPECT_EQ(model.GetComPort(), "3");
    EXPECT_TRUE(model.IsPortOpen()) << "the port is not reopened by a load";
    EXPECT_EQ(model.LockRangeWidth(0), 366.2109375);

    model.OpenPort("1");
    EXPECT_EQ(model.LockRangeWidth(0), 366.2109375 / 2);
    EXPECT_EQ(box.RegisterValue(4), Word(model.GetCenterFrq(), 12000000.0));
}

TEST_F(ModelPersistence, LoadRepairsASearchRangeNoSetterWouldAllow)
{
    CRegistry reg;
    reg.SetDouble(Config, "SearchStartFrq", 500000.0);
    reg.SetDouble(Config, "SearchEndFrq", 400000.0);
    reg.SetDouble(Config, "SearchStepFrq", 0.0);
    reg.SetInt(Config, "SearchStepTime", 0);
    model.LoadSettings("Bench");
    const InstrumentSettings s = model.GetSettings();
    EXPECT_LT(s.SearchStartFrq, s.SearchEndFrq);
    EXPECT_GE(s.SearchStepFrq, 0.01);
    EXPECT_LE(std::floor((s.SearchEndFrq - s.SearchStartFrq) / s.SearchStepFrq) + 1, 1023.0);
    EXPECT_EQ(s.SearchStepTime, 10);

    // A sound stored range passes unchanged.
    reg.SetDouble(Config, "SearchStartFrq", 20000.0);
    reg.SetDouble(Config, "SearchEndFrq", 30000.0);
    reg.SetDouble(Config, "SearchStepFrq", 50.0);
    reg.SetInt(Config, "SearchStepTime", 70);
    model.LoadSettings("Bench");
    EXPECT_EQ(model.GetSearchStartFrq(), 20000.0);
    EXPECT_EQ(model.GetSearchEndFrq(), 30000.0);
    EXPECT_EQ(model.GetSearchStepFrq(), 50.0);
    EXPECT_EQ(model.GetSearchStepTime(), 70);
}

}  // namespace
