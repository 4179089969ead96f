/*
 * Keeps events in m_events keyed by (due, handle), so map order gives time first and arming order
 * second. m_dueOf maps each handle to its due time so Cancel can rebuild the key. Schedule fills
 * both maps; Advance takes the earliest event, fires it and repeats; Cancel removes both entries.
 */
#include "CManualClock.h"

#include <algorithm>

std::chrono::nanoseconds CManualClock::Now() const
{
    std::lock_guard lock(m_mutex);
    return m_now;
}

void CManualClock::Advance(std::uint64_t ms)
{
    Advance(std::chrono::milliseconds(ms));
}

void CManualClock::AdvanceNs(std::uint64_t ns)
{
    Advance(std::chrono::nanoseconds(ns));
}

void CManualClock::Advance(std::chrono::nanoseconds duration)
{
    std::unique_lock lock(m_mutex);
    // A negative duration counts as zero, so time never moves back.
    const auto target = m_now + std::max(duration, std::chrono::nanoseconds{0});
    // One event at a time: each callback may arm or cancel others, so the
    // next due event is looked up afresh after every call.
    while (!m_events.empty()) {
        auto first = m_events.begin();
        const auto due = first->first.first;
        if (due > target)
            break;
        auto fire = std::move(first->second);
        // Both entries go before the call, so a callback cancelling its own handle does nothing.
        m_dueOf.erase(first->first.second);
        m_events.erase(first);
        if (due > m_now)
            m_now = due;
        // Unlocking lets callbacks Schedule, Cancel or read Now.
        lock.unlock();
        fire();
        fire = nullptr;
        lock.lock();
    }
    // With time at 0, an event due at 4 ms and Advance(10 ms), the callback sees 4 ms and time
    // ends at 10 ms.
    if (target > m_now)
        m_now = target;
}

std::size_t CManualClock::PendingCount() const
{
    std::lock_guard lock(m_mutex);
    return m_events.size();
}

bool CManualClock::NextDue(std::chrono::nanoseconds& due) const
{
    std::lock_guard lock(m_mutex);
    if (m_events.empty())
        return false;
    due = m_events.begin()->first.first;
    return true;
}

CManualClock::Handle CManualClock::Schedule(std::chrono::nanoseconds due, std::function<void()> fire)
{
    std::lock_guard lock(m_mutex);
    // Handles rise from 1 and break ties between equal due times.
    const Handle handle = m_nextHandle++;
    // A due time in the past is moved to now and fires at the next Advance, even Advance(0).
    if (due < m_now)
        due = m_now;
    m_events.emplace(Key{due, handle}, std::move(fire));
    m_dueOf.emplace(handle, due);
    return handle;
}

void CManualClock::Cancel(Handle handle)
{
    std::function<void()> dropped;  // destroyed after the lock is released
    {
        std::lock_guard lock(m_mutex);
        auto it = m_dueOf.find(handle);
        // An unknown handle, or one whose event has already fired, returns without change.
        if (it == m_dueOf.end())
            return;
        auto event = m_events.find(Key{it->second, handle});
        if (event != m_events.end()) {
            dropped = std::move(event->second);
            m_events.erase(event);
        }
        m_dueOf.erase(it);
    }
}
