/*
 * Runs numbered repeating QTimers for one owner on the thread this object lives on. Arm and Kill
 * raise a per-id generation under the mutex and mark the id armed or not. They then apply the
 * change directly, or queue it to the owner's thread. applyArm and applyKill drop any request
 * whose generation is no longer the latest. Timeouts go through onTimeout, which reports to the
 * owner only while the id is still armed.
 */
#include "CQtTimerService.h"

#include <QThread>
#include <QTimer>

#include <algorithm>
#include <limits>

CQtTimerService::CQtTimerService(QObject* parent) : QObject(parent) {}

CQtTimerService::~CQtTimerService() = default;  // the QTimers are children

void CQtTimerService::SetOwner(ITimerOwner* owner)
{
    std::lock_guard lock(m_mutex);
    m_owner = owner;
}

bool CQtTimerService::onOwnerThread() const
{
    return QThread::currentThread() == thread();
}

bool CQtTimerService::Arm(unsigned id, unsigned ms)
{
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(m_mutex);
        // Without an owner nothing is armed, and false tells the caller so.
        if (!m_owner)
            return false;
        State& state = m_states[id];
        // Example: an Arm queued with generation 1 is followed by a Kill that makes it 2, so the
        // queued applyArm sees 2 and does nothing.
        generation = ++state.generation;
        state.armed = true;
    }
    if (onOwnerThread())
        applyArm(id, ms, generation);
    else
        QMetaObject::invokeMethod(
            this, [this, id, ms, generation] { applyArm(id, ms, generation); }, Qt::QueuedConnection);
    return true;
}

void CQtTimerService::Kill(unsigned id)
{
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_states.find(id);
        if (it == m_states.end())
            return;
        generation = ++it->second.generation;
        it->second.armed = false;
    }
    if (onOwnerThread())
        applyKill(id, generation);
    else
        QMetaObject::invokeMethod(
            this, [this, id, generation] { applyKill(id, generation); }, Qt::QueuedConnection);
}

bool CQtTimerService::IsArmed(unsigned id) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_states.find(id);
    return it != m_states.end() && it->second.armed;
}

void CQtTimerService::applyArm(unsigned id, unsigned ms, std::uint64_t generation)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_states[id].generation != generation)
            return;  // a later arm or kill supersedes this one
    }
    QTimer*& timer = m_timers[id];
    if (!timer) {
        // Each id gets its timer once, as a child of this object on the owner's thread, and later
        // arms reuse it.
        timer = new QTimer(this);
        timer->setTimerType(Qt::PreciseTimer);
        connect(timer, &QTimer::timeout, this, [this, id] { onTimeout(id); });
    }
    // QTimer::start takes int milliseconds, so larger requests are clamped to the int maximum. The
    // timer repeats until it is stopped.
    timer->start(static_cast<int>(std::min<unsigned>(ms, std::numeric_limits<int>::max())));
}

void CQtTimerService::applyKill(unsigned id, std::uint64_t generation)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_states[id].generation != generation)
            return;
    }
    auto it = m_timers.find(id);
    if (it != m_timers.end() && it->second)
        it->second->stop();
}

void CQtTimerService::onTimeout(unsigned id)
{
    ITimerOwner* owner = nullptr;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_states.find(id);
        if (it == m_states.end() || !it->second.armed)
            return;  // killed after the tick was queued
        // The owner is copied under the lock and called after the lock is released, so OnTimer may
        // call Arm or Kill, which take the same non-recursive mutex.
        owner = m_owner;
    }
    if (owner)
        owner->OnTimer(id);
}
