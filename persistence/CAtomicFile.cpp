/*
 * Reads whole files through one bounded, non-blocking path and replaces files by writing a
 * temporary sibling, syncing it and renaming it over the target. Read accepts only a regular file
 * and checks its size both by fstat and while reading. Replace writes through WriteAll, and ModeOf
 * lets callers keep an existing file's permissions. IsTemporaryName recognises the names Replace
 * creates.
 */
#include "CAtomicFile.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // The temporary must land beside the target for the rename to work: "/a" gives "/", and
    // "cfg.ini" gives ".".
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

namespace {

const char* KindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "is a folder, not a file";
    if (S_ISFIFO(mode))
        return "is a FIFO, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "is a device, not a file";
    if (S_ISSOCK(mode))
        return "is a socket, not a file";
    return "is not a regular file";
}

CAtomicFile::ReadStatus Fail(std::string* problem, std::string text)
{
    if (problem)
        *problem = std::move(text);
    return CAtomicFile::ReadStatus::Failed;
}

}  // namespace

CAtomicFile::ReadStatus CAtomicFile::Read(const std::string& path, std::string& data, std::size_t maxSize,
                                          std::string* problem)
{
    data.clear();
    if (problem)
        problem->clear();
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // Only ENOENT counts as Missing. Any other open failure, such as missing permission, is
        // Failed with the system's reason.
        if (errno == ENOENT)
            return ReadStatus::Missing;
        return Fail(problem, std::string("cannot be opened: ") + std::strerror(errno));
    }

    struct stat info {};
    // If fstat fails, info stays zeroed and KindOf answers "is not a regular file".
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return Fail(problem, KindOf(info.st_mode));
    }
    const std::string tooLarge = "is larger than " + std::to_string(maxSize >> 20) + " MiB";
    if (static_cast<std::uint64_t>(info.st_size) > maxSize) {
        ::close(fd);
        return Fail(problem, tooLarge);
    }
    data.reserve(static_cast<std::size_t>(info.st_size));
    std::vector<char> buffer(std::size_t{64} * 1024);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            data.clear();
            return Fail(problem, std::string("cannot be read: ") + std::strerror(error));
        }
        if (n == 0)
            break;
        data.append(buffer.data(), static_cast<std::size_t>(n));
        // Checked again during the read because the file may grow after fstat. Partial data is
        // cleared, so a caller never keeps part of a file.
        if (data.size() > maxSize) {
            ::close(fd);
            data.clear();
            return Fail(problem, tooLarge);
        }
    }
    ::close(fd);
    return ReadStatus::Ok;
}

bool CAtomicFile::IsTemporaryName(const std::string& entry, const std::string& base)
{
    const std::string prefix = "." + base + ".";
    // The suffix must be exactly six letters or digits, the length mkostemp fills in for XXXXXX.
    // For base "app.ini", ".app.ini.a1B2c3" matches and ".app.ini.tmp" does not.
    if (entry.size() != prefix.size() + 6 || entry.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (std::size_t i = prefix.size(); i < entry.size(); ++i) {
        const char c = entry[i];
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum)
            return false;
    }
    return true;
}

bool CAtomicFile::Replace(const std::string& path, const std::string& data, mode_t mode)
{
    const std::string folder = FolderOf(path);
    const auto slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temp = folder + "/." + base + ".XXXXXX";

    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // The mode is set and the data synced before the rename, so the real name never shows the
    // temporary's mode or a partial file.
    const bool written = WriteAll(fd, data) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    // Each failure here removes the temporary and leaves the old file at path untouched.
    if (!written || !closed || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    // Make the rename itself durable.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

bool CAtomicFile::WriteAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

mode_t CAtomicFile::ModeOf(const std::string& path, mode_t fallback)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return fallback;
    // Keeps permission, setuid, setgid and sticky bits and drops the file type, so the result can
    // go straight to fchmod.
    return info.st_mode & 07777;
}
