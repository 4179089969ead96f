#pragma once

#include "CPortLock.h"
#include "IPortIO.h"

#include <cstdint>
#include <mutex>
#include <string>

// Decorator that lets one program at a time drive a port: granting access
// takes a lock file for the port's base address in a folder handed in (the
// one of the user's settings store), and revoking gives it back. While
// another program holds it, the grant fails, nothing reaches the port
// (reads show an empty port) and LastError names the holding process.
class CLockingPortIO : public IPortIO {
public:
    // `inner` must outlive the decorator; lock files are named
    // "<folder>/<stem>.port-<base in hex>.lock".
    CLockingPortIO(IPortIO& inner, std::string folder, std::string stem);

    std::uint16_t GetLptBaseAddress(int n) override { return m_inner.GetLptBaseAddress(n); }
    bool GrantPortAccess(std::uint16_t first, std::uint16_t last) override;
    bool RevokePortAccess(std::uint16_t first, std::uint16_t last) override;
    void WritePort(std::uint16_t port, std::uint8_t value) override;
    std::uint16_t ReadPortWord(std::uint16_t port) override;
    std::string Name() const override { return m_inner.Name(); }
    std::string LastError() const override;

    // The lock file of a base address.
    std::string LockPath(std::uint16_t base) const;

private:
    IPortIO& m_inner;
    std::string m_folder;
    std::string m_stem;
    CPortLock m_lock;
    // Another program held the port at the last grant: nothing goes to it
    // until a grant succeeds. Only the link's users (under the model's
    // lock) change and read it.
    bool m_blocked = false;
    mutable std::mutex m_mutex;  // guards m_error
    std::string m_error;
};
