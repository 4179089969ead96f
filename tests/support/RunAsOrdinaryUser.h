#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <ftw.h>
#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// User and group "nobody"; the child's exit code for "root's rights could not be dropped".
inline constexpr uid_t kNobodyId = 65534;
inline constexpr int kCannotDropRoot = 125;

// Runs a test's `body` with an ordinary user's file rights, so that a
// permission fault shows even where the tests run as root, who reads and
// writes every file. As an ordinary user the body runs here. As root it runs
// in a forked child that hands `folder` (the test's private folder) to user
// nobody and drops to nobody; the child prints its own failures, and they
// count here as one. Skips only where root's rights cannot be dropped.
inline void RunAsOrdinaryUser(const std::filesystem::path& folder, const std::function<void()>& body)
{
    if (::geteuid() != 0) {
        body();
        return;
    }
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0) << "fork failed";
    if (child == 0) {
        const auto handOver = [](const char* path, const struct stat*, int, FTW*) {
            return ::lchown(path, kNobodyId, kNobodyId);
        };
        if (::nftw(folder.c_str(), handOver, 16, FTW_PHYS) != 0 || ::setgroups(0, nullptr) != 0 ||
            ::setgid(kNobodyId) != 0 || ::setuid(kNobodyId) != 0 || ::setuid(0) == 0)
            ::_exit(kCannotDropRoot);
        int code = 2;
        try {
            body();
            code = ::testing::Test::HasFailure() ? 1 : 0;
        } catch (...) {
            std::fprintf(stdout, "an exception left the test body run as user nobody\n");
        }
        // The child must not go on to the other tests nor clean the folder up.
        std::fflush(nullptr);
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotDropRoot)
        GTEST_SKIP() << "root's rights cannot be dropped to user nobody in this environment";
    const bool passed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    EXPECT_TRUE(passed) << "the test body failed as user nobody (the child printed its failures above); "
                           "wait status "
                        << status;
}
