/*
 * Tests the install run of the application, which copies calibration values from a file named in
 * the machine store into that store's Calibration section, and the command-line parsing that
 * selects it. ParseOption and the name and version helpers are checked directly. InstallRun points
 * XDG_CONFIG_DIRS at a temporary folder so the machine store is the test's own, then runs
 * InitInstance with scripted prompts and a counting main-window callback, and keeps the report it
 * leaves. Tables cover accepted files, refused files (which must leave the store byte for byte)
 * and read or write failures. ProgramInstall starts the built program itself with several command
 * lines and checks its exit code.
 */
#include "CActivationFile.h"
#include "CRegistry.h"
#include "CSettingsStore.h"
#include "CTarvikApp.h"
#include "IAutomationServer.h"
#include "RunAsOrdinaryUser.h"
#include "ScriptedPrompts.h"
#include "TempFolder.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One row per command line: the option to look for, whether it is found, and the line left once it
// is removed.
struct OptionCase {
    const char* line;
    const char* option;
    bool found;
    const char* after;
};

class ParseOptionTable : public ::testing::TestWithParam<OptionCase> {};

TEST_P(ParseOptionTable, FindsAndRemovesTheOption)
{
    const OptionCase& c = GetParam();
    std::string line = c.line;
    EXPECT_EQ(CTarvikApp::ParseOption(line, c.option), c.found);
    EXPECT_EQ(line, c.after);
}

// The option is taken after - or / in exact case, even as the start of a longer word: /Installer
// finds Install and leaves "er". Only the matched text is removed, so surrounding spaces stay ("a
// b"). Without an introducer, in other case, or shortened, the line is unchanged.
INSTANTIATE_TEST_SUITE_P(Forms, ParseOptionTable,
                         ::testing::Values(OptionCase{"-Install", "Install", true, ""},
                                           OptionCase{"/Install", "Install", true, ""},
                                           OptionCase{"/Installer now", "Install", true, "er now"},
                                           OptionCase{"a -Install b", "Install", true, "a  b"},
                                           OptionCase{"-Embedding -Install", "Install", true, "-Embedding "},
                                           OptionCase{"Install", "Install", false, "Install"},
                                           OptionCase{"/install", "Install", false, "/install"},
                                           OptionCase{"-Instal", "Install", false, "-Instal"},
                                           OptionCase{"", "Install", false, ""},
                                           OptionCase{"/Automation", "Automation", true, ""}));

TEST(ApplicationName, ExecutableBaseNameWithoutExtension)
{
    // The name is the last path part without its final extension. Spaces are kept, and dots in
    // folder names are ignored.
    EXPECT_EQ(CTarvikApp::ApplicationNameFromPath("/usr/bin/tarvik-plus"), "tarvik-plus");
    EXPECT_EQ(CTarvikApp::ApplicationNameFromPath("Tarvik plus.exe"), "Tarvik plus");
    EXPECT_EQ(CTarvikApp::ApplicationNameFromPath("./build/a.b/tarvik"), "tarvik");
}

TEST(ProductVersion, ReadFromTheProgramsVersionBlockAndKept)
{
    // The first call must match the build's TARVIK_VERSION, and the second must give the same
    // value again.
    EXPECT_EQ(CTarvikApp::GetProductVersion(), TARVIK_VERSION);
    EXPECT_EQ(CTarvikApp::GetProductVersion(), TARVIK_VERSION);
}

// The install run against a machine store of its own.
class InstallRun : public ::testing::Test {
protected:
    // Saves XDG_CONFIG_DIRS and points it at an etc folder inside the temporary folder, so the
    // machine store the application finds is the test's own. TearDown puts the old value back or
    // unsets it.
    void SetUp() override
    {
        // A failed ASSERT in SetUp skips the test body.
        ASSERT_FALSE(m_folder.Path().empty());
        const char* old = std::getenv("XDG_CONFIG_DIRS");
        m_oldConfigDirs = old ? std::optional<std::string>(old) : std::nullopt;
        UseMachineStore((m_root / "etc").string());
        CRegistry::SetDefaultKeys("Zelvorix", AppName);
    }

    void TearDown() override
    {
        if (m_oldConfigDirs)
            setenv("XDG_CONFIG_DIRS", m_oldConfigDirs->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_DIRS");
    }

    // setenv with 1 overwrites any value already set.
    void UseMachineStore(const std::string& dir) { setenv("XDG_CONFIG_DIRS", dir.c_str(), 1); }

    std::string WriteCalibrationFile(const std::string& text)
    {
        const std::filesystem::path path = m_root / "calibration.ini";
        std::ofstream(path) << text;
        return path.string();
    }

    // Starts the application with `commandLine` on `store` (by default the
    // environment's); a main window, if one is run, is counted and returns
    // `windowResult`.
    int Run(const char* commandLine, int windowResult, std::shared_ptr<CSettingsStore> store = nullptr)
    {
        // Each run builds a new application and, unless a store is handed in, a fresh store on the
        // environment's paths, so it sees the folders set in SetUp. The window callback only
        // counts. The report is read after InitInstance returns and is empty when no install ran.
        CTarvikApp app(AppName, commandLine);
        CNullAutomationServer automation;
        CTarvikApp::Startup startup;
        startup.prompts = &prompts;
        startup.automation = &automation;
        startup.store = store ? std::move(store) : std::make_shared<CSettingsStore>("Zelvorix", AppName);
        startup.runMainWindow = [this, windowResult](CTarvikApp&) {
            ++windows;
            return windowResult;
        };
        const int result = app.InitInstance(startup);
        report = app.InstallReport();
        return result;
    }
    // The window result of 0 is never used when the install runs, since no window opens.
    int Install() { return Run("-Install", 0); }

    static constexpr const char* AppName = "desktop-install";
    ScriptedPrompts prompts;
    std::optional<CCalibrationInstaller::Report> report;
    int windows = 0;
    // m_folder must stay declared before m_root, because m_root's initializer reads it and members
    // are built in declaration order.
    TempFolder m_folder{"tarvik-install"};
    std::filesystem::path m_root = m_folder.Root();

private:
    std::optional<std::string> m_oldConfigDirs;
};

struct InstallCase {
    const char* name;
    const char* file;  // calibration file text; nullptr: no "Configfile" named
    double refFrq, phase, amplitude;
    int hardwareType;
};

class InstallTable : public InstallRun, public ::testing::WithParamInterface<InstallCase> {};

TEST_P(InstallTable, CopiesTheCalibrationIntoTheMachineStore)
{
    const InstallCase& c = GetParam();
    CRegistry registry;
    // With no file named, the install writes defaults and shows exactly one message saying so.
    // With a file named, no message is shown.
    if (c.file != nullptr) {
        ASSERT_TRUE(registry.SetMachineString("Application", "Configfile", WriteCalibrationFile(c.file)));
    }

    EXPECT_EQ(Install(), 0);
    EXPECT_EQ(windows, 0);
    ASSERT_TRUE(report.has_value());
    if (c.file == nullptr) {
        ASSERT_EQ(prompts.messages.size(), 1u);
        EXPECT_EQ(prompts.messages[0].text.toStdString(), CCalibrationInstaller::NoCalibrationFileText);
    } else {
        EXPECT_TRUE(prompts.messages.empty());
    }
    // The -1 defaults make a missing value show up as a mismatch.
    EXPECT_EQ(registry.GetMachineDouble("Calibration", "RefFrq", -1), c.refFrq);
    EXPECT_EQ(registry.GetMachineDouble("Calibration", "PhaseCalibration", -1), c.phase);
    EXPECT_EQ(registry.GetMachineDouble("Calibration", "AmplitudeCalibration", -1), c.amplitude);
    EXPECT_EQ(registry.GetMachineInt("Calibration", "HardwareType", -1), c.hardwareType);
    EXPECT_TRUE(report->Succeeded()) << report->Describe();
}

// Rows: defaults when no file is named (24 MHz, 4.5, 7.07, type 1); a full file; blanks, an
// exponent, quotes and a plus sign accepted; a lower-case section name with missing keys, which
// take the defaults.
INSTANTIATE_TEST_SUITE_P(
    Files, InstallTable,
    ::testing::Values(
        InstallCase{"NoFileNamed", nullptr, 24000000.0, 4.5, 7.07, 1},
        InstallCase{"FullFile",
                    "[Calibration]\nRefFrq=24000100.5\nPhaseCalibration=4.20\nAmplitudeCalibration=7.5\n"
                    "HardwareType=2\n",
                    24000100.5, 4.2, 7.5, 2},
        InstallCase{"ExponentsBlanksAndQuotes",
                    "[Calibration]\nRefFrq = 2.4e7 \nPhaseCalibration=\"4.5\"\nHardwareType=+1\n", 24000000.0,
                    4.5, 7.07, 1},
        InstallCase{"LowerCaseSectionAndMissingKeys", "[calibration]\nRefFrq=23999000\n", 23999000.0, 4.5,
                    7.07, 1}),
    [](const ::testing::TestParamInfo<InstallCase>& p) { return std::string(p.param.name); });

// Whatever is wrong with the file, nothing is installed, the run fails and
// says which file, key and value; the machine store stays byte for byte.
struct RefusedCase {
    const char* name;
    // Creates the file at the given path, or leaves it missing.
    std::function<void(const std::filesystem::path& file)> make;
    const char* expected;  // part of the description
};

class RefusedInstall : public InstallRun, public ::testing::WithParamInterface<RefusedCase> {};

// A value of 1 MiB is refused by its length and shown cut.
const std::string kOverlong(1 << 20, '7');
// The shown value is cut to 40 characters plus dots, while the length in brackets is the full
// 1048576.
const std::string kOverlongShown =
    "AmplitudeCalibration=\"" + std::string(40, '7') + "...\" refused: longer than 64 characters (1048576)";

// Writes the section with the bad key first, then the good lines for the other keys. A good line
// is skipped when it starts with the same key and "=", compared with case, so no key appears
// twice.
std::function<void(const std::filesystem::path&)> Value(const char* key, const char* text)
{
    // The bad value and good ones for the other keys, each key once.
    return [key, text](const std::filesystem::path& file) {
        std::ofstream out(file);
        out << "[Calibration]\n" << key << "=" << text << "\n";
        for (const char* line :
             {"RefFrq=24000000.0", "PhaseCalibration=4.5", "AmplitudeCalibration=7.07", "HardwareType=1"})
            if (std::string_view(line).substr(0, std::strlen(key) + 1) != std::string(key) + "=")
                out << line << "\n";
    };
}

TEST_P(RefusedInstall, InstallsNothingAndNamesTheProblem)
{
    const RefusedCase& c = GetParam();
    const std::filesystem::path file = m_root / "calibration.ini";
    c.make(file);
    CRegistry registry;
    ASSERT_TRUE(registry.SetMachineString("Application", "Configfile", file.string()));
    // The store's bytes, which already hold the Configfile entry, are kept to compare with after
    // the refused run.
    const std::string store = registry.GetMachineStorePath();
    std::ifstream in(store, std::ios::binary);
    const std::string before{std::istreambuf_iterator<char>(in), {}};

    // A refused file makes the run return 1, and the description names both the file and the
    // problem.
    EXPECT_EQ(Install(), 1);
    ASSERT_TRUE(report.has_value());
    const std::string text = report->Describe();
    EXPECT_NE(text.find(file.string()), std::string::npos) << text;
    EXPECT_NE(text.find(c.expected), std::string::npos) << text;
    std::ifstream after(store, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(after), {}), before);
    EXPECT_FALSE(registry.MachineValueExists("Calibration", "RefFrq"));
}

// Values must be plain decimals. Grouping, a decimal comma, trailing text, hexadecimal, inf, nan
// and empty text are refused, as are zero and negatives, and 1e308, 5e-324 and 4500 fall outside
// their ranges. A missing section, a repeated key, a wrong hardware type, and a missing, empty,
// folder, FIFO or binary file are refused too.
INSTANTIATE_TEST_SUITE_P(
    Files, RefusedInstall,
    ::testing::Values(
        RefusedCase{"Grouped", Value("RefFrq", "24'000'000.0"),
                    "RefFrq=\"24'000'000.0\" refused: not a number"},
        RefusedCase{"DecimalComma", Value("PhaseCalibration", "4,5"), "PhaseCalibration=\"4,5\" refused"},
        RefusedCase{"TrailingText", Value("AmplitudeCalibration", "2junk"), "AmplitudeCalibration=\"2junk\""},
        RefusedCase{"Hexadecimal", Value("RefFrq", "0x10"), "RefFrq=\"0x10\""},
        RefusedCase{"Infinite", Value("PhaseCalibration", "inf"), "PhaseCalibration=\"inf\""},
        RefusedCase{"NotANumber", Value("RefFrq", "nan"), "RefFrq=\"nan\""},
        RefusedCase{"Zero", Value("AmplitudeCalibration", "0"), "must be greater than 0"},
        RefusedCase{"Negative", Value("RefFrq", "-24000000"), "must be greater than 0"},
        RefusedCase{"EmptyValue", Value("RefFrq", ""), "RefFrq=\"\" refused: not a number"},
        // Beyond what a box can have: a tuning word would read 0 Hz or infinity.
        RefusedCase{"HugeReference", Value("RefFrq", "1e308"), "RefFrq=\"1e308\" refused: outside"},
        RefusedCase{"TinyReference", Value("RefFrq", "5e-324"), "RefFrq=\"5e-324\" refused: outside"},
        RefusedCase{"HugeCalibrationVoltage", Value("PhaseCalibration", "4500"),
                    "PhaseCalibration=\"4500\" refused: outside"},
        RefusedCase{"OverlongValue", Value("AmplitudeCalibration", kOverlong.c_str()),
                    kOverlongShown.c_str()},
        RefusedCase{
            "NoCalibrationSection",
            [](const std::filesystem::path& f) { std::ofstream(f) << "[Calibrations]\nRefFrq=24000000.0\n"; },
            "has no [Calibration] section"},
        RefusedCase{"KeyGivenTwice",
                    [](const std::filesystem::path& f) {
                        std::ofstream(f)
                            << "[Calibration]\nRefFrq=24000000.0\nPhaseCalibration=4.5\nrefFrq=12e6\n";
                    },
                    "line 4: refFrq given again (first on line 2"},
        RefusedCase{"HardwareTypeThree", Value("HardwareType", "3"),
                    "HardwareType=\"3\" refused: must be 1 or 2"},
        RefusedCase{"HardwareTypeFraction", Value("HardwareType", "1.5"), "HardwareType=\"1.5\""},
        RefusedCase{"FileMissing", [](const std::filesystem::path&) {}, "does not exist"},
        RefusedCase{"FileEmpty", [](const std::filesystem::path& f) { std::ofstream(f) << ""; }, "is empty"},
        RefusedCase{"Folder", [](const std::filesystem::path& f) { std::filesystem::create_directory(f); },
                    "is a folder"},
        RefusedCase{"Fifo", [](const std::filesystem::path& f) { ::mkfifo(f.c_str(), 0600); }, "is a FIFO"},
        RefusedCase{"Binary",
                    [](const std::filesystem::path& f) {
                        // The explicit length of 25 keeps the zero byte and the two bytes after
                        // it; a plain C string would stop at the zero.
                        std::ofstream(f, std::ios::binary)
                            << std::string("[Calibration]\nRefFrq=1\0\1\2", 25);
                    },
                    "binary"}),
    [](const ::testing::TestParamInfo<RefusedCase>& p) { return std::string(p.param.name); });

TEST_F(InstallRun, UnreadableFileIsRefused)
{
    // A file with no permissions is still readable to root, so the body runs through
    // RunAsOrdinaryUser.
    RunAsOrdinaryUser(m_root, [this] {
        const std::filesystem::path file = m_root / "calibration.ini";
        std::ofstream(file) << "[Calibration]\nRefFrq=24000000.0\n";
        std::filesystem::permissions(file, std::filesystem::perms::none);
        CRegistry registry;
        ASSERT_TRUE(registry.SetMachineString("Application", "Configfile", file.string()));
        EXPECT_EQ(Install(), 1);
        ASSERT_TRUE(report.has_value());
        // The system's reason for the failed read is kept in fileProblem.
        EXPECT_NE(report->fileProblem.find("Permission denied"), std::string::npos) << report->Describe();
        EXPECT_FALSE(registry.MachineValueExists("Calibration", "RefFrq"));
    });
}

TEST_F(InstallRun, UnwritableMachineStoreFailsAndNamesTheValues)
{
    // /dev/null is a file, so no folder can be made under it and every write to the machine store
    // fails.
    UseMachineStore("/dev/null/etc");
    EXPECT_EQ(Install(), 1);
    ASSERT_TRUE(report.has_value());
    const std::vector<std::string> all = {"RefFrq", "PhaseCalibration", "AmplitudeCalibration",
                                          "HardwareType"};
    // All four keys are listed in this order, and the description names each one in section\key
    // form.
    EXPECT_EQ(report->notStored, all);
    EXPECT_NE(report->Describe().find("Calibration\\HardwareType"), std::string::npos);
}

TEST_F(InstallRun, TheCalibrationGoesIntoTheStoreItIsHanded)
{
    TempFolder folder;
    // A store with its own user and machine files. The install must write there, not to the
    // environment's machine store from SetUp.
    auto handed = std::make_shared<CSettingsStore>(
        "Zelvorix", AppName, CSettingsStore::Paths{folder / "user.ini", folder / "machine.ini"});
    EXPECT_EQ(Run("-Install", 0, handed), 0);
    EXPECT_EQ(CRegistry(handed).GetMachineDouble("Calibration", "RefFrq", -1), 24000000.0);
    EXPECT_FALSE(CRegistry().MachineValueExists("Calibration", "RefFrq")) << "the environment's store";
}

TEST_F(InstallRun, WithoutTheOptionTheMainWindowRuns)
{
    // With no option the main window runs, and its result becomes InitInstance's. No install
    // report is left.
    EXPECT_EQ(Run("", 7), 7);
    EXPECT_EQ(windows, 1);
    EXPECT_FALSE(report.has_value());
    EXPECT_FALSE(CRegistry().MachineValueExists("Calibration", "RefFrq"));
}

// The program itself: which command lines start the install run.
struct ProgramCase {
    const char* name;
    QStringList arguments;
    const char* file;  // calibration file; nullptr: none named
    int exitCode;
    bool installed;
};

// The install run also registers the automation service for every user;
// the machine's activation file is put back as it was afterwards.
class ProgramInstall : public InstallRun, public ::testing::WithParamInterface<ProgramCase> {
protected:
    void SetUp() override
    {
        InstallRun::SetUp();
        // Where the program, started with this environment, writes it.
        m_activationFile = CActivationFile::SystemDirectory(TARVIK_PROGRAM, std::getenv("XDG_DATA_DIRS")) /
                           CActivationFile::FileName;
        // If no file exists, m_previous stays empty and TearDown removes whatever the run created.
        if (std::filesystem::exists(m_activationFile)) {
            std::ifstream in(m_activationFile);
            m_previous = std::string(std::istreambuf_iterator<char>(in), {});
        }
    }

    void TearDown() override
    {
        if (m_previous)
            std::ofstream(m_activationFile) << *m_previous;
        else
            std::filesystem::remove(m_activationFile);
        InstallRun::TearDown();
    }

private:
    std::filesystem::path m_activationFile;
    std::optional<std::string> m_previous;
};

TEST_P(ProgramInstall, OptionForms)
{
    const ProgramCase& c = GetParam();
    const std::filesystem::path machine = m_root / "etc";
    // Opened under the name tarvik-plus rather than AppName, so it reads the store the started
    // program writes.
    CRegistry registry("Zelvorix", "tarvik-plus");
    if (c.file != nullptr)
        registry.SetMachineString("Application", "Configfile", WriteCalibrationFile(c.file));

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_DIRS", QString::fromStdString(machine.string()));
    // A home config folder inside the temporary folder keeps the child's user store away from the
    // real one. Offscreen lets the child start without a display.
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((m_root / "home").string()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.start(TARVIK_PROGRAM, c.arguments);
    // The wait is capped at sixty seconds, so a hung program fails the test instead of blocking
    // it.
    ASSERT_TRUE(program.waitForFinished(60000));
    // The child's stderr is shown when the exit code is wrong.
    EXPECT_EQ(program.exitCode(), c.exitCode) << program.readAllStandardError().toStdString();
    EXPECT_EQ(registry.MachineValueExists("Calibration", "HardwareType"), c.installed);
}

// Every accepted form installs the defaults and exits with 0. An unrecognised form installs
// nothing and exits with 109. A bad value in the file exits with 1.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, ProgramInstall,
    ::testing::Values(ProgramCase{"Minus", {"-Install"}, nullptr, 0, true},
                      ProgramCase{"Slash", {"/Install"}, nullptr, 0, true},
                      ProgramCase{"SlashInstaller", {"/Installer"}, nullptr, 0, true},
                      ProgramCase{"WithEmbedding", {"-Embedding", "-Install"}, nullptr, 0, true},
                      ProgramCase{"NoIntroducer", {"Install"}, nullptr, 109, false},
                      ProgramCase{"LowerCase", {"/install"}, nullptr, 109, false},
                      ProgramCase{"BadValue", {"-Install"}, "[Calibration]\nRefFrq=abc\n", 1, false}),
    [](const ::testing::TestParamInfo<ProgramCase>& p) { return std::string(p.param.name); });

}  // namespace
