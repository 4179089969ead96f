/*
 * Busy-waits on steady_clock for a length kept in an atomic, so SetLength may run on another
 * thread while Wait is running.
 */
#include "CSteadyDelay.h"

CSteadyDelay::CSteadyDelay(std::chrono::nanoseconds length) : m_lengthNs(length.count()) {}

void CSteadyDelay::Wait()
{
    // The length is read once per wait, so a SetLength during a wait changes only later waits.
    const std::chrono::nanoseconds length{m_lengthNs.load(std::memory_order_relaxed)};
    if (length <= std::chrono::nanoseconds{0})
        return;
    const auto end = std::chrono::steady_clock::now() + length;
    while (std::chrono::steady_clock::now() < end) {}
}

void CSteadyDelay::SetLength(std::chrono::nanoseconds length)
{
    m_lengthNs.store(length.count(), std::memory_order_relaxed);
}

std::chrono::nanoseconds CSteadyDelay::Length() const
{
    return std::chrono::nanoseconds{m_lengthNs.load(std::memory_order_relaxed)};
}
