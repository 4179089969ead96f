/*
 * Wraps a timer service it owns as a one-shot or auto-repeating timer: Start arms one fixed id,
 * and OnTimer turns that id's tick into a call of the link.
 */
#include "CTimer.h"

CTimer::CTimer(std::unique_ptr<ITimerService> service) : CTimer(std::move(service), false) {}

CTimer::CTimer(std::unique_ptr<ITimerService> service, bool autoRepeat)
    : m_service(std::move(service)), m_autoRepeat(autoRepeat)
{
    // Ticks reach OnTimer only once this object is the service's owner.
    if (m_service)
        m_service->SetOwner(this);
}

CTimer::~CTimer()
{
    // Stop comes first, so the fixed id is killed while the service still exists.
    Stop();
    m_service.reset();
}

CTimer& CTimer::operator=(const CTimer& other)
{
    if (this == &other)
        return *this;
    m_link = other.m_link;
    m_periodMs = other.m_periodMs;
    m_running = other.m_running;
    m_autoRepeat = other.m_autoRepeat;
    if (m_running)
        Start();
    return *this;
}

void CTimer::Start()
{
    if (m_service)
        m_service->Arm(kTimerId, m_periodMs);
    m_running = true;
}

void CTimer::Stop()
{
    m_running = false;
    if (m_service)
        m_service->Kill(kTimerId);
}

unsigned CTimer::SetPeriod(unsigned ms)
{
    const unsigned previous = m_periodMs;
    m_periodMs = ms;
    return previous;
}

CLink CTimer::SetLink(const CLink& link)
{
    const CLink previous = m_link;
    m_link = link;
    return previous;
}

void CTimer::OnTimer(unsigned id)
{
    if (id != kTimerId)
        return;
    // Stopping before the call lets the callback Start again; a Stop after the call would kill
    // that new arming.
    if (!m_autoRepeat)
        Stop();
    // Copy first: the callback may change the link or destroy this timer.
    const CLink link = m_link;
    link.Call(static_cast<void*>(this));
}
