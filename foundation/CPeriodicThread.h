#pragma once

#include "IPeriodicEvent.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

// Periodic event on a thread of its own. Tick k is due at start + k*period
// (absolute deadlines, no drift); the thread waits on a condition variable
// until shortly before each deadline and then sleeps to it with
// clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME). A tick late by more than
// a period skips the missed ticks instead of bursting to catch up.
//
// With real time asked for, the thread takes what Linux grants it
// (CRealTimeGrant: SCHED_FIFO, 1 ns timer slack, locked memory) when it
// starts, and hands the one-line account of it to `report` once.
//
// Start, Stop and destruction work from inside the callback and from other
// threads. Stop (or Start, or destruction) on another thread waits for a
// running callback to return, so never call them while holding a lock that
// the callback takes. Stop from inside the callback returns at once.
class CPeriodicThread : public IPeriodicEvent {
public:
    struct Options {
        bool realTime = false;
        std::string name = "periodic thread";  // for the account of the grant
        std::function<void(const std::string&)> report;
    };

    CPeriodicThread();
    explicit CPeriodicThread(Options options);
    ~CPeriodicThread() override;

    CPeriodicThread(const CPeriodicThread&) = delete;
    CPeriodicThread& operator=(const CPeriodicThread&) = delete;

    // False for a zero period, an empty callback, or when the thread could
    // not be created.
    bool Start(unsigned periodMs, Callback callback) override;
    // The same with any period above 0.
    bool StartEvery(std::chrono::nanoseconds period, Callback callback) override;
    void Stop() override;
    bool IsRunning() const override;

    // Inside the callback: the deadline (CLOCK_MONOTONIC time) of the tick
    // being run, for measuring lateness.
    std::chrono::nanoseconds CurrentDeadline() const override;
    // Ticks skipped because the thread was late by more than a period.
    unsigned long SkippedTicks() const;
    // The account of the real-time grant once the thread runs; empty before
    // or without real time.
    std::string GrantReport() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};
