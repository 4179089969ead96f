/*
 * Runs timers and posted functions on the one thread inside Run, with all shared state under one
 * mutex. Arm, Kill, Post and Quit change that state and notify m_wake. Run then picks the next
 * posted function, or else the timer with the earliest due time. The lock is released around every
 * callback, so callbacks may call back into the service.
 */
#include "CEventLoopTimerService.h"

#include <algorithm>

void CEventLoopTimerService::SetOwner(ITimerOwner* owner)
{
    std::lock_guard lock(m_mutex);
    m_owner = owner;
}

bool CEventLoopTimerService::Arm(unsigned id, unsigned ms)
{
    std::lock_guard lock(m_mutex);
    // Without an owner nothing is stored, so no timer can fire into a null owner.
    if (m_owner == nullptr)
        return false;
    // Arming an id that already exists restarts its period from now.
    Armed& armed = m_armed[id];
    armed.period = std::chrono::milliseconds(std::max(ms, 1u));
    armed.due = std::chrono::steady_clock::now() + armed.period;
    // The notify makes Run choose its earliest deadline again.
    m_wake.notify_all();
    return true;
}

void CEventLoopTimerService::Kill(unsigned id)
{
    std::lock_guard lock(m_mutex);
    m_armed.erase(id);
    m_wake.notify_all();
}

void CEventLoopTimerService::Quit()
{
    std::lock_guard lock(m_mutex);
    m_quit = true;
    m_wake.notify_all();
}

void CEventLoopTimerService::Post(std::function<void()> function)
{
    if (!function)
        return;
    std::lock_guard lock(m_mutex);
    m_posted.push_back(std::move(function));
    m_wake.notify_all();
}

bool CEventLoopTimerService::IsLoopThread() const
{
    std::lock_guard lock(m_mutex);
    return m_loopThread == std::this_thread::get_id();
}

void CEventLoopTimerService::Run()
{
    std::unique_lock lock(m_mutex);
    m_loopThread = std::this_thread::get_id();
    while (!m_quit) {
        // Posted functions come first: every one already queued runs before any due timer.
        if (!m_posted.empty()) {
            auto function = std::move(m_posted.front());
            m_posted.pop_front();
            // Unlocking lets the function call Post, Arm or Kill without deadlocking.
            lock.unlock();
            function();
            // The function object is destroyed before the lock is taken again.
            function = nullptr;
            lock.lock();
            continue;
        }
        auto earliest = std::min_element(m_armed.begin(), m_armed.end(), [](const auto& a, const auto& b) {
            return a.second.due < b.second.due;
        });
        if (earliest == m_armed.end()) {
            m_wake.wait(lock);
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        Armed& armed = earliest->second;
        if (armed.due > now) {
            m_wake.wait_until(lock, armed.due);
            // A wait can end early on a notify, so the loop re-checks instead of firing.
            continue;  // anything may have changed meanwhile
        }
        // Due: schedule the next tick, dropping periods already missed.
        armed.due += armed.period;
        // With a 10 ms period, due at 100 and woken at 135: 110 is already past, so the next tick
        // is 145.
        if (armed.due <= now)
            armed.due = now + armed.period;
        const unsigned id = earliest->first;
        // The owner is copied under the lock and called after unlocking.
        ITimerOwner* owner = m_owner;
        lock.unlock();
        if (owner != nullptr)
            owner->OnTimer(id);
        lock.lock();
    }
    // Clearing the flag lets Run be called again and consumes a Quit that came before Run.
    m_quit = false;
    m_loopThread = std::thread::id();
}
