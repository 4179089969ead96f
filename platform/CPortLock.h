#pragma once

#include <string>

// One instrument, one driver: an exclusive lock on a file that names a
// port (an open-file-description lock, so two holders in one process
// exclude each other as two processes do). The holder writes its process
// id into the file, so a refused program can say who holds the port. The
// lock goes with the object or the process; a stale file is no obstacle.
class CPortLock {
public:
    CPortLock() = default;
    ~CPortLock();
    CPortLock(const CPortLock&) = delete;
    CPortLock& operator=(const CPortLock&) = delete;

    enum class Result {
        Held,    // this object holds the port
        InUse,   // another holder has it: Problem() names the process
        Failed,  // the lock file cannot be used: Problem() says why
    };
    // Takes the lock on `path` (made when missing; a symbolic link is
    // refused).
    Result Acquire(const std::string& path);
    void Release();
    bool IsHeld() const { return m_fd >= 0; }
    // "in use by process 1234 (tarvik-plus)", or the system's reason.
    const std::string& Problem() const { return m_problem; }

private:
    int m_fd = -1;
    std::string m_problem;
};
