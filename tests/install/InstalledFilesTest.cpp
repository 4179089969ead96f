/*
 * Installs the built program under a private prefix in a temporary folder and checks what lands
 * there. SetUp runs cmake --install through the shell, and Run keeps both output streams in a log
 * inside the folder so a failing assertion can print them. One test looks for a known line in each
 * installed system file, checks the executable bit, and checks the user unit's alias link. The
 * other runs systemd-analyze on that unit, alone and with drop-ins, and is skipped where the tool
 * is absent.
 */
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int status = -1;
    std::string output;
};

// Runs a shell command line, its output (both streams) kept in the folder.
Outcome Run(const TempFolder& folder, const std::string& command)
{
    const std::string log = folder / "command.log";
    // std::system returns only the wait status, so the output goes to a file that is read back
    // afterwards.
    const int status = std::system((command + " >'" + log + "' 2>&1").c_str());
    // WEXITSTATUS is meaningful only after a normal exit; a command ended by a signal reports -1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(log)};
}

std::string Quoted(const fs::path& path)
{
    return "'" + path.string() + "'";
}

// The program and its system files installed below a private prefix.
class InstalledFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(folder.Path().empty());
        const Outcome install = Run(folder, std::string("'") + TARVIK_CMAKE + "' --install '" +
                                                TARVIK_BUILD_DIR + "' --prefix " + Quoted(prefix));
        ASSERT_EQ(install.status, 0) << install.output;
    }

    // systemd-analyze checks a user unit as the user's manager would load it.
    Outcome Verify(const fs::path& unit)
    {
        // systemd-analyze --user needs a runtime directory. A private one with owner-only
        // permissions is made in the temporary folder and passed as XDG_RUNTIME_DIR.
        fs::create_directories(folder.Root() / "runtime");
        fs::permissions(folder.Root() / "runtime", fs::perms::owner_all);
        return Run(folder, "XDG_RUNTIME_DIR=" + Quoted(folder.Root() / "runtime") +
                               " systemd-analyze --user verify " + Quoted(unit));
    }

    static bool HaveSystemdAnalyze()
    {
        return std::system("command -v systemd-analyze >/dev/null 2>&1") == 0;
    }

    // Declared before prefix and unitDir, which are built from its root, so member order makes it
    // exist first.
    TempFolder folder{"tarvik-install-rule"};
    fs::path prefix = folder.Root() / "usr";
    fs::path unitDir = prefix / "lib/systemd/user";
};

TEST_F(InstalledFiles, EachFileWhereADistributionPutsIt)
{
    const std::string program = (prefix / "bin/tarvik-plus").string();
    const struct {
        const char* path;
        std::string holds;  // a line the file holds; empty: any content
    } files[] = {
        {"lib/systemd/user/tarvik-plus.service", "ExecStart=" + program + " --serve"},
        {"lib/systemd/user/tarvik-plus.service",
         "Documentation=file://" + (prefix / "share/doc/tarvik-plus/README.md").string()},
        {"share/dbus-1/services/com.zelvorix.Tarvikplus.service", "Exec=" + program + " -Automation --serve"},
        {"share/dbus-1/services/com.zelvorix.Tarvikplus.service",
         "SystemdService=dbus-com.zelvorix.Tarvikplus.service"},
        {"share/dbus-1/services/com.zelvorix.Tarvikplus.service", "Name=com.zelvorix.Tarvikplus"},
        {"lib/udev/rules.d/60-tarvik-plus.rules", "GROUP=\"lp\""},
        {"lib/modules-load.d/tarvik-plus.conf", "ppdev"},
        {"share/applications/tarvik-plus.desktop", "Icon=tarvik-plus"},
        {"share/icons/hicolor/scalable/apps/tarvik-plus.svg", "<svg"},
        {"share/doc/tarvik-plus/README.md", "# Tarvik plus"},
        {"share/doc/tarvik-plus/hardware.md", "ppdev"},
    };
    for (const auto& file : files) {
        const std::string text = ReadFile((prefix / file.path).string());
        EXPECT_NE(text.find(file.holds), std::string::npos) << file.path << " lacks " << file.holds << ":\n"
                                                            << text;
    }
    // The installed program must be executable by the user running the test.
    EXPECT_EQ(::access(program.c_str(), X_OK), 0) << program;
    // The bus asks systemd for the alias; the link makes it known before the
    // unit is enabled.
    const fs::path alias = unitDir / "dbus-com.zelvorix.Tarvikplus.service";
    // The link target is the bare unit name, resolved within the same directory wherever the
    // prefix lies.
    ASSERT_TRUE(fs::is_symlink(alias));
    EXPECT_EQ(fs::read_symlink(alias), "tarvik-plus.service");
    EXPECT_NE(ReadFile((unitDir / "tarvik-plus.service").string()).find("Alias=" + alias.filename().string()),
              std::string::npos);
}

TEST_F(InstalledFiles, TheUnitVerifiesAndSoDoesTheReadmesDropIn)
{
    if (!HaveSystemdAnalyze())
        GTEST_SKIP() << "systemd-analyze is missing (Debian package systemd)";
    const fs::path unit = unitDir / "tarvik-plus.service";
    const Outcome plain = Verify(unit);
    EXPECT_EQ(plain.status, 0) << plain.output;

    // As the README advises for a program elsewhere: ExecStart cleared, then set.
    const fs::path dropIns = unitDir / "tarvik-plus.service.d";
    fs::create_directories(dropIns);
    const std::string elsewhere = (prefix / "bin/tarvik-plus").string() + " --serve";
    // The empty ExecStart= clears the line the unit sets, so the drop-in's line becomes the only
    // one.
    WriteFile((dropIns / "override.conf").string(), "[Service]\nExecStart=\nExecStart=" + elsewhere + "\n");
    const Outcome cleared = Verify(unit);
    EXPECT_EQ(cleared.status, 0) << cleared.output;

    // Without the empty line systemd refuses the unit: the check can tell.
    WriteFile((dropIns / "override.conf").string(), "[Service]\nExecStart=" + elsewhere + "\n");
    const Outcome doubled = Verify(unit);
    // This refusal shows that verify really reads the drop-in, which gives meaning to the passing
    // check above.
    EXPECT_NE(doubled.status, 0) << doubled.output;
    EXPECT_NE(doubled.output.find("more than one ExecStart"), std::string::npos) << doubled.output;
}

}  // namespace
