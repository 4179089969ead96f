#pragma once

#include "IDelay.h"

#include <atomic>
#include <chrono>

// A short precise delay: Wait busy-waits on std::chrono::steady_clock for
// the configured Length (sleeping would overshoot by far more than the
// microseconds wanted). A length of 0 returns at once.
class CSteadyDelay : public IDelay {
public:
    explicit CSteadyDelay(std::chrono::nanoseconds length = std::chrono::nanoseconds{0});

    void Wait() override;

    void SetLength(std::chrono::nanoseconds length);
    std::chrono::nanoseconds Length() const;

private:
    std::atomic<std::chrono::nanoseconds::rep> m_lengthNs;
};
