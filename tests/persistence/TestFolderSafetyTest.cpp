/*
 * Checks that TempFolder clean-up removes symbolic links by name and never changes what they point
 * to, and that the ordinary-user helper accepts only a live, private TempFolder path. The first
 * test plants links, including one inside a mode-0 subfolder, lets the folder go out of scope, and
 * checks the outside targets keep their content and modes. The second runs
 * `ordinary_user::RefusalOf` over a table of paths. The third runs only as root: it checks the ids
 * seen inside the body and after it, and which files change owner.
 */
#include "RunAsOrdinaryUser.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

// The tests' own folders never reach outside themselves: their clean-up
// removes links as names (a link to /dev/null once left the device at mode
// 0600 for everybody), and the privilege helper takes only such a folder.
namespace {

namespace fs = std::filesystem;

// Uses lstat, so a link reports its own mode rather than its target's; the 07777 mask keeps the
// permission and special bits, and a failed lstat yields 0.
mode_t ModeOf(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(TestFolderSafety, CleanUpRemovesLinksAndNeverFollowsThem)
{
    TempFolder outside("tarvik-outside");
    WriteFile(outside / "file", "kept");
    // The unusual modes 0604 and 0705 make it visible if a clean-up ever changed permissions by
    // following a link.
    ASSERT_EQ(::chmod((outside / "file").c_str(), 0604), 0);
    ASSERT_EQ(::mkdir((outside / "folder").c_str(), 0705), 0);
    WriteFile(outside / "folder/inner", "kept");

    std::string path;
    {
        TempFolder folder("tarvik-links");
        path = folder.Path();
        ASSERT_EQ(::symlink((outside / "file").c_str(), (folder / "to-file").c_str()), 0);
        ASSERT_EQ(::symlink((outside / "folder").c_str(), (folder / "to-folder").c_str()), 0);
        ASSERT_EQ(::mkdir((folder / "closed").c_str(), 0700), 0);
        ASSERT_EQ(::symlink((outside / "file").c_str(), (folder / "closed/to-file").c_str()), 0);
        // With mode 0 the folder cannot be listed, so clean-up must restore rights on it to reach
        // the link inside, without following that link to the outside file.
        ASSERT_EQ(::chmod((folder / "closed").c_str(), 0), 0);  // a test took its rights away
    }
    // symlink_status does not follow links, so even a dangling link left at this path would count
    // as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path;
    EXPECT_EQ(ReadFile(outside / "file"), "kept");
    EXPECT_EQ(ModeOf(outside / "file"), 0604u);
    EXPECT_EQ(ModeOf(outside / "folder"), 0705u);
    EXPECT_EQ(ReadFile(outside / "folder/inner"), "kept");
}

TEST(TestFolderSafety, OnlyALivePrivateTempFolderIsHandedOver)
{
    TempFolder folder("tarvik-handover");
    TempFolder opened("tarvik-handover");
    // Widening this folder to 0755 is what produces the "open to group or others" refusal in the
    // table below.
    ASSERT_EQ(::chmod(opened.Path().c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((folder / "sub").c_str(), 0700), 0);
    // The link resolves to an accepted folder, yet the path as given is expected to be refused.
    ASSERT_EQ(::symlink(folder.Path().c_str(), (folder / "link").c_str()), 0);
    std::string gone;
    {
        // This TempFolder is destroyed at the end of the block, so `gone` names a folder that no
        // longer exists.
        TempFolder ended("tarvik-handover");
        gone = ended.Path();
    }
    const struct {
        std::string path;
        // Otherwise the text that the refusal message must contain.
        const char* refusal;  // empty: accepted
    } cases[] = {
        {folder.Path(), ""},
        {folder.Path() + "/", ""},
        {"/tmp", "not a TempFolder"},
        {"/dev", "not a TempFolder"},
        {folder / "sub", "not a TempFolder"},
        {folder / "link", "not a TempFolder"},
        {gone, "not a TempFolder"},
        {opened.Path(), "open to group or others"},
    };
    for (const auto& c : cases) {
        const std::string refusal = ordinary_user::RefusalOf(c.path);
        if (*c.refusal == '\0')
            EXPECT_EQ(refusal, "") << c.path;
        else
            EXPECT_NE(refusal.find(c.refusal), std::string::npos) << c.path << ": " << refusal;
    }
}

// As root: the body runs as nobody in this process and root's rights come
// back; a file with a second name (which may lie outside) keeps its owner.
TEST(TestFolderSafety, RootRunsTheBodyAsNobodyAndComesBack)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    TempFolder outside("tarvik-outside");
    WriteFile(outside / "shared", "x");
    TempFolder folder("tarvik-handover");
    // A hard link shares its inode and owner with `outside/shared`, so changing the owner of
    // second-name would also change the outside file.
    ASSERT_EQ(::link((outside / "shared").c_str(), (folder / "second-name").c_str()), 0);
    WriteFile(folder / "own", "x");

    // Left empty if the body never runs, so the comparisons below fail instead of matching a
    // default value.
    std::optional<uid_t> real, effective;
    RunAsOrdinaryUser(folder, [&] {
        real = ::getuid();
        effective = ::geteuid();
        WriteFile(folder / "written-as-nobody", "x");
    });
    EXPECT_EQ(real, kNobodyId);
    EXPECT_EQ(effective, kNobodyId);
    // Both ids must be 0 again after the call, so root's rights come back in this same process.
    EXPECT_EQ(::geteuid(), 0u);
    EXPECT_EQ(::getuid(), 0u);
    struct stat info {};
    ASSERT_EQ(::stat((outside / "shared").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u) << "a file with a second name was handed over";
    ASSERT_EQ(::stat((folder / "own").c_str(), &info), 0);
    // A file with one name inside the folder is expected to belong to kNobodyId after the call.
    EXPECT_EQ(info.st_uid, kNobodyId);
    ASSERT_EQ(::stat((folder / "written-as-nobody").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, kNobodyId);
}

}  // namespace
