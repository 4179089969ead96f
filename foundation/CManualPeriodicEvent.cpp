/*
 * Runs a callback on a manual clock by keeping one pending clock entry at a time: StartEvery
 * records the start and period and schedules tick 1, and each Fire schedules the next tick before
 * calling back. Every start and stop bumps a generation that each entry captures, so a Fire from
 * an earlier run returns without effect.
 */
#include "CManualPeriodicEvent.h"

#include <utility>

CManualPeriodicEvent::CManualPeriodicEvent(CManualClock& clock) : m_clock(clock) {}

CManualPeriodicEvent::~CManualPeriodicEvent()
{
    Stop();
}

bool CManualPeriodicEvent::Start(unsigned periodMs, Callback callback)
{
    return StartEvery(std::chrono::milliseconds(periodMs), std::move(callback));
}

bool CManualPeriodicEvent::StartEvery(std::chrono::nanoseconds period, Callback callback)
{
    if (period <= std::chrono::nanoseconds{0} || !callback)
        return false;
    std::shared_ptr<Callback> previous;  // released unlocked, after the swap
    std::lock_guard lock(m_mutex);
    if (m_callback)
        m_clock.Cancel(m_handle);
    previous = std::move(m_callback);
    m_callback = std::make_shared<Callback>(std::move(callback));
    m_period = period;
    // With m_nextTick at 1, the first tick falls one period after this moment.
    m_start = m_clock.Now();
    m_nextTick = 1;
    ++m_generation;
    ScheduleNext();
    return true;
}

void CManualPeriodicEvent::Stop()
{
    // Declared before the lock, so the old callback is destroyed after the mutex is released.
    std::shared_ptr<Callback> previous;
    std::lock_guard lock(m_mutex);
    if (!m_callback)
        return;
    m_clock.Cancel(m_handle);
    previous = std::move(m_callback);
    ++m_generation;
}

bool CManualPeriodicEvent::IsRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_callback != nullptr;
}

std::chrono::nanoseconds CManualPeriodicEvent::CurrentDeadline() const
{
    std::lock_guard lock(m_mutex);
    return m_currentDeadline;
}

unsigned long CManualPeriodicEvent::TickCount() const
{
    std::lock_guard lock(m_mutex);
    return m_ticks;
}

void CManualPeriodicEvent::ScheduleNext()
{
    const auto generation = m_generation;
    // Counted from start rather than from the last fire, so deadlines never drift: start 5 ms and
    // period 10 ms give 15, 25, 35 ms.
    const auto due = m_start + static_cast<std::chrono::nanoseconds::rep>(m_nextTick) * m_period;
    m_handle = m_clock.Schedule(due, [this, generation] { Fire(generation); });
}

void CManualPeriodicEvent::Fire(std::uint64_t generation)
{
    std::shared_ptr<Callback> callback;
    {
        std::lock_guard lock(m_mutex);
        if (generation != m_generation || !m_callback)
            return;
        m_currentDeadline = m_start + static_cast<std::chrono::nanoseconds::rep>(m_nextTick) * m_period;
        ++m_nextTick;
        ++m_ticks;
        // Scheduled before the call, so Stop or Start from inside the callback cancels this next
        // entry.
        ScheduleNext();
        callback = m_callback;
    }
    // The copy keeps the function alive if the callback stops, restarts or
    // destroys this event; nothing of this object is touched afterwards.
    (*callback)();
}
