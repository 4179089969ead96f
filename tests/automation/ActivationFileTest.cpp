/*
 * Tests the text, location and writing of the bus activation file that lets the session bus start
 * the program, and when the automation server writes it. CActivationFile::Text builds the file
 * body from an executable path, UserDirectory and SystemDirectory pick a folder from environment
 * values passed in as plain arguments, and Write puts the file in a folder. The last test drives
 * CDBusAutomationServer on manual clocks to see when a registration is made. Each table test runs
 * its rows in one loop and tags every failure with the row's label.
 */
#include "CActivationFile.h"
#include "CDBusAutomationServer.h"
#include "CManualClock.h"
#include "CManualTimerService.h"
#include "CManualWallClock.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// One row for Text: a label, the executable path given, and the whole Exec line expected, or none
// where Text must refuse the path.
struct TextCase {
    const char* what;
    std::string executable;
    std::optional<std::string> exec;  // the Exec line; none: refused
};

TEST(ActivationFile, ExecLineQuotesThePath)
{
    // The expected lines show the quoting. The path sits inside single quotes, so blanks and shell
    // characters stay literal. A single quote closes the quotes, is escaped and reopens them, and
    // every backslash is then doubled once more for the file's own escaping, so o'neil becomes
    // o'\\''neil. Relative and empty paths, and paths with a line break or carriage return, are
    // refused.
    const TextCase cases[] = {
        {"plain", "/usr/bin/tarvik-plus", "Exec='/usr/bin/tarvik-plus' -Automation --serve"},
        {"blank", "/opt/Zelvorix Tools/tarvik-plus",
         "Exec='/opt/Zelvorix Tools/tarvik-plus' -Automation --serve"},
        {"quote", "/home/o'neil/tarvik-plus", "Exec='/home/o'\\\\''neil/tarvik-plus' -Automation --serve"},
        {"backslash", "/opt/a\\b/tarvik-plus", "Exec='/opt/a\\\\b/tarvik-plus' -Automation --serve"},
        {"shell characters stay literal", "/tmp/$(rm -rf ~)`x`;|&/t",
         "Exec='/tmp/$(rm -rf ~)`x`;|&/t' -Automation --serve"},
        {"relative path", "tarvik-plus", std::nullopt},
        {"empty path", "", std::nullopt},
        {"line break would start a new key", "/tmp/x\nExec=/bin/evil", std::nullopt},
        {"carriage return", "/tmp/x\r", std::nullopt},
    };
    for (const TextCase& c : cases) {
        const std::optional<std::string> text = CActivationFile::Text(c.executable);
        // A refused row only checks that no text came back, then skips the comparison.
        if (!c.exec) {
            EXPECT_FALSE(text.has_value()) << c.what;
            continue;
        }
        // ASSERT, so the dereference on the next line never runs on an empty result.
        ASSERT_TRUE(text.has_value()) << c.what;
        // The whole file is three lines, each ending in a newline: the section header, the bus
        // name and the Exec line.
        EXPECT_EQ(*text, "[D-BUS Service]\nName=com.zelvorix.Tarvikplus\n" + *c.exec + "\n") << c.what;
    }
}

// One row for UserDirectory: XDG_DATA_HOME and HOME as the environment would give them, with none
// standing for an unset variable, and the folder expected or none.
struct DirectoryCase {
    const char* what;
    std::optional<std::string> dataHome;
    std::optional<std::string> home;
    std::optional<std::string> expected;
};

TEST(ActivationFile, UserDirectoryFollowsXdgDataHome)
{
    // XDG_DATA_HOME is used only when it is set, non-empty and absolute. Otherwise
    // HOME/.local/share is the base, and with neither variable there is no folder.
    const DirectoryCase cases[] = {
        {"XDG_DATA_HOME", "/data", "/home/u", "/data/dbus-1/services"},
        {"default below HOME", std::nullopt, "/home/u", "/home/u/.local/share/dbus-1/services"},
        {"empty XDG_DATA_HOME", "", "/home/u", "/home/u/.local/share/dbus-1/services"},
        {"relative XDG_DATA_HOME is ignored", "data", "/home/u", "/home/u/.local/share/dbus-1/services"},
        {"no home at all", std::nullopt, std::nullopt, std::nullopt},
    };
    // Turns an absent value into a null pointer, the form an unset variable takes, so
    // UserDirectory sees unset and empty as different cases.
    const auto value = [](const std::optional<std::string>& text) { return text ? text->c_str() : nullptr; };
    for (const DirectoryCase& c : cases) {
        const auto directory = CActivationFile::UserDirectory(value(c.dataHome), value(c.home));
        if (!c.expected) {
            EXPECT_FALSE(directory.has_value()) << c.what;
            continue;
        }
        ASSERT_TRUE(directory.has_value()) << c.what;
        EXPECT_EQ(directory->string(), *c.expected) << c.what;
    }
}

// Without XDG_DATA_DIRS the folder follows where the program lives: /usr/bin gives /usr/share,
// /usr/local/bin gives /usr/local/share, and any other place falls back to /usr/local/share.
TEST(ActivationFile, SystemDirectoryMatchesTheInstallPrefix)
{
    EXPECT_EQ(CActivationFile::SystemDirectory("/usr/bin/tarvik-plus", nullptr),
              "/usr/share/dbus-1/services");
    EXPECT_EQ(CActivationFile::SystemDirectory("/usr/local/bin/tarvik-plus", nullptr),
              "/usr/local/share/dbus-1/services");
    EXPECT_EQ(CActivationFile::SystemDirectory("/opt/tarvik/tarvik-plus", nullptr),
              "/usr/local/share/dbus-1/services");
}

// The first absolute entry of the colon-separated list wins. A relative entry is passed over, so
// "relative:/usr/share" yields /usr/share.
TEST(ActivationFile, SystemDirectoryFollowsTheFirstDataDir)
{
    EXPECT_EQ(CActivationFile::SystemDirectory("/usr/bin/tarvik-plus", "/srv/share:/usr/share"),
              "/srv/share/dbus-1/services");
    EXPECT_EQ(CActivationFile::SystemDirectory("/usr/bin/tarvik-plus", "relative:/usr/share"),
              "/usr/share/dbus-1/services");
}

TEST(ActivationFile, WriteCreatesReplacesAndReportsFailure)
{
    ScratchFolder scratch;
    // The target folder lies three levels below the scratch folder and does not exist yet, so
    // Write must create it.
    const auto directory = scratch / "data/dbus-1/services";
    CActivationFile::Result result = CActivationFile::Write(directory, "/usr/bin/tarvik-plus");
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.file, directory / "com.zelvorix.Tarvikplus.service");
    EXPECT_EQ(ScratchFolder::Read(result.file), *CActivationFile::Text("/usr/bin/tarvik-plus"));

    // Unchanged: left alone. Moved program: replaced whole, no leftovers.
    const auto written = std::filesystem::last_write_time(result.file);
    // Writing the same text again must leave the file untouched, so its modification time stays as
    // recorded.
    EXPECT_TRUE(CActivationFile::Write(directory, "/usr/bin/tarvik-plus").ok);
    EXPECT_EQ(std::filesystem::last_write_time(result.file), written);
    // A different path replaces the contents, and the folder must then hold exactly one entry,
    // with no temporary or backup file left beside it.
    EXPECT_TRUE(CActivationFile::Write(directory, "/opt/new/tarvik-plus").ok);
    EXPECT_EQ(ScratchFolder::Read(result.file), *CActivationFile::Text("/opt/new/tarvik-plus"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory), {}), 1);

    // A folder that cannot be made (below a plain file): reported.
    scratch.Write("plain", "x");
    // "plain" is a file, so no folder can be created below it, and Write has to report an error
    // text.
    result = CActivationFile::Write(scratch / "plain/services", "/usr/bin/tarvik-plus");
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.empty());
    // A path the bus could not start: reported, nothing written.
    result = CActivationFile::Write(directory, "relative/tarvik-plus");
    // The relative path is refused before anything is written, so the file keeps the contents of
    // the last successful Write.
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(ScratchFolder::Read(directory / "com.zelvorix.Tarvikplus.service"),
              *CActivationFile::Text("/opt/new/tarvik-plus"));
}

TEST(ActivationFile, OrdinaryStartRegistersForTheUserOnly)
{
    ScratchFolder scratch;
    CManualClock clock;
    CManualWallClock wallClock;
    CManualTimerService timers(clock);
    const std::string executable = CActivationFile::ExecutablePath();
    // A user-scope server with the scratch folder as target and the running test program's own
    // path as executable.
    CDBusAutomationServer user(
        nullptr, timers, clock, wallClock,
        {CDBusAutomationServer::Scope::User, scratch / "data/dbus-1/services", executable});
    // An ordinary start registers only once it owns the bus name.
    user.UpdateRegistration();
    // Until the server owns the name, UpdateRegistration leaves Registration empty.
    // WriteRegistration then writes the file and records its Result.
    EXPECT_FALSE(user.Registration().has_value());
    user.WriteRegistration();
    ASSERT_TRUE(user.Registration().has_value());
    ASSERT_TRUE(user.Registration()->ok) << user.Registration()->error;
    EXPECT_EQ(user.Registration()->file, scratch / "data/dbus-1/services/com.zelvorix.Tarvikplus.service");
    const std::string text = ScratchFolder::Read(user.Registration()->file);
    EXPECT_NE(text.find("Exec='" + executable + "' -Automation --serve"), std::string::npos);

    // A start for a client does not register.
    CManualTimerService launchedTimers(clock);
    // Built without the options argument, this server is given neither a scope nor a folder.
    CDBusAutomationServer launched(nullptr, launchedTimers, clock, wallClock);
    // After RegisterRunning the server counts as started for a client, and a start of that kind
    // leaves Registration empty.
    launched.RegisterRunning();
    EXPECT_TRUE(launched.WasLaunchedForClient());
    EXPECT_FALSE(launched.Registration().has_value());
}

}  // namespace
