#pragma once

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// A private folder for one test, removed with everything in it afterwards.
// The clean-up never follows a link: a test may put links to anything in its
// folder (a device, a root-owned file) and only the links go.
class TempFolder {
public:
    // `prefix` names the folder, so a leftover shows which tests made it.
    explicit TempFolder(const std::string& prefix = "tarvik-persist")
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
        if (::mkdtemp(pattern.data())) {
            m_path = pattern;
            const std::lock_guard<std::mutex> lock(LiveMutex());
            Live().insert(Key(m_path));
        }
    }
    ~TempFolder()
    {
        if (m_path.empty())
            return;
        {
            const std::lock_guard<std::mutex> lock(LiveMutex());
            Live().erase(Key(m_path));
        }
        struct stat top {};
        if (::lstat(m_path.c_str(), &top) == 0)
            RemoveBelow(AT_FDCWD, m_path.c_str(), top.st_dev);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::filesystem::path Root() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

    // True when `folder` is the folder of a TempFolder alive in this process.
    static bool IsLive(const std::filesystem::path& folder)
    {
        const std::lock_guard<std::mutex> lock(LiveMutex());
        return Live().count(Key(folder)) != 0;
    }

private:
    static std::string Key(const std::filesystem::path& folder)
    {
        std::filesystem::path normal = folder.lexically_normal();
        if (!normal.has_filename())
            normal = normal.parent_path();  // "/tmp/x/" is "/tmp/x"
        return normal.string();
    }
    static std::mutex& LiveMutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::set<std::string>& Live()
    {
        static std::set<std::string> live;
        return live;
    }

    // Removes `name` below the open folder `parent`. Links and other files go
    // as names; a folder is opened with O_NOFOLLOW, emptied and removed. A
    // folder a test closed gets its owner's rights back first (fchmodat with
    // AT_SYMLINK_NOFOLLOW, on folders only), so an ordinary user can clean
    // up; nothing on another file system is entered.
    static void RemoveBelow(int parent, const char* name, dev_t device)
    {
        struct stat info {};
        if (::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            return;
        if (!S_ISDIR(info.st_mode)) {
            ::unlinkat(parent, name, 0);
            return;
        }
        if (info.st_dev != device)
            return;
        if (info.st_uid == ::geteuid())
            ::fchmodat(parent, name, 0700, AT_SYMLINK_NOFOLLOW);
        const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return;
        if (DIR* dir = ::fdopendir(fd)) {
            while (const dirent* entry = ::readdir(dir)) {
                const std::string child = entry->d_name;
                if (child != "." && child != "..")
                    RemoveBelow(fd, child.c_str(), device);
            }
            ::closedir(dir);
        } else {
            ::close(fd);
        }
        ::unlinkat(parent, name, AT_REMOVEDIR);
    }

    std::string m_path;
};

inline void WriteFile(const std::string& path, const std::string& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool FileExists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}
