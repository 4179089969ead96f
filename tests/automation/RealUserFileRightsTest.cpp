#include "CRealUserFileRights.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uid_t Nobody = 65534;

// In a child that runs set-user-id style (real user nobody, effective
// root), opens `path` for writing with the real user's rights. Exit code:
// 0 written, 1 refused, 2 the switch failed, 3 the set-up failed.
int WriteAsSetUidChild(const std::string& path)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setresgid(Nobody, 0, 0) != 0 || ::setresuid(Nobody, 0, 0) != 0)
            ::_exit(3);
        int code = 2;
        {
            CRealUserFileRights rights;
            if (rights.IsValid() && rights.IsSwitched()) {
                std::FILE* file = std::fopen(path.c_str(), "w");
                code = file != nullptr ? 0 : 1;
                if (file != nullptr)
                    std::fclose(file);
            }
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RealUserFileRights, ClientPathsAreWrittenWithTheRealUsersRights)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "Needs root to act as a set-user-id program.";
    ScratchFolder scratch;
    const auto closed = scratch / "root-only";
    const auto open = scratch / "anyone";
    std::filesystem::create_directories(closed);
    std::filesystem::create_directories(open);
    ::chmod(scratch.Root().c_str(), 0755);
    ::chmod(closed.c_str(), 0700);
    ::chmod(open.c_str(), 01777);

    // Where only root may write, the real user may not.
    EXPECT_EQ(WriteAsSetUidChild((closed / "sweep.csv").string()), 1);
    EXPECT_FALSE(std::filesystem::exists(closed / "sweep.csv"));
    // Where the real user may write, the file is the real user's.
    ASSERT_EQ(WriteAsSetUidChild((open / "sweep.csv").string()), 0);
    struct stat info {};
    ASSERT_EQ(::stat((open / "sweep.csv").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, Nobody);
}

TEST(RealUserFileRights, NothingChangesWhenRealAndEffectiveAgree)
{
    if (::getuid() != ::geteuid() || ::getgid() != ::getegid())
        GTEST_SKIP() << "This test runs set-user-id.";
    CRealUserFileRights rights;
    EXPECT_TRUE(rights.IsValid());
    EXPECT_FALSE(rights.IsSwitched());
}

}  // namespace
