#include "CLockingPortIO.h"

#include <cstdio>

CLockingPortIO::CLockingPortIO(IPortIO& inner, std::string folder, std::string stem)
    : m_inner(inner), m_folder(std::move(folder)), m_stem(std::move(stem))
{}

std::string CLockingPortIO::LockPath(std::uint16_t base) const
{
    char hex[8];
    std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(base));
    return m_folder + "/" + m_stem + ".port-" + hex + ".lock";
}

bool CLockingPortIO::GrantPortAccess(std::uint16_t first, std::uint16_t last)
{
    const CPortLock::Result taken = m_lock.Acquire(LockPath(first));
    m_blocked = taken == CPortLock::Result::InUse;
    if (m_blocked) {
        char base[8];
        std::snprintf(base, sizeof base, "0x%x", static_cast<unsigned>(first));
        std::lock_guard lock(m_mutex);
        m_error = "the port at " + std::string(base) + " is " + m_lock.Problem() +
                  "; end that program, or choose another port";
        return false;
    }
    {
        std::lock_guard lock(m_mutex);
        m_error.clear();
    }
    // A lock file that cannot be made (a read-only folder) does not keep
    // the box from its only driver.
    if (m_inner.GrantPortAccess(first, last))
        return true;
    // Access was not granted: the port is free for another program.
    m_lock.Release();
    return false;
}

bool CLockingPortIO::RevokePortAccess(std::uint16_t first, std::uint16_t last)
{
    if (m_blocked)
        return false;
    const bool revoked = m_inner.RevokePortAccess(first, last);
    m_lock.Release();
    return revoked;
}

void CLockingPortIO::WritePort(std::uint16_t port, std::uint8_t value)
{
    // Another program drives this port: nothing goes to it from here.
    if (!m_blocked)
        m_inner.WritePort(port, value);
}

std::uint16_t CLockingPortIO::ReadPortWord(std::uint16_t port)
{
    // What an empty port reads: every line high.
    return m_blocked ? std::uint16_t{0xffff} : m_inner.ReadPortWord(port);
}

std::string CLockingPortIO::LastError() const
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_error.empty())
            return m_error;
    }
    return m_inner.LastError();
}
