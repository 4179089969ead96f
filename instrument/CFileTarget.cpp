/*
 * Saves a whole buffer to a path the user chose. Write inspects the path with lstat, follows a
 * link the saver owns, refuses kinds it never replaces, then takes one of two routes. A file with
 * one link goes through Replace: a fresh temporary beside it gets the old owner and mode, is
 * fsynced, renamed over the target, and the folder is fsynced. A file with several hard links goes
 * through WriteThrough: its old bytes are copied aside, the inode is rewritten in place, and the
 * copy goes back if the write fails.
 */
#include "CFileTarget.h"

#include "CAtomicFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Status = CFileTarget::Status;

// Every return builds its Result here; reason stays empty on success.
CFileTarget::Result Outcome(Status status, const std::string& path, std::string reason)
{
    return CFileTarget::Result{status, path, std::move(reason)};
}

// Callers pass errno before any later close or unlink can overwrite it, giving e.g. "cannot open
// /x/a: Permission denied".
std::string SystemReason(const std::string& what, int error)
{
    return what + ": " + std::strerror(error);
}

// "a.txt" gives ".", "/a.txt" gives "/", "/x/a.txt" gives "/x"; temporaries go there so the rename
// stays on one file system and is atomic.
std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Why a target of this kind is never replaced; empty when it may be.
std::string RefusalOf(const struct stat& info)
{
    if (S_ISDIR(info.st_mode))
        return "it is a folder";
    if (S_ISFIFO(info.st_mode))
        return "it is a named pipe (FIFO)";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        return "it is a device";
    if (S_ISSOCK(info.st_mode))
        return "it is a socket";
    if (!S_ISREG(info.st_mode))
        return "it is not an ordinary file";
    // 0222 covers the owner, group and other write bits, so only a file with none of them is
    // refused here; whether this user may write is checked later with access().
    if ((info.st_mode & 0222) == 0)
        return "it is write-protected";
    return {};
}

// Makes the rename's directory entry durable; a folder that cannot be opened is passed over, since
// the data is already synced.
void SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The process's umask, read without changing it (other threads may create
// files meanwhile); 022 where the system does not tell.
mode_t CurrentUmask()
{
    std::string status;
    if (CAtomicFile::Read("/proc/self/status", status, 1u << 16) == CAtomicFile::ReadStatus::Ok) {
        // The key is searched with its leading newline so it matches only at a line start; parsing
        // starts after the 7 characters of "\nUmask:", in octal, so "0022" gives 022.
        const auto at = status.find("\nUmask:");
        if (at != std::string::npos)
            return static_cast<mode_t>(std::strtoul(status.c_str() + at + 7, nullptr, 8) & 0777);
    }
    return 022;
}

// A new exclusive file beside `target` under a name no one can foresee
// (mkstemp), with the usual creation mode (0666 less the umask), as a file
// saved for the first time gets.
int CreateTemporary(const std::string& target, std::string& tempName)
{
    // /x/a.txt gives /x/.a.txt.XXXXXX, and mkostemp replaces the six X's.
    std::string name = FolderOf(target) + "/." + BaseOf(target) + ".XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return -1;
    // mkstemp creates the file as 0600; the fchmod widens it to what a fresh save gets, e.g. 0644
    // under umask 022.
    tempName = name;
    (void)::fchmod(fd, 0666 & ~CurrentUmask());
    return fd;
}

// A symbolic link the saving user does not own (planted in a shared folder
// by someone else) is never followed.
bool OwnedBySaver(const struct stat& link)
{
    return link.st_uid == ::geteuid() || link.st_uid == ::getuid();
}

// Each step runs only while ok holds and keeps the errno of the first failure; any failure unlinks
// the temporary, so the target keeps its old content. existing is null for a new file, which then
// keeps the creation mode.
CFileTarget::Result Replace(const std::string& target, std::string_view data, const struct stat* existing)
{
    std::string tempName;
    const int fd = CreateTemporary(target, tempName);
    if (fd < 0)
        return Outcome(Status::Failed, target,
                       SystemReason("cannot create a file in " + FolderOf(target), errno));
    bool ok = CAtomicFile::WriteAll(fd, data);
    int error = ok ? 0 : errno;
    if (ok && existing) {
        // The replacement keeps the old file's rights (and owner, where allowed).
        (void)::fchown(fd, existing->st_uid, existing->st_gid);
        // The fchown result is ignored, so a user who may not give the file away still saves; a
        // failed fchmod does fail the save.
        ok = ::fchmod(fd, existing->st_mode & 07777) == 0;
        error = ok ? 0 : errno;
    }
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        error = errno;
    }
    // close runs even after an earlier failure to free the descriptor, and its own error counts
    // because a deferred write error can surface there.
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(tempName.c_str(), target.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(tempName.c_str());
        return Outcome(Status::Failed, target, SystemReason("cannot write " + target, error));
    }
    SyncFolder(FolderOf(target));
    return Outcome(Status::Written, target, {});
}

// Copies everything from `from` (read from its start) to `to` (written from
// its start) and cuts `to` to that length.
bool CopyWhole(int from, int to)
{
    if (::lseek(from, 0, SEEK_SET) != 0 || ::lseek(to, 0, SEEK_SET) != 0)
        return false;
    char buffer[64 * 1024];
    off_t total = 0;
    for (;;) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (!CAtomicFile::WriteAll(to, std::string_view(buffer, static_cast<std::size_t>(n))))
            return false;
        total += n;
    }
    return ::ftruncate(to, total) == 0 && ::fsync(to) == 0;
}

// O_NOFOLLOW and O_NONBLOCK keep a link or FIFO swapped in after the lstat from being followed or
// blocking; the fstat then checks the device and inode Write saw.
CFileTarget::Result WriteThrough(const std::string& target, std::string_view data,
                                 const struct stat& expected)
{
    const int fd = ::open(target.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return Outcome(Status::Failed, target, SystemReason("cannot open " + target, errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_dev != expected.st_dev || info.st_ino != expected.st_ino ||
        !S_ISREG(info.st_mode)) {
        ::close(fd);
        return Outcome(Status::Failed, target, target + " changed while it was being saved");
    }

    std::string backupName;
    const int backup = CreateTemporary(target, backupName);
    if (backup < 0) {
        const int error = errno;
        ::close(fd);
        return Outcome(Status::Failed, target,
                       SystemReason("cannot keep a copy of the earlier content beside " + target, error));
    }
    if (!CopyWhole(fd, backup)) {
        const int error = errno;
        ::close(backup);
        ::unlink(backupName.c_str());
        ::close(fd);
        return Outcome(Status::Failed, target,
                       SystemReason("cannot keep a copy of the earlier content beside " + target, error));
    }

    bool ok = ::lseek(fd, 0, SEEK_SET) == 0 && CAtomicFile::WriteAll(fd, data) &&
              ::ftruncate(fd, static_cast<off_t>(data.size())) == 0 && ::fsync(fd) == 0;
    const int error = ok ? 0 : errno;
    CFileTarget::Result result = Outcome(Status::Written, target, {});
    if (!ok) {
        // If copying back also fails, ok stays false, so the backup is not unlinked and its name
        // goes into the reason.
        const bool restored = CopyWhole(backup, fd);
        result = Outcome(Status::Failed, target,
                         SystemReason("cannot write " + target, error) +
                             (restored ? "; the earlier content is back"
                                       : "; the earlier content is kept in " + backupName));
        ok = restored;  // the copy goes only when the file holds a whole text
    }
    ::close(backup);
    ::close(fd);
    if (ok)
        ::unlink(backupName.c_str());
    return result;
}

}  // namespace

// lstat comes first so a link is seen as a link; ENOENT means a new file, made through Replace
// with no mode to keep.
CFileTarget::Result CFileTarget::Write(const std::string& path, std::string_view data)
{
    if (path.empty())
        return Outcome(Status::Failed, path, "no file name given");

    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno != ENOENT)
            return Outcome(Status::Failed, path, SystemReason("cannot look at " + path, errno));
        return Replace(path, data, nullptr);
    }
    std::string target = path;
    if (S_ISLNK(info.st_mode)) {
        if (!OwnedBySaver(info))
            return Outcome(Status::Refused, path,
                           "not saved to " + path + ": it is a symbolic link owned by another user (uid " +
                               std::to_string(info.st_uid) + ")");
        char resolved[PATH_MAX];
        // realpath resolves the whole chain; the second lstat replaces info, so the refusal checks
        // and the link count judge the final file, not the link.
        if (::realpath(path.c_str(), resolved) == nullptr || ::lstat(resolved, &info) != 0)
            return Outcome(Status::Refused, path, "not saved to " + path + ": it is a link to nothing");
        target = resolved;
    }
    const std::string refusal = RefusalOf(info);
    if (!refusal.empty())
        return Outcome(Status::Refused, target, "not saved to " + target + ": " + refusal);
    if (::access(target.c_str(), W_OK) != 0)
        return Outcome(Status::Refused, target, SystemReason("not saved to " + target, errno));
    // Other names share this inode, and renaming over one name would detach them from the new
    // content.
    if (info.st_nlink > 1)
        return WriteThrough(target, data, info);
    return Replace(target, data, &info);
}
