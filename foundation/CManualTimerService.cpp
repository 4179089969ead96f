#include "CManualTimerService.h"

#include <algorithm>

CManualTimerService::CManualTimerService(CManualClock& clock) : m_clock(clock) {}

CManualTimerService::~CManualTimerService()
{
    std::lock_guard lock(m_mutex);
    for (auto& [id, armed] : m_armed)
        m_clock.cancel(armed.handle);
    m_armed.clear();
}

void CManualTimerService::setOwner(ITimerOwner* owner)
{
    std::lock_guard lock(m_mutex);
    m_owner = owner;
}

bool CManualTimerService::arm(unsigned id, unsigned ms)
{
    std::lock_guard lock(m_mutex);
    if (m_owner == nullptr)
        return false;
    auto [it, inserted] = m_armed.try_emplace(id);
    if (!inserted)
        m_clock.cancel(it->second.handle);
    it->second.periodMs = std::max(ms, 1u);
    scheduleNext(id, it->second, m_clock.now());
    return true;
}

void CManualTimerService::kill(unsigned id)
{
    std::lock_guard lock(m_mutex);
    auto it = m_armed.find(id);
    if (it == m_armed.end())
        return;
    m_clock.cancel(it->second.handle);
    m_armed.erase(it);
}

bool CManualTimerService::isArmed(unsigned id) const
{
    std::lock_guard lock(m_mutex);
    return m_armed.count(id) != 0;
}

unsigned CManualTimerService::periodOf(unsigned id) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_armed.find(id);
    return it == m_armed.end() ? 0 : it->second.periodMs;
}

void CManualTimerService::scheduleNext(unsigned id, Armed& armed, std::chrono::nanoseconds from)
{
    armed.generation = ++m_generation;
    const auto generation = armed.generation;
    armed.handle = m_clock.schedule(from + std::chrono::milliseconds(armed.periodMs),
                                    [this, id, generation] { fire(id, generation); });
}

void CManualTimerService::fire(unsigned id, std::uint64_t generation)
{
    ITimerOwner* owner;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_armed.find(id);
        if (it == m_armed.end() || it->second.generation != generation)
            return;
        // Re-arm before the call, so OnTimer may kill or re-arm the timer.
        scheduleNext(id, it->second, m_clock.now());
        owner = m_owner;
    }
    // Nothing of this object is touched after the call: OnTimer may destroy it.
    if (owner != nullptr)
        owner->OnTimer(id);
}
