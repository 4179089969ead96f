#pragma once

// Window-timer replacement: a service that calls its owner's OnTimer(id) on
// the owner's thread. Arming an id that is already armed replaces it, as
// window timers do. Arm() and Kill() may be called from any thread.
class ITimerOwner {
public:
    virtual void OnTimer(unsigned id) = 0;

protected:
    ~ITimerOwner() = default;
};

class ITimerService {
public:
    virtual ~ITimerService() = default;

    // The owner whose OnTimer receives the ticks; set once before arming.
    virtual void SetOwner(ITimerOwner* owner) = 0;
    // Starts (or restarts) timer `id` with a period of `ms` milliseconds.
    // Returns false when the timer could not be set.
    virtual bool Arm(unsigned id, unsigned ms) = 0;
    // Stops timer `id`; a tick already queued for it is dropped.
    virtual void Kill(unsigned id) = 0;
};
