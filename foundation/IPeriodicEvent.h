#pragma once

#include <functional>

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
};
