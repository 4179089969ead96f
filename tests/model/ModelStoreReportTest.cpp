// What the model tells about stored data it could not use, and what its
// saves leave alone.
#include "CRegistry.h"
#include "CSettingsStore.h"
#include "DecimalCommaLocale.h"
#include "InstrumentLimits.h"
#include "ModelFixture.h"
#include "TempFolder.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using ModelStoreReport = ModelFixture;
using Config = CTarvik::LoadReport::Config;

const std::string Section = "Instrument Configuration\\Bench";

// The machine store as an installation writes it, by hand.
const std::string InstalledMachineStore = "; installed\n"
                                          "[Calibration]\n"
                                          "RefFrq=2.400000000000e+007\n"
                                          "PhaseCalibration=4.500000000000e+00\n"
                                          "AmplitudeCalibration=7.070000000000e+00\n"
                                          "HardwareType=1\n"
                                          "[Communication]\n"
                                          "ComPort=1\n"
                                          "CheckRate=300\n";

// Both paths lie below the folders TempStore points XDG_CONFIG_DIRS ("machine") and
// XDG_CONFIG_HOME ("user") at, so a store made from the environment reads and writes exactly these
// files.
std::string MachineStorePath(const TempStore& store)
{
    return (store.Root() / "machine/Zelvorix/Tarvik plus.ini").string();
}
std::string UserStorePath(const TempStore& store)
{
    return (store.Root() / "user/Zelvorix/Tarvik plus.ini").string();
}
// The parent folders are created first so the write also works below a root where the vendor
// folder does not exist yet.
void WriteStore(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteFile(path, text);
}

TEST_F(ModelStoreReport, LoadTellsWhatItCouldNotRead)
{
    // Each case pairs a user store text with the report expected from it; an empty userStore
    // writes no user file at all, which gives the "never saved" case.
    struct Case {
        const char* name;
        std::string userStore;  // empty: none
        Config config;
        std::vector<std::string> missing;
        const char* messagePart;
    };
    // full holds every key of the Bench section, so loading it gives Loaded, no missing keys and
    // an empty message.
    std::string full = "[Instrument Configuration\\Bench]\n";
    for (const char* key : {"OpMode=1", "CenterFrq=1.0e+05", "OffsetFrq=0", "PhaseShift=0", "LockRange=1",
                            "InputGain=1", "InputAutoGain=0", "OutputGain=1", "OutputPol=0", "OutputLP=0",
                            "AutoTipGuard=0", "TipGuardPol=0", "TipGuardManual=0", "SearchStartFrq=2.0e+04",
                            "SearchEndFrq=3.0e+04", "SearchStepFrq=5.0e+01", "SearchStepTime=50"})
        full += std::string(key) + "\n";
    // torn breaks three keys in three ways: OffsetFrq is removed, CenterFrq gets a decimal comma
    // and LockRange gets a value the model does not take (300). missingKeys lists them in the
    // order of the key list above, not by kind of fault.
    std::string torn = full;
    // The counts are exact lengths: "OffsetFrq=0\n" is 12 with its line end, so no empty line is
    // left; "CenterFrq=1.0e+05" is 17 and "LockRange=1" is 11.
    torn.replace(torn.find("OffsetFrq=0\n"), 12, "");
    torn.replace(torn.find("CenterFrq=1.0e+05"), 17, "CenterFrq=1,0e+05");
    torn.replace(torn.find("LockRange=1"), 11, "LockRange=300");
    // The binary case appends a NUL and a 0x01 byte; the two-argument string constructor is needed
    // because a plain literal would stop at the NUL and append nothing.
    const Case cases[] = {
        {"loaded", full, Config::Loaded, {}, ""},
        {"never saved", "", Config::NeverSaved, {}, "was never saved"},
        {"torn",
         torn,
         Config::Incomplete,
         {"CenterFrq", "OffsetFrq", "LockRange"},
         "lacks readable values for"},
        {"binary store", full + std::string("\0\1", 2), Config::Unreadable, {}, "binary"},
    };
    // Each case gets its own TempStore and installed machine store, so no file left by an earlier
    // case can change the report, and calibrationFound holds in every case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempStore fresh;
        WriteStore(MachineStorePath(fresh), InstalledMachineStore);
        if (!c.userStore.empty())
            WriteStore(UserStorePath(fresh), c.userStore);
        // The snapshot is taken as read back from disk, so the final check proves that even a torn
        // or binary file is not rewritten by a load.
        const std::string before = c.userStore.empty() ? "" : ReadFile(UserStorePath(fresh));
        // A new settings store per case, because MakeSettingsStore takes its folders from the
        // environment as it is now, and fresh has just repointed it.
        model.SetSettingsStore(TempStore::MakeSettingsStore());
        const CTarvik::LoadReport report = model.LoadConfiguration("Bench");
        EXPECT_TRUE(report.calibrationFound) << "the result stays: a calibration exists";
        EXPECT_EQ(report.config, c.config);
        EXPECT_EQ(report.missingKeys, c.missing);
        // For the "loaded" case messagePart is empty, and find of "" returns 0 on any string, so
        // this check passes trivially there; the next line requires the message to be empty
        // exactly when the config is Loaded.
        EXPECT_NE(report.message.find(c.messagePart), std::string::npos) << report.message;
        EXPECT_EQ(report.message.empty(), c.config == Config::Loaded) << report.message;
        EXPECT_EQ(model.GetLastStoreMessage(), report.message);
        if (!c.userStore.empty()) {
            EXPECT_EQ(ReadFile(UserStorePath(fresh)), before) << "a load writes nothing";
        }
    }
}

TEST_F(ModelStoreReport, StoredValuesTheInputRulesRefuseKeepTheCurrentOnes)
{
    // RefFrq near the largest double, a negative PhaseCalibration, HardwareType 3 and CheckRate 0
    // are each refused; AmplitudeCalibration 7.07 is usable and is not looked for in the message.
    WriteStore(MachineStorePath(store), "[Calibration]\nRefFrq=1.000000000000e+308\nPhaseCalibration=-4.5\n"
                                        "AmplitudeCalibration=7.07\nHardwareType=3\n"
                                        "[Communication]\nCheckRate=0\n");
    const CTarvik::LoadReport report = model.LoadConfiguration("Bench");
    // No installed store was written in this test, so the expected values are those the model held
    // before the load; each refused key must appear as Section\Key in the message.
    EXPECT_EQ(model.GetRefFrq(), 24000000.0);
    EXPECT_EQ(model.GetPhaseCalibration(), 4.5);
    EXPECT_EQ(model.GetAmplitudeCalibration(), 7.07);
    EXPECT_EQ(model.GetHardwareType(), 1);
    EXPECT_EQ(model.GetCheckRate(), 300);
    for (const char* part : {"Calibration\\RefFrq", "Calibration\\PhaseCalibration",
                             "Calibration\\HardwareType", "Communication\\CheckRate"})
        EXPECT_NE(report.message.find(part), std::string::npos) << part << ": " << report.message;
}

TEST_F(ModelStoreReport, LoadIsRefusedWhileBusyAndForUnacceptableNames)
{
    WriteStore(MachineStorePath(store), InstalledMachineStore);
    // Saving Bench first gives the load a real configuration, so a Busy result can only come from
    // the running sweep.
    ASSERT_TRUE(model.SaveSettings("Bench"));
    model.SetOpMode(1);
    OpenAndSettle();
    ASSERT_EQ(model.StartFreqSweep(), 1);
    ASSERT_TRUE(model.IsBusy());
    // The snapshot lets the test prove that the refused load changed no setting.
    const InstrumentSettings before = model.GetSettings();
    CTarvik::LoadReport report = model.LoadConfiguration("Bench");
    EXPECT_EQ(report.config, Config::Busy);
    EXPECT_FALSE(model.LoadSettings("Bench"));
    EXPECT_NE(report.message.find("busy"), std::string::npos);
    EXPECT_EQ(model.GetSettings(), before);
    // The sweep is stopped before the name checks, so they are refused for the name alone and not
    // for being busy.
    model.AbortFreqSweep();

    // One character over the limit is the shortest name that must be refused; the load and the
    // save both check it, and the save leaves its reason in GetLastStoreMessage.
    const std::string longName(InstrumentLimits::MaxConfigNameLength + 1, 'x');
    report = model.LoadConfiguration(longName);
    EXPECT_EQ(report.config, Config::Refused);
    EXPECT_FALSE(model.SaveSettings(longName));
    EXPECT_NE(model.GetLastStoreMessage().find("longer than"), std::string::npos);
}

// An ordinary save leaves the installed machine store as it is, byte for
// byte, also under a decimal-comma locale.
TEST_F(ModelStoreReport, SaveRewritesNoUnchangedMachineValue)
{
    WriteStore(MachineStorePath(store), InstalledMachineStore);
    // With a decimal-comma locale active during load and save, a value formatted through the
    // locale would come out with a comma and change the file.
    ASSERT_TRUE(DecimalCommaLocale::Activate());
    ASSERT_TRUE(model.LoadSettings(CTarvik::LastConfigName));
    model.SetCenterFrq(120000.0);
    const CTarvik::SaveReport report = model.SaveConfiguration(CTarvik::LastConfigName);
    // Restored right after the save, before the ASSERT below can leave the test early with the
    // locale still active.
    DecimalCommaLocale::Restore();
    EXPECT_TRUE(report.saved);
    EXPECT_TRUE(report.machineSaved);
    EXPECT_EQ(report.message, "");
    EXPECT_EQ(ReadFile(MachineStorePath(store)), InstalledMachineStore);
    // Reading 24000000 back shows the three-digit exponent text was parsed, not only kept.
    EXPECT_EQ(model.GetRefFrq(), 24000000.0);

    // A changed machine value is written, and only that one: the others
    // keep their installed text.
    model.SetCheckRate(450);
    ASSERT_TRUE(model.SaveSettings(CTarvik::LastConfigName));
    const std::string machine = ReadFile(MachineStorePath(store));
    // The line ends around each searched text make whole lines match, so CheckRate=4500 or a
    // RefFrq with extra digits would not pass.
    EXPECT_NE(machine.find("\nCheckRate=450\n"), std::string::npos) << machine;
    EXPECT_NE(machine.find("\nRefFrq=2.400000000000e+007\n"), std::string::npos) << machine;
    EXPECT_NE(machine.find("; installed"), std::string::npos) << machine;
}

TEST_F(ModelStoreReport, TheCalibrationNoticeIsRememberedForTheUser)
{
    // With no configuration stored the load fails, and the notice starts at 1.
    EXPECT_FALSE(model.LoadSettings(CTarvik::LastConfigName));
    EXPECT_EQ(model.GetCalibrationNotice(), 1);
    model.SetCalibrationNotice(0);
    // From here on the machine folder would have to sit below a plain file, so nothing can be read
    // from or written to the machine scope; the 0 the next model reads can only come from the user
    // store.
    store.MakeMachineScopeReadOnly();

    // The next start, on the same stores.
    CManualTimerService nextTimers{clock};
    CManualPeriodicEvent nextEvent{clock};
    CSimulatedBox nextBox(QuietBox(), &clock);
    // A second model with its own timers, event and box but the same clock and stores is what the
    // next program start would build.
    CTarvik next(nextBox, delay, nextTimers, nextEvent);
    // Made after the environment change, so this store sees the blocked machine path.
    next.SetSettingsStore(TempStore::MakeSettingsStore());
    EXPECT_FALSE(next.LoadSettings(CTarvik::LastConfigName));
    EXPECT_EQ(next.GetCalibrationNotice(), 0);
    EXPECT_EQ(CRegistry().GetInt("User Interface", "CalibrationNotice", -1), 0);
    EXPECT_FALSE(CRegistry().MachineValueExists("User Interface", "CalibrationNotice"));
}

TEST_F(ModelStoreReport, AHandedInStoreIsTheOneUsed)
{
    TempFolder folder;
    // The store gets its own two files inside folder, independent of the environment's folders.
    auto own = std::make_shared<CSettingsStore>(
        "Zelvorix", "Tarvik plus", CSettingsStore::Paths{folder / "user.ini", folder / "machine.ini"});
    model.SetSettingsStore(own);
    model.SetOpMode(2);
    ASSERT_TRUE(model.SaveSettings("Bench"));
    EXPECT_EQ(CRegistry(own).GetInt(Section, "OpMode", -1), 2);
    // A CRegistry built without a store uses the environment's folders, so finding no OpMode there
    // shows the save went only to the handed-in store.
    EXPECT_FALSE(CRegistry().ValueExists(Section, "OpMode")) << "the environment's store is untouched";
    // Nominal machine-wide values are not written where none are stored.
    EXPECT_FALSE(FileExists(folder / "machine.ini"));
}

}  // namespace
