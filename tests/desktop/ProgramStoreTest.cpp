// The window program itself and its stores: a decimal-comma desktop, a
// stop signal, an unreadable store and the leftovers of a crashed save.
#include "DecimalCommaLocale.h"
#include "TempFolder.h"
#include "TestCaseName.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace {

// The machine store as the install run writes it.
const std::string InstalledCalibration = "[Calibration]\n"
                                         "RefFrq=2.400000000000e+07\n"
                                         "PhaseCalibration=4.500000000000e+00\n"
                                         "AmplitudeCalibration=7.070000000000e+00\n"
                                         "HardwareType=1\n";

// Each test gets a fresh temporary folder laid out as a machine tree and a user tree, and the
// program reads and writes only there. SetUp sets the environment once. A test that adds variables
// must call setProcessEnvironment again, as the decimal-comma test does, because QProcess keeps
// its own copy from that call.
class ProgramStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With an empty path every later path would be relative to the working folder, so the
        // fixture stops here rather than write outside the temporary tree.
        ASSERT_FALSE(m_temp.Path().empty());
        std::filesystem::create_directories(m_temp / "machine/Zelvorix");
        std::filesystem::create_directories(m_temp / "user/Zelvorix");
        // The install-time calibration is written before every start so that each test can compare
        // the machine store byte for byte afterwards.
        WriteFile(MachineStore(), InstalledCalibration);
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert("QT_QPA_PLATFORM", "offscreen");
        // The XDG variables point the user and system configuration lookups at the two temporary
        // trees.
        m_env.insert("XDG_CONFIG_HOME", QString::fromStdString(m_temp / "user"));
        m_env.insert("XDG_CONFIG_DIRS", QString::fromStdString(m_temp / "machine"));
        m_env.insert("XDG_RUNTIME_DIR", QString::fromStdString(m_temp.Path()));
        m_env.insert("TARVIK_PORT_BACKEND", "simulator");
        // AStopSignalSavesWhatClosingSaves watches this trace file to learn when the window has
        // opened the port.
        m_env.insert("TARVIK_PORT_TRACE", QString::fromStdString(m_temp / "trace.txt"));
        m_env.remove("DBUS_SESSION_BUS_ADDRESS");
        m_program.setProcessEnvironment(m_env);
    }

    std::string MachineStore() const { return m_temp / "machine/Zelvorix/tarvik-plus.ini"; }
    std::string UserStore() const { return m_temp / "user/Zelvorix/tarvik-plus.ini"; }

    // Runs the window program until it closes by itself.
    void RunAndClose(unsigned ms)
    {
        // The program is told to close itself after the given number of milliseconds. A clean run
        // must end with exit code 0, and on failure its standard error is printed.
        m_program.start(TARVIK_PROGRAM, {"--exit-after", QString::number(ms)});
        // An ASSERT failure in a helper returns only from the helper, so the calling test still
        // runs its later checks.
        ASSERT_TRUE(m_program.waitForFinished(60000));
        EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(m_program.exitCode(), 0) << m_program.readAllStandardError().toStdString();
    }

    TempFolder m_temp;
    QProcessEnvironment m_env;
    QProcess m_program;
};

TEST_F(ProgramStore, ADecimalCommaDesktopLeavesTheMachineCalibrationAlone)
{
    // The folder is empty when the locale could not be built, and without it LC_ALL would not give
    // decimal commas.
    ASSERT_FALSE(DecimalCommaLocale::Folder().empty()) << "localedef must make the locale";
    m_env.insert("LOCPATH", QString::fromStdString(DecimalCommaLocale::Folder()));
    m_env.insert("LC_ALL", DecimalCommaLocale::Name);
    m_env.insert("LANG", DecimalCommaLocale::Name);
    m_program.setProcessEnvironment(m_env);

    RunAndClose(1500);
    EXPECT_EQ(ReadFile(MachineStore()), InstalledCalibration);
    // Closing saved the last configuration, with points, not commas.
    const std::string user = ReadFile(UserStore());
    EXPECT_NE(user.find("[Instrument Configuration\\Tarvik-LastConfig]"), std::string::npos) << user;
    EXPECT_NE(user.find("SearchStepFrq=1.000000000000e+03\n"), std::string::npos) << user;
    // No comma may appear anywhere in the user store, so any number written with the desktop's
    // decimal separator fails here.
    EXPECT_EQ(user.find(','), std::string::npos) << user;
}

TEST_F(ProgramStore, AStopSignalSavesWhatClosingSaves)
{
    // Both signals run in one test. The user store and the trace are removed first so that each
    // pass proves its own save and its own start-up wait.
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        std::filesystem::remove(UserStore());
        std::filesystem::remove(m_temp / "trace.txt");
        m_program.start(TARVIK_PROGRAM, {});
        ASSERT_TRUE(m_program.waitForStarted(30000));
        // The window has opened the port once the trace shows it; a signal
        // that comes earlier waits blocked until the window can close.
        while (!std::filesystem::exists(m_temp / "trace.txt") ||
               std::filesystem::file_size(m_temp / "trace.txt") == 0)
            ASSERT_FALSE(m_program.waitForFinished(20)) << m_program.readAllStandardError().toStdString();
        ::kill(static_cast<pid_t>(m_program.processId()), signal);
        ASSERT_TRUE(m_program.waitForFinished(30000));
        // QProcess reports a normal exit only when the program returned by itself. A process
        // killed by the signal would show a crash exit instead.
        EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit);
        const std::string user = ReadFile(UserStore());
        EXPECT_NE(user.find("[Instrument Configuration\\Tarvik-LastConfig]"), std::string::npos);
        // The main-window section shows that the interface state is saved as well, just as on an
        // ordinary close.
        EXPECT_NE(user.find("[User Interface\\Main Window]"), std::string::npos);
    }
}

TEST_F(ProgramStore, AnUnreadableStoreIsToldOnceAndLeftAsItIs)
{
    // A FIFO takes the place of the user store. The program must report it and leave it untouched.
    ASSERT_EQ(::mkfifo(UserStore().c_str(), 0600), 0);
    // This is a hidden file beside the store, of the kind a crashed save leaves behind. The last
    // line of the test expects it to be gone.
    const std::string leftover = m_temp / "user/Zelvorix/.tarvik-plus.ini.Qx81aZ";
    WriteFile(leftover, "[User Interface]\nShow");

    RunAndClose(800);  // a FIFO would have hung a blocking open
    const std::string errors = m_program.readAllStandardError().toStdString();
    const std::string told = UserStore() + ": is a FIFO, not a file";
    const auto first = errors.find(told);
    EXPECT_NE(first, std::string::npos) << errors;
    // A second search, starting one past the first hit, must find nothing, so the report appears
    // exactly once.
    EXPECT_EQ(errors.find(told, first + 1), std::string::npos) << "once: " << errors;
    struct stat info {};
    // lstat checks the path itself, so the test confirms the FIFO is still there and has not been
    // replaced by a file or a link.
    ASSERT_EQ(::lstat(UserStore().c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_FALSE(FileExists(leftover)) << "the leftover of a crashed save is removed";
    EXPECT_EQ(ReadFile(MachineStore()), InstalledCalibration);
}

}  // namespace
