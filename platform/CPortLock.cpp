/*
 * Takes an exclusive open-file-description lock on a lock file and writes the process id into it,
 * so another program is refused and can name the holder from that pid and /proc/<pid>/comm. The
 * lock lives as long as m_fd stays open; Acquire drops any held lock first, and Release and the
 * destructor close it.
 */
#include "CPortLock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The holder's process id as its file says, or 0.
long HolderOf(int fd)
{
    // At most 31 bytes are read into zeroed space, so strtol sees a terminated string.
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0)
        return 0;
    char* end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    // Text that is not a number, or a pid of 0 or below, gives 0.
    return end != text && pid > 0 ? pid : 0;
}

// The program name of a process ("tarvik-plus"), empty when unknown.
std::string ProgramOf(long pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/comm";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char name[64] = {};
    const ssize_t n = ::read(fd, name, sizeof name - 1);
    ::close(fd);
    std::string text(name, n > 0 ? static_cast<std::size_t>(n) : 0);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\0'))
        text.pop_back();
    return text;
}

}  // namespace

CPortLock::~CPortLock()
{
    Release();
}

CPortLock::Result CPortLock::Acquire(const std::string& path)
{
    Release();
    m_problem.clear();
    // O_NOFOLLOW refuses a lock path that is a symbolic link.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        m_problem = "cannot use the lock file " + path + ": " + std::strerror(errno);
        return Result::Failed;
    }
    // Zero start and length lock the whole file.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // F_OFD_SETLK does not wait; EAGAIN or EACCES means another open description holds the lock.
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        const int error = errno;
        if (error == EAGAIN || error == EACCES) {
            const long pid = HolderOf(fd);
            const std::string program = pid ? ProgramOf(pid) : std::string();
            m_problem = pid ? "in use by process " + std::to_string(pid) +
                                  (program.empty() ? std::string() : " (" + program + ")")
                            : std::string("in use by another program");
            ::close(fd);
            return Result::InUse;
        }
        m_problem = "cannot lock " + path + ": " + std::strerror(error);
        ::close(fd);
        return Result::Failed;
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    // Truncating first keeps a shorter pid from leaving digits of an older one.
    if (::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        m_problem = "cannot write the lock file " + path + ": " + std::strerror(errno);
        ::close(fd);
        return Result::Failed;
    }
    m_fd = fd;
    return Result::Held;
}

void CPortLock::Release()
{
    if (m_fd < 0)
        return;
    // Closing the only descriptor of the description ends its lock.
    ::close(m_fd);
    m_fd = -1;
}
