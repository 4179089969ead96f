#pragma once

#include <cstdint>

// When a server that the bus started for a client (-Automation) ends: as
// soon as the last client that held it has let go (or left the bus), or,
// when no client ever took a hold, after a spell of idleness with no hold
// and no running job. A server started by hand or by systemd never ends
// here. Time comes in from the caller, so tests need no clock.
class CServeLifetime {
public:
    enum class End {
        None,
        LastClientLeft,
        Idle
    };

    static constexpr std::uint64_t DefaultIdleLimitMs = 60000;

    CServeLifetime(bool launchedForClient, std::uint64_t idleLimitMs = DefaultIdleLimitMs)
        : m_launched(launchedForClient), m_idleLimitMs(idleLimitMs)
    {}

    // Called periodically with the clients' holds now, how many were ever
    // taken, and whether a search or sweep runs.
    End Check(int holds, int holdsTaken, bool busy, std::uint64_t nowMs);

private:
    bool m_launched;
    std::uint64_t m_idleLimitMs;
    bool m_started = false;
    std::uint64_t m_idleSinceMs = 0;
};
