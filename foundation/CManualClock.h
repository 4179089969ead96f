#pragma once

#include "IClock.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

// Virtual time for tests. Manual services (CManualTimerService,
// CManualPeriodicEvent) schedule their due times here, and Advance() moves
// time forward, firing every due event in time order (ties in order of
// arming) on the advancing thread. Events armed by callbacks during an
// advance fire in the same advance if they fall inside its window. Time
// stands at each event's due time while its callback runs, and at the end
// of the window afterwards.
//
// The clock must outlive the services attached to it.
class CManualClock : public IClock {
public:
    using Handle = std::uint64_t;

    CManualClock() = default;
    ~CManualClock() override = default;

    CManualClock(const CManualClock&) = delete;
    CManualClock& operator=(const CManualClock&) = delete;

    std::chrono::nanoseconds Now() const override;

    // Moves time forward by `ms` milliseconds / by the given duration.
    void Advance(std::uint64_t ms);
    void Advance(std::chrono::nanoseconds duration);
    void AdvanceNs(std::uint64_t ns);

    // Number of events scheduled and not yet fired.
    std::size_t PendingCount() const;
    // Time of the next scheduled event; false if none.
    bool NextDue(std::chrono::nanoseconds& due) const;

    // For the manual services: schedules `fire` at absolute time `due`
    // (never earlier than now) and returns its handle; Cancel() drops it.
    Handle Schedule(std::chrono::nanoseconds due, std::function<void()> fire);
    void Cancel(Handle handle);

private:
    using Key = std::pair<std::chrono::nanoseconds, Handle>;  // due, arming order

    mutable std::mutex m_mutex;
    std::chrono::nanoseconds m_now{0};
    Handle m_nextHandle = 1;
    std::map<Key, std::function<void()>> m_events;
    std::map<Handle, std::chrono::nanoseconds> m_dueOf;
};
