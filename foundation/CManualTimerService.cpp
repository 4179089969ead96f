/*
 * Keeps repeating timers by id on a manual clock, each a map entry holding its period, pending
 * clock handle and generation. Arm creates or replaces the entry and schedules it one period ahead
 * of now. Each Fire whose generation still matches schedules the next one and then calls the
 * owner's OnTimer outside the lock.
 */
#include "CManualTimerService.h"

#include <algorithm>

CManualTimerService::CManualTimerService(CManualClock& clock) : m_clock(clock) {}

CManualTimerService::~CManualTimerService()
{
    std::lock_guard lock(m_mutex);
    for (auto& [id, armed] : m_armed)
        m_clock.Cancel(armed.handle);
    m_armed.clear();
}

void CManualTimerService::SetOwner(ITimerOwner* owner)
{
    std::lock_guard lock(m_mutex);
    m_owner = owner;
}

bool CManualTimerService::Arm(unsigned id, unsigned ms)
{
    std::lock_guard lock(m_mutex);
    if (m_owner == nullptr)
        return false;
    auto [it, inserted] = m_armed.try_emplace(id);
    if (!inserted)
        m_clock.Cancel(it->second.handle);
    // A period of 0 becomes 1 ms, so a timer never falls due at the moment it is armed.
    it->second.periodMs = std::max(ms, 1u);
    ScheduleNext(id, it->second, m_clock.Now());
    return true;
}

void CManualTimerService::Kill(unsigned id)
{
    std::lock_guard lock(m_mutex);
    auto it = m_armed.find(id);
    if (it == m_armed.end())
        return;
    m_clock.Cancel(it->second.handle);
    m_armed.erase(it);
}

bool CManualTimerService::IsArmed(unsigned id) const
{
    std::lock_guard lock(m_mutex);
    return m_armed.count(id) != 0;
}

unsigned CManualTimerService::PeriodOf(unsigned id) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_armed.find(id);
    return it == m_armed.end() ? 0 : it->second.periodMs;
}

void CManualTimerService::ScheduleNext(unsigned id, Armed& armed, std::chrono::nanoseconds from)
{
    // One counter across all ids gives each schedule a unique generation, so a Fire left over from
    // a cancelled or replaced schedule is dropped.
    armed.generation = ++m_generation;
    const auto generation = armed.generation;
    armed.handle = m_clock.Schedule(from + std::chrono::milliseconds(armed.periodMs),
                                    [this, id, generation] { Fire(id, generation); });
}

void CManualTimerService::Fire(unsigned id, std::uint64_t generation)
{
    ITimerOwner* owner;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_armed.find(id);
        if (it == m_armed.end() || it->second.generation != generation)
            return;
        // Re-arm before the call, so OnTimer may kill or re-arm the timer.
        ScheduleNext(id, it->second, m_clock.Now());
        owner = m_owner;
    }
    // Nothing of this object is touched after the call: OnTimer may destroy it.
    if (owner != nullptr)
        owner->OnTimer(id);
}
