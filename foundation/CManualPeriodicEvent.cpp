#include "CManualPeriodicEvent.h"

CManualPeriodicEvent::CManualPeriodicEvent(CManualClock& clock) : m_clock(clock) {}

CManualPeriodicEvent::~CManualPeriodicEvent()
{
    Stop();
}

bool CManualPeriodicEvent::Start(unsigned periodMs, Callback callback)
{
    if (periodMs == 0 || !callback)
        return false;
    std::shared_ptr<Callback> previous;  // released unlocked, after the swap
    std::lock_guard lock(m_mutex);
    if (m_callback)
        m_clock.cancel(m_handle);
    previous = std::move(m_callback);
    m_callback = std::make_shared<Callback>(std::move(callback));
    m_period = std::chrono::milliseconds(periodMs);
    m_start = m_clock.now();
    m_nextTick = 1;
    ++m_generation;
    scheduleNext();
    return true;
}

void CManualPeriodicEvent::Stop()
{
    std::shared_ptr<Callback> previous;
    std::lock_guard lock(m_mutex);
    if (!m_callback)
        return;
    m_clock.cancel(m_handle);
    previous = std::move(m_callback);
    ++m_generation;
}

bool CManualPeriodicEvent::IsRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_callback != nullptr;
}

unsigned long CManualPeriodicEvent::tickCount() const
{
    std::lock_guard lock(m_mutex);
    return m_ticks;
}

void CManualPeriodicEvent::scheduleNext()
{
    const auto generation = m_generation;
    const auto due = m_start + static_cast<std::chrono::nanoseconds::rep>(m_nextTick) * m_period;
    m_handle = m_clock.schedule(due, [this, generation] { fire(generation); });
}

void CManualPeriodicEvent::fire(std::uint64_t generation)
{
    std::shared_ptr<Callback> callback;
    {
        std::lock_guard lock(m_mutex);
        if (generation != m_generation || !m_callback)
            return;
        ++m_nextTick;
        ++m_ticks;
        scheduleNext();
        callback = m_callback;
    }
    // The copy keeps the function alive if the callback stops, restarts or
    // destroys this event; nothing of this object is touched afterwards.
    (*callback)();
}
