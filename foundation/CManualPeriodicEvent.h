#pragma once

#include "CManualClock.h"
#include "IPeriodicEvent.h"

#include <cstdint>
#include <memory>
#include <mutex>

// Periodic event on a CManualClock: the callback runs inline on the thread
// calling Advance(), at start + k * period. Stop, Start and destruction
// work from inside the callback.
class CManualPeriodicEvent : public IPeriodicEvent {
public:
    explicit CManualPeriodicEvent(CManualClock& clock);
    ~CManualPeriodicEvent() override;

    CManualPeriodicEvent(const CManualPeriodicEvent&) = delete;
    CManualPeriodicEvent& operator=(const CManualPeriodicEvent&) = delete;

    // False for a zero period or an empty callback.
    bool Start(unsigned periodMs, Callback callback) override;
    bool StartEvery(std::chrono::nanoseconds period, Callback callback) override;
    void Stop() override;
    bool IsRunning() const override;
    std::chrono::nanoseconds CurrentDeadline() const override;

    // Number of callbacks made since construction (for tests).
    unsigned long TickCount() const;

private:
    void ScheduleNext();
    void Fire(std::uint64_t generation);

    CManualClock& m_clock;
    mutable std::mutex m_mutex;
    std::shared_ptr<Callback> m_callback;
    std::chrono::nanoseconds m_period{0};
    std::chrono::nanoseconds m_start{0};
    std::uint64_t m_nextTick = 0;    // k of the next deadline start + k*period
    std::uint64_t m_generation = 0;  // bumped by Start and Stop
    CManualClock::Handle m_handle = 0;
    unsigned long m_ticks = 0;
    std::chrono::nanoseconds m_currentDeadline{0};
};
