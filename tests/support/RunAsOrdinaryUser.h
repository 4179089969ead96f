#pragma once

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// User and group "nobody".
inline constexpr uid_t kNobodyId = 65534;

namespace ordinary_user {

// Hands `name` below the open folder `parent` to nobody: folders (entered
// with O_NOFOLLOW, on the same file system only) and files with a single
// name. Links are never followed nor changed, and a file with a second name
// is left alone, since that name may lie outside the folder.
inline void HandOver(int parent, const char* name, dev_t device)
{
    struct stat info {};
    if (::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(info.st_mode) ||
        info.st_dev != device)
        return;
    if (!S_ISDIR(info.st_mode)) {
        if (info.st_nlink == 1)
            ::fchownat(parent, name, kNobodyId, kNobodyId, AT_SYMLINK_NOFOLLOW);
        return;
    }
    ::fchownat(parent, name, kNobodyId, kNobodyId, AT_SYMLINK_NOFOLLOW);
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string child = entry->d_name;
        if (child != "." && child != "..")
            HandOver(fd, child.c_str(), device);
    }
    ::closedir(dir);
}

// Why `folder` may not be handed over; empty when it is a private temporary
// folder a TempFolder of this process made: a folder, not a link, owned by
// this user (or handed to nobody before), no rights for group or others.
inline std::string RefusalOf(const std::filesystem::path& folder)
{
    if (!TempFolder::IsLive(folder))
        return folder.string() + " is not a TempFolder of this process";
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return folder.string() + " is not a folder";
    if (info.st_uid != ::geteuid() && info.st_uid != kNobodyId)
        return folder.string() + " belongs to another user";
    if ((info.st_mode & 077) != 0)
        return folder.string() + " is open to group or others";
    return {};
}

// The real and effective user and group nobody while alive (access() asks
// the real one), root's again afterwards. setresuid and setresgid act on
// every thread of the process at once (the C library sees to that), so
// this is safe where tests run threads; nothing forks. The saved user stays
// root, which is how the rights come back.
class NobodyRights {
public:
    NobodyRights()
    {
        const int count = ::getgroups(0, nullptr);
        m_groups.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
        if (count < 0 || ::getgroups(count, m_groups.data()) != count)
            return;
        m_gid = ::getegid();
        if (::setgroups(0, nullptr) != 0)
            return;
        if (::setresgid(kNobodyId, kNobodyId, m_gid) != 0 || ::setresuid(kNobodyId, kNobodyId, 0) != 0) {
            Restore();
            return;
        }
        m_dropped = true;
    }
    ~NobodyRights()
    {
        if (m_dropped)
            Restore();
    }
    NobodyRights(const NobodyRights&) = delete;
    NobodyRights& operator=(const NobodyRights&) = delete;

    bool Dropped() const { return m_dropped; }

private:
    void Restore()
    {
        // Going on as nobody would fail later tests for no visible reason.
        if (::setresuid(0, 0, 0) != 0 || ::setresgid(m_gid, m_gid, m_gid) != 0 ||
            ::setgroups(m_groups.size(), m_groups.data()) != 0)
            std::abort();
    }

    std::vector<gid_t> m_groups;
    gid_t m_gid = 0;
    bool m_dropped = false;
};

}  // namespace ordinary_user

// Runs a test's `body` with an ordinary user's file rights, so that a
// permission fault shows even where the tests run as root, who reads and
// writes every file. As an ordinary user the body just runs. As root,
// `folder` (the test's TempFolder, nothing else is accepted) is handed to
// user nobody and the body runs in this process with nobody's real and effective
// user and group; root's rights come back when it returns. Skips only where
// root's rights cannot be dropped.
inline void RunAsOrdinaryUser(const std::filesystem::path& folder, const std::function<void()>& body)
{
    if (::geteuid() != 0) {
        body();
        return;
    }
    const std::string refusal = ordinary_user::RefusalOf(folder);
    ASSERT_EQ(refusal, "") << "only a test's own temporary folder is handed to user nobody";
    struct stat top {};
    ASSERT_EQ(::lstat(folder.c_str(), &top), 0);
    ordinary_user::HandOver(AT_FDCWD, folder.c_str(), top.st_dev);
    ordinary_user::NobodyRights rights;
    if (!rights.Dropped())
        GTEST_SKIP() << "root's rights cannot be dropped to user nobody in this environment";
    body();
}

inline void RunAsOrdinaryUser(const TempFolder& folder, const std::function<void()>& body)
{
    RunAsOrdinaryUser(folder.Root(), body);
}
