#pragma once

#include "CLink.h"
#include "CLinkHdl.h"
#include "ITimerService.h"

#include <memory>

// A one-shot timer for the owner thread: Start arms timer 26505 on the
// timer service the object owns; when it fires, the timer stops (one shot)
// and calls its link as callback(receiver, this CTimer*).
//
// Threads: everything runs on the thread that delivers the service's ticks
// (the owner thread); the object is not guarded.
//
// A timer without a service (null) keeps its flags but never fires, as a
// timer whose window could not be created.
class CTimer : public CLinkHdl, public ITimerOwner {
public:
    static constexpr unsigned kTimerId = 26505;  // 0x6789
    static constexpr unsigned kDefaultPeriodMs = 10;

    explicit CTimer(std::unique_ptr<ITimerService> service);
    // Stop, then release the service.
    virtual ~CTimer();

    CTimer(const CTimer&) = delete;
    // Copies link, period, running and auto-repeat (not the service), and
    // starts this timer when running is set.
    CTimer& operator=(const CTimer& other);

    void Start();
    void Stop();

    // Returns the previous period; a running timer keeps its period until
    // the next Start.
    unsigned SetPeriod(unsigned ms);
    unsigned GetPeriod() const { return m_periodMs; }
    bool IsRunning() const { return m_running; }
    bool IsAutoRepeat() const { return m_autoRepeat; }

    // Returns the previous link.
    CLink SetLink(const CLink& link);
    CLink GetLink() const { return m_link; }

    bool HasService() const { return m_service != nullptr; }

    // Ticks of other ids are ignored.
    void OnTimer(unsigned id) override;

protected:
    CTimer(std::unique_ptr<ITimerService> service, bool autoRepeat);

private:
    std::unique_ptr<ITimerService> m_service;
    CLink m_link;
    unsigned m_periodMs = kDefaultPeriodMs;
    bool m_running = false;
    bool m_autoRepeat = false;
};
