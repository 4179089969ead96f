/*
 * Checks that a sweep holds each point for at least the step time after its frequency is written,
 * even when the sweep's periodic event fires late. LatePeriodicEvent drives that event on the
 * manual clock. Start schedules tick 1 at start plus one period. Each firing schedules the next
 * tick before it runs the callback, and every lateEvery-th schedule is pushed back by late. A
 * generation counter makes firings left over from a stopped or restarted run do nothing.
 */
#include <gtest/gtest.h>

#include "CManualClock.h"
#include "CManualTimerService.h"
#include "CSimConfig.h"
#include "CSimulatedBox.h"
#include "CSteadyDelay.h"
#include "CTarvik.h"
#include "IPeriodicEvent.h"
#include "RunClockUntil.h"
#include "SearchRange.h"

#include <chrono>
#include <cstdint>
#include <memory>

// Every point of a sweep is held the whole step time, counted from the
// moment its frequency was written, also after a tick that came late.

namespace {

using namespace std::chrono_literals;

// A periodic event on the manual clock whose every `lateEvery`-th tick
// comes `late` after its due time, as a busy machine's would.
class LatePeriodicEvent : public IPeriodicEvent {
public:
    LatePeriodicEvent(CManualClock& clock, std::chrono::nanoseconds late, unsigned lateEvery)
        : m_clock(clock), m_late(late), m_lateEvery(lateEvery)
    {}
    ~LatePeriodicEvent() override { Stop(); }

    bool Start(unsigned periodMs, Callback callback) override
    {
        // Cancels any pending tick and moves the generation on, so a restart never fires the old
        // callback.
        Stop();
        // Held by a shared_ptr, so Fire keeps the callback alive while it runs even if the
        // callback calls Stop.
        m_callback = std::make_shared<Callback>(std::move(callback));
        m_period = std::chrono::milliseconds(periodMs);
        m_start = m_clock.Now();
        m_tick = 1;
        Schedule();
        return true;
    }
    void Stop() override
    {
        if (m_callback)
            m_clock.Cancel(m_handle);
        m_callback.reset();
        ++m_generation;
    }
    bool IsRunning() const override { return m_callback != nullptr; }

private:
    void Schedule()
    {
        // Due times count from m_start, so lateness does not add up. With a 10 ms period, 7 ms
        // late and every third tick late, ticks fall at 10, 20, 37, 40, 50 and 67 ms.
        auto due = m_start + static_cast<std::int64_t>(m_tick) * m_period;
        if (++m_scheduled % m_lateEvery == 0)
            due += m_late;
        const std::uint64_t generation = m_generation;
        m_handle = m_clock.Schedule(due, [this, generation] { Fire(generation); });
    }
    void Fire(std::uint64_t generation)
    {
        // Ignores a firing scheduled before the last Stop or Start.
        if (generation != m_generation || !m_callback)
            return;
        const auto callback = m_callback;
        ++m_tick;
        // The next tick is scheduled first, so a Stop called from the callback cancels it.
        Schedule();
        (*callback)();
    }

    CManualClock& m_clock;
    std::chrono::nanoseconds m_late;
    unsigned m_lateEvery;
    std::shared_ptr<Callback> m_callback;
    std::chrono::nanoseconds m_period{0};
    std::chrono::nanoseconds m_start{0};
    std::uint64_t m_tick = 0;
    std::uint64_t m_scheduled = 0;
    std::uint64_t m_generation = 0;
    CManualClock::Handle m_handle = 0;
};

TEST(SweepHoldTime, EveryPointIsHeldTheStepTimeAfterItsWrite)
{
    CManualClock clock;
    CSimulatedBox box(CSimConfig{}, &clock);
    CSteadyDelay delay;
    CManualTimerService timers(clock);
    LatePeriodicEvent sweepEvent(clock, 7ms, 3);  // every third tick 7 ms late
    CTarvik model(box, delay, timers, sweepEvent);
    // Gives the model the clock its hold times are measured with. The second test leaves this out
    // and expects no points measured.
    model.SetClock(&clock);
    ASSERT_TRUE(model.OpenPort("1"));
    model.SetOpMode(CTarvik::ModeConstantAmplitude);
    SetSearchRange(model, 150000.0, 150600.0, 10.0, 10);
    ASSERT_EQ(model.StartFreqSweep(), 1);
    ASSERT_TRUE(RunClockUntil(clock, 5000, [&] { return !model.IsBusy(); }));
    // A 150000 to 150600 Hz range in 10 Hz steps gives 600 / 10 + 1 = 61 points.
    ASSERT_EQ(model.GetSweepCount(), 61u);

    const CSettleTimes::Summary held = model.GetSweepSettleTimes();
    EXPECT_EQ(held.points, 61u);
    EXPECT_EQ(held.shortPoints, 0u);
    EXPECT_GE(held.minMs, 10.0);
    EXPECT_LT(held.medianMs, 17.5);  // a late tick lengthens its point, no more
    EXPECT_TRUE(model.GetSweepFit().settled);
}

TEST(SweepHoldTime, NotMeasuredWithoutAClock)
{
    CManualClock clock;
    CSimulatedBox box(CSimConfig{}, &clock);
    CSteadyDelay delay;
    CManualTimerService timers(clock);
    // With lateEvery 1 and 0 ms late, every tick comes on time.
    LatePeriodicEvent sweepEvent(clock, 0ms, 1);
    CTarvik model(box, delay, timers, sweepEvent);
    ASSERT_TRUE(model.OpenPort("1"));
    model.SetOpMode(CTarvik::ModeConstantAmplitude);
    SetSearchRange(model, 150000.0, 150100.0, 10.0, 10);
    ASSERT_EQ(model.StartFreqSweep(), 1);
    ASSERT_TRUE(RunClockUntil(clock, 5000, [&] { return !model.IsBusy(); }));
    EXPECT_EQ(model.GetSweepSettleTimes().points, 0u);
}

}  // namespace
