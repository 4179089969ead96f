#pragma once

#include <chrono>
#include <functional>
#include <utility>

// A periodic event that calls back on a thread of its own at a fixed period.
// Start, Stop and destruction never deadlock, whether called from inside the
// callback or from another thread. When Stop returns on another thread, the
// callback is not running and will not run again; Stop from inside the
// callback returns at once and no further call follows.
class IPeriodicEvent {
public:
    using Callback = std::function<void()>;

    virtual ~IPeriodicEvent() = default;
    // Starts calling `callback` every `periodMs` milliseconds (a running
    // event is stopped first). Returns false if it could not be started.
    virtual bool Start(unsigned periodMs, Callback callback) = 0;
    virtual void Stop() = 0;
    virtual bool IsRunning() const = 0;

    // Start with a period finer than a millisecond. The default serves
    // whole milliseconds only and refuses anything else.
    virtual bool StartEvery(std::chrono::nanoseconds period, Callback callback)
    {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(period);
        if (ms != period || ms.count() <= 0)
            return false;
        return Start(static_cast<unsigned>(ms.count()), std::move(callback));
    }
    // Inside the callback: the deadline of the tick being run, on the
    // event's own clock (tick k of a start at t0 is due at t0 + k period);
    // 0 where the event does not know it.
    virtual std::chrono::nanoseconds CurrentDeadline() const { return {}; }
};
