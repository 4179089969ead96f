#pragma once

#include <string>

// What Linux grants a timing-critical thread without asking for root:
// real-time priority (SCHED_FIFO) up to RLIMIT_RTPRIO, a timer slack of
// 1 ns (PR_SET_TIMERSLACK) so absolute sleeps wake on time, and locked
// memory (mlockall) where RLIMIT_MEMLOCK is unlimited, so a step never
// waits for a page. Each is tried once and kept where refused; the result
// says which were granted, for the log.
class CRealTimeGrant {
public:
    // Priority asked for (of 1..99): above ordinary real-time helpers,
    // below the kernel's own threads.
    static constexpr int kWantedPriority = 20;

    // Applies what can be had to the calling thread (memory locking to the
    // whole process, once).
    static CRealTimeGrant ApplyToCurrentThread();

    bool Fifo() const { return m_priority > 0; }
    int Priority() const { return m_priority; }
    // The timer slack the kernel applies to the thread now, ns (negative
    // when it cannot say).
    int TimerSlackNs() const { return m_timerSlackNs; }
    bool TimerSlack() const { return m_timerSlackNs >= 0 && m_timerSlackNs <= 1; }
    bool MemoryLocked() const { return m_memoryLocked; }
    // One line: "sweep thread: SCHED_FIFO priority 20, timer slack 0 ns,
    // memory locked" or what was refused and why.
    std::string Describe(const std::string& threadName) const;

private:
    int m_priority = 0;
    int m_timerSlackNs = -1;
    bool m_memoryLocked = false;
    std::string m_fifoRefusal;
    std::string m_memoryRefusal;
};
