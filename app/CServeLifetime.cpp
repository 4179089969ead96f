#include "CServeLifetime.h"

CServeLifetime::End CServeLifetime::Check(int holds, int holdsTaken, bool busy, std::uint64_t nowMs)
{
    if (!m_launched)
        return End::None;
    if (!m_started) {
        m_started = true;
        m_idleSinceMs = nowMs;
    }
    if (holds > 0) {
        m_idleSinceMs = nowMs;
        return End::None;
    }
    // A client that held us and is gone: nobody will read what runs now.
    if (holdsTaken > 0)
        return End::LastClientLeft;
    if (busy) {
        m_idleSinceMs = nowMs;
        return End::None;
    }
    return nowMs - m_idleSinceMs >= m_idleLimitMs ? End::Idle : End::None;
}
