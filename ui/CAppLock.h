#pragma once

#include <atomic>

// Application lock: counts the automation clients that keep the program
// alive. While it is held the main dialog refuses to close. Lock and Unlock
// may be called from any thread.
class CAppLock {
public:
    void Lock()
    {
        m_count.fetch_add(1);
        m_taken.fetch_add(1);
    }
    // An unlock without a lock is ignored.
    void Unlock()
    {
        int count = m_count.load();
        while (count > 0 && !m_count.compare_exchange_weak(count, count - 1)) {}
    }
    int Count() const { return m_count.load(); }
    bool IsLocked() const { return m_count.load() > 0; }
    // How often it was ever taken (a hold that came and went between two
    // looks still counts).
    int TimesTaken() const { return m_taken.load(); }

private:
    std::atomic<int> m_count{0};
    std::atomic<int> m_taken{0};
};
