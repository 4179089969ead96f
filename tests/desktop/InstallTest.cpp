#include "CActivationFile.h"
#include "CRegistry.h"
#include "CTarvikApp.h"
#include "IAutomationServer.h"
#include "ScriptedPrompts.h"
#include "TestCaseName.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace {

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
    EXPECT_EQ(CTarvikApp::ApplicationNameFromPath("/usr/bin/tarvik-plus"), "tarvik-plus");
    EXPECT_EQ(CTarvikApp::ApplicationNameFromPath("Tarvik plus.exe"), "Tarvik plus");
    EXPECT_EQ(CTarvikApp::ApplicationNameFromPath("./build/a.b/tarvik"), "tarvik");
}

TEST(ProductVersion, ReadFromTheProgramsVersionBlockAndKept)
{
    EXPECT_EQ(CTarvikApp::GetProductVersion(), TARVIK_VERSION);
    EXPECT_EQ(CTarvikApp::GetProductVersion(), TARVIK_VERSION);
}

// The install run against a machine store of its own.
class InstallRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string name = TestCaseName();
        const char* binary = std::getenv("TARVIK_BINARY_DIR");
        m_root = std::filesystem::path(binary ? binary : "/tmp") / "test-home" / ("install-" + name);
        std::filesystem::remove_all(m_root);
        std::filesystem::create_directories(m_root);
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
        std::filesystem::remove_all(m_root);
    }

    void UseMachineStore(const std::string& dir) { setenv("XDG_CONFIG_DIRS", dir.c_str(), 1); }

    std::string WriteCalibrationFile(const std::string& text)
    {
        const std::filesystem::path path = m_root / "calibration.ini";
        std::ofstream(path) << text;
        return path.string();
    }

    int Install()
    {
        CTarvikApp app(AppName, "-Install");
        CNullAutomationServer automation;
        CTarvikApp::Startup startup;
        startup.prompts = &prompts;
        startup.automation = &automation;
        startup.runMainWindow = [this](CTarvikApp&) {
            ++windows;
            return 0;
        };
        const int result = app.InitInstance(startup);
        report = app.InstallReport();
        return result;
    }

    static constexpr const char* AppName = "desktop-install";
    ScriptedPrompts prompts;
    std::optional<CCalibrationInstaller::Report> report;
    int windows = 0;
    std::filesystem::path m_root;

private:
    std::optional<std::string> m_oldConfigDirs;
};

struct InstallCase {
    const char* name;
    const char* file;  // calibration file text; nullptr: no "Configfile" named
    double refFrq, phase, amplitude;
    int hardwareType;
    int exitCode;
    const char* rejected;  // first rejected entry, or ""
};

class InstallTable : public InstallRun, public ::testing::WithParamInterface<InstallCase> {};

TEST_P(InstallTable, CopiesTheCalibrationIntoTheMachineStore)
{
    const InstallCase& c = GetParam();
    CRegistry registry;
    if (c.file != nullptr) {
        ASSERT_TRUE(registry.SetMachineString("Application", "Configfile", WriteCalibrationFile(c.file)));
    }

    EXPECT_EQ(Install(), c.exitCode);
    EXPECT_EQ(windows, 0);
    ASSERT_TRUE(report.has_value());
    if (c.file == nullptr) {
        ASSERT_EQ(prompts.messages.size(), 1u);
        EXPECT_EQ(prompts.messages[0].text.toStdString(), CCalibrationInstaller::NoCalibrationFileText);
    } else {
        EXPECT_TRUE(prompts.messages.empty());
    }
    EXPECT_EQ(registry.GetMachineDouble("Calibration", "RefFrq", -1), c.refFrq);
    EXPECT_EQ(registry.GetMachineDouble("Calibration", "PhaseCalibration", -1), c.phase);
    EXPECT_EQ(registry.GetMachineDouble("Calibration", "AmplitudeCalibration", -1), c.amplitude);
    EXPECT_EQ(registry.GetMachineInt("Calibration", "HardwareType", -1), c.hardwareType);
    if (*c.rejected == '\0') {
        EXPECT_TRUE(report->rejected.empty());
    } else {
        ASSERT_FALSE(report->rejected.empty());
        EXPECT_EQ(report->rejected.front(), c.rejected);
    }
    EXPECT_TRUE(report->notStored.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, InstallTable,
    ::testing::Values(
        InstallCase{"NoFileNamed", nullptr, 24000000.0, 4.5, 7.07, 1, 0, ""},
        InstallCase{"FullFile",
                    "[Calibration]\nRefFrq=24000100.5\nPhaseCalibration=4.20\nAmplitudeCalibration=7.5\n"
                    "HardwareType=2\n",
                    24000100.5, 4.2, 7.5, 2, 0, ""},
        InstallCase{"LowerCaseSectionAndMissingKeys", "[calibration]\nRefFrq=23999000\n", 23999000.0, 4.5,
                    7.07, 1, 0, ""},
        InstallCase{"FileMissing", "", 24000000.0, 4.5, 7.07, 1, 0, ""},
        InstallCase{"RefFrqNotANumber", "[Calibration]\nRefFrq=abc\nPhaseCalibration=4.4\n", 24000000.0, 4.4,
                    7.07, 1, 1, "RefFrq=abc"},
        InstallCase{"ZeroAmplitude", "[Calibration]\nAmplitudeCalibration=0\n", 24000000.0, 4.5, 7.07, 1, 1,
                    "AmplitudeCalibration=0"},
        InstallCase{"InfinitePhase", "[Calibration]\nPhaseCalibration=inf\n", 24000000.0, 4.5, 7.07, 1, 1,
                    "PhaseCalibration=inf"},
        InstallCase{"BadHardwareType", "[Calibration]\nHardwareType=x\n", 24000000.0, 4.5, 7.07, 1, 1,
                    "HardwareType=x"}),
    [](const ::testing::TestParamInfo<InstallCase>& p) { return std::string(p.param.name); });

TEST_F(InstallRun, UnwritableMachineStoreFailsAndNamesTheValues)
{
    UseMachineStore("/dev/null/etc");
    EXPECT_EQ(Install(), 1);
    ASSERT_TRUE(report.has_value());
    const std::vector<std::string> all = {"RefFrq", "PhaseCalibration", "AmplitudeCalibration",
                                          "HardwareType"};
    EXPECT_EQ(report->notStored, all);
    EXPECT_NE(report->Describe().find("Calibration\\HardwareType"), std::string::npos);
}

TEST_F(InstallRun, WithoutTheOptionTheMainWindowRuns)
{
    CTarvikApp app(AppName, "");
    CNullAutomationServer automation;
    CTarvikApp::Startup startup;
    startup.prompts = &prompts;
    startup.automation = &automation;
    startup.runMainWindow = [this](CTarvikApp&) {
        ++windows;
        return 7;
    };
    EXPECT_EQ(app.InitInstance(startup), 7);
    EXPECT_EQ(windows, 1);
    EXPECT_FALSE(app.InstallReport().has_value());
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
        m_activationFile = CActivationFile::SystemDirectory(TARVIK_PROGRAM) / CActivationFile::FileName;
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
    CRegistry registry("Zelvorix", "tarvik-plus");
    if (c.file != nullptr)
        registry.SetMachineString("Application", "Configfile", WriteCalibrationFile(c.file));

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_DIRS", QString::fromStdString(machine.string()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((m_root / "home").string()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.start(TARVIK_PROGRAM, c.arguments);
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitCode(), c.exitCode) << program.readAllStandardError().toStdString();
    EXPECT_EQ(registry.MachineValueExists("Calibration", "HardwareType"), c.installed);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, ProgramInstall,
    ::testing::Values(ProgramCase{"Minus", {"-Install"}, nullptr, 0, true},
                      ProgramCase{"Slash", {"/Install"}, nullptr, 0, true},
                      ProgramCase{"SlashInstaller", {"/Installer"}, nullptr, 0, true},
                      ProgramCase{"WithEmbedding", {"-Embedding", "-Install"}, nullptr, 0, true},
                      ProgramCase{"NoIntroducer", {"Install"}, nullptr, 109, false},
                      ProgramCase{"LowerCase", {"/install"}, nullptr, 109, false},
                      ProgramCase{"BadValue", {"-Install"}, "[Calibration]\nRefFrq=abc\n", 1, true}),
    [](const ::testing::TestParamInfo<ProgramCase>& p) { return std::string(p.param.name); });

}  // namespace
