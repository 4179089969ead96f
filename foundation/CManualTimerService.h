#pragma once

#include "CManualClock.h"
#include "ITimerService.h"

#include <cstdint>
#include <map>
#include <mutex>

// Timer service on a CManualClock: repeating timers that fire inline on the
// thread calling Advance(). Arming an armed id replaces it (its period is
// measured from the new arming); kill drops it. A period of 0 runs as 1 ms.
class CManualTimerService : public ITimerService {
public:
    explicit CManualTimerService(CManualClock& clock);
    ~CManualTimerService() override;

    CManualTimerService(const CManualTimerService&) = delete;
    CManualTimerService& operator=(const CManualTimerService&) = delete;

    void SetOwner(ITimerOwner* owner) override;
    // False when no owner is set.
    bool Arm(unsigned id, unsigned ms) override;
    void Kill(unsigned id) override;

    // For tests: whether `id` is armed, and its period (0 if not armed).
    bool IsArmed(unsigned id) const;
    unsigned PeriodOf(unsigned id) const;

private:
    struct Armed {
        unsigned periodMs = 0;
        CManualClock::Handle handle = 0;
        std::uint64_t generation = 0;
    };

    void ScheduleNext(unsigned id, Armed& armed, std::chrono::nanoseconds from);
    void Fire(unsigned id, std::uint64_t generation);

    CManualClock& m_clock;
    mutable std::mutex m_mutex;
    ITimerOwner* m_owner = nullptr;
    std::map<unsigned, Armed> m_armed;
    std::uint64_t m_generation = 0;
};
