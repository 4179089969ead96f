/*
 * Drives a simulated clock by hand. CManualClock keeps a queue of scheduled callbacks and runs
 * them in due-time order while Advance moves time forward; ties run in scheduling order.
 * CManualTimerService and CManualPeriodicEvent both schedule on such a clock, so one Advance
 * interleaves repeating timer ticks and periodic events in time order. Callbacks may schedule,
 * cancel, kill, rearm or even destroy their own source while the clock is advancing.
 */
#include <gtest/gtest.h>

#include "CManualClock.h"
#include "CManualPeriodicEvent.h"
#include "CManualTimerService.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Logs "<name><id>@<ms>" for each tick, with the clock's time.
struct LoggingOwner : ITimerOwner {
    // The owner appends name, id and the clock's time in milliseconds to the shared log, then runs
    // the optional hook.
    LoggingOwner(std::string n, CManualClock& c, std::vector<std::string>& l)
        : name(std::move(n)), clock(c), log(l)
    {}
    virtual ~LoggingOwner() = default;
    void OnTimer(unsigned id) override
    {
        log.push_back(name + std::to_string(id) + "@" + Ms());
        if (onTimer)
            onTimer(id);
    }
    std::string Ms() const
    {
        return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(clock.Now()).count());
    }
    std::string name;
    CManualClock& clock;
    std::vector<std::string>& log;
    std::function<void(unsigned)> onTimer;
};

class ManualClockTest : public ::testing::Test {
protected:
    std::string Now() const
    {
        return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(clock.Now()).count());
    }

    CManualClock clock;
    std::vector<std::string> log;
};

}  // namespace

TEST_F(ManualClockTest, AdvanceMovesTimeInEveryUnit)
{
    EXPECT_EQ(clock.Now(), 0ns);
    clock.Advance(5);
    clock.AdvanceNs(250);
    clock.Advance(3us);
    EXPECT_EQ(clock.Now(), 5ms + 250ns + 3us);
    // A negative step is ignored, and the time stays where it was.
    clock.Advance(-1ms);  // time never runs backwards
    EXPECT_EQ(clock.Now(), 5ms + 250ns + 3us);
}

TEST_F(ManualClockTest, EventsFireInTimeOrderTiesInArmingOrder)
{
    // Schedule takes an absolute due time. Later tests pass clock.Now() plus an offset.
    clock.Schedule(20ms, [&] { log.push_back("c@" + Now()); });
    clock.Schedule(10ms, [&] { log.push_back("a@" + Now()); });
    clock.Schedule(10ms, [&] { log.push_back("b@" + Now()); });
    // Due at 31 ms, this one is still pending after the clock advances to 30, which is why the
    // pending count is 1.
    clock.Schedule(31ms, [&] { log.push_back("late"); });
    std::chrono::nanoseconds due{};
    ASSERT_TRUE(clock.NextDue(due));
    EXPECT_EQ(due, 10ms);
    clock.Advance(30);
    EXPECT_EQ(log, (std::vector<std::string>{"a@10", "b@10", "c@20"}));
    EXPECT_EQ(clock.Now(), 30ms);
    EXPECT_EQ(clock.PendingCount(), 1u);
}

TEST_F(ManualClockTest, EventsArmedDuringAdvanceFireInsideTheWindow)
{
    clock.Schedule(10ms, [&] {
        log.push_back("first@" + Now());
        clock.Schedule(clock.Now() + 5ms, [&] { log.push_back("inside@" + Now()); });
        clock.Schedule(clock.Now() + 50ms, [&] { log.push_back("outside@" + Now()); });
        // A callback scheduled for the current time runs within the same Advance, right after the
        // callback that scheduled it and before inside@15.
        clock.Schedule(clock.Now(), [&] { log.push_back("now@" + Now()); });
    });
    clock.Advance(20);
    EXPECT_EQ(log, (std::vector<std::string>{"first@10", "now@10", "inside@15"}));
    clock.Advance(40);
    EXPECT_EQ(log.back(), "outside@60");
}

TEST_F(ManualClockTest, CancelledEventsNeverFire)
{
    const auto handle = clock.Schedule(10ms, [&] { log.push_back("cancelled"); });
    clock.Schedule(5ms, [&] { clock.Cancel(handle); });
    clock.Cancel(12345);  // unknown handles are ignored
    clock.Advance(20);
    EXPECT_TRUE(log.empty());
}

TEST_F(ManualClockTest, TimerServiceRepeatsReplacesAndKills)
{
    CManualTimerService service(clock);
    LoggingOwner owner("t", clock, log);
    EXPECT_FALSE(service.Arm(1, 10));  // no owner yet
    service.SetOwner(&owner);
    EXPECT_TRUE(service.Arm(1, 10));
    EXPECT_TRUE(service.Arm(2, 25));
    clock.Advance(30);
    // A worked trace: timer 1 every 10 ms gives 10, 20 and 30. Timer 2 every 25 ms gives 25 only
    // within 30 ms.
    EXPECT_EQ(log, (std::vector<std::string>{"t1@10", "t1@20", "t2@25", "t1@30"}));

    log.clear();
    // Now at 30, the replaced period of 15 gives ticks at 45 and 60.
    EXPECT_TRUE(service.Arm(1, 15));  // replaces: next tick 15 ms from now
    EXPECT_EQ(service.PeriodOf(1), 15u);
    service.Kill(2);
    EXPECT_FALSE(service.IsArmed(2));
    clock.Advance(30);
    EXPECT_EQ(log, (std::vector<std::string>{"t1@45", "t1@60"}));
    service.Kill(7);  // killing an unarmed id does nothing
}

TEST_F(ManualClockTest, TimerCallbacksMayKillAndRearm)
{
    CManualTimerService service(clock);
    LoggingOwner owner("t", clock, log);
    service.SetOwner(&owner);
    owner.onTimer = [&](unsigned id) {
        if (id == 1)
            service.Kill(2);  // a due tick of another id is dropped
        if (id == 3) {
            service.Kill(3);  // killing itself stops the repetition
            service.Arm(4, 1);
        }
    };
    service.Arm(1, 10);
    service.Arm(2, 10);
    service.Arm(3, 5);
    clock.Advance(10);
    // At 5, timer 3 kills itself and arms 4, which ticks at 6, 7, 8 and 9. At 10, timer 1 runs
    // first and kills 2. Timer 4, armed later, ticks after it at 10.
    EXPECT_EQ(log, (std::vector<std::string>{"t3@5", "t4@6", "t4@7", "t4@8", "t4@9", "t1@10", "t4@10"}));
}

TEST_F(ManualClockTest, ZeroPeriodRunsAsOneMillisecond)
{
    CManualTimerService service(clock);
    LoggingOwner owner("t", clock, log);
    service.SetOwner(&owner);
    service.Arm(5, 0);
    clock.Advance(3);
    EXPECT_EQ(log, (std::vector<std::string>{"t5@1", "t5@2", "t5@3"}));
}

TEST_F(ManualClockTest, DestroyedServiceLeavesNothingScheduled)
{
    LoggingOwner owner("t", clock, log);
    {
        CManualTimerService service(clock);
        service.SetOwner(&owner);
        service.Arm(1, 10);
        service.Arm(2, 10);
    }
    // Destroying the service removes its scheduled ticks from the clock.
    EXPECT_EQ(clock.PendingCount(), 0u);
    clock.Advance(100);
    EXPECT_TRUE(log.empty());
}

TEST_F(ManualClockTest, PeriodicEventTicksWithoutDriftAndStops)
{
    CManualPeriodicEvent event(clock);
    // Start rejects a zero period and an empty callback, and the event stays stopped.
    EXPECT_FALSE(event.Start(0, [] {}));
    EXPECT_FALSE(event.Start(10, nullptr));
    EXPECT_FALSE(event.IsRunning());

    clock.Advance(3);
    // Started at 3 ms with a 7 ms period, the first tick is due at 10. An advance to 9 shows
    // nothing, 1 ms more gives p@10, and 14 more give 17 and 24.
    ASSERT_TRUE(event.Start(7, [&] { log.push_back("p@" + Now()); }));
    EXPECT_TRUE(event.IsRunning());
    clock.Advance(6);
    EXPECT_TRUE(log.empty());
    clock.AdvanceNs(1'000'000);
    clock.Advance(14);
    EXPECT_EQ(log, (std::vector<std::string>{"p@10", "p@17", "p@24"}));
    event.Stop();
    EXPECT_FALSE(event.IsRunning());
    clock.Advance(100);
    // After Stop the count stays at 3 through another 100 ms.
    EXPECT_EQ(event.TickCount(), 3u);
}

TEST_F(ManualClockTest, PeriodicEventStopStartAndDestroyFromInside)
{
    struct Case {
        const char* name;
        int action;  // 0 stop, 1 restart at 5 ms, 2 destroy
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"stop", 0, {"p@10", "p@20"}},
        {"restart", 1, {"p@10", "p@20", "q@25", "q@30", "q@35", "q@40"}},
        {"destroy", 2, {"p@10", "p@20"}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        CManualClock c;
        std::vector<std::string> events;
        auto now = [&] {
            return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(c.Now()).count());
        };
        // The raw pointer lets the callback reach the event after owned.reset() has taken
        // ownership in the destroy case.
        auto* event = new CManualPeriodicEvent(c);
        std::unique_ptr<CManualPeriodicEvent> owned(event);
        event->Start(10, [&] {
            events.push_back("p@" + now());
            if (events.size() < 2)
                return;
            if (tc.action == 0)
                event->Stop();
            else if (tc.action == 1)
                event->Start(5, [&] { events.push_back("q@" + now()); });
            else
                owned.reset();
        });
        // In the restart case, the second tick at 20 starts a 5 ms period, so q ticks at 25, 30,
        // 35 and 40 and p does not come back.
        c.Advance(40);
        EXPECT_EQ(events, tc.expected);
    }
}

// The model's status timer and the sweep's periodic event share one clock;
// one advance must interleave them in time order.
TEST_F(ManualClockTest, TimerServiceAndPeriodicEventInterleaveInTimeOrder)
{
    CManualTimerService service(clock);
    CManualPeriodicEvent sweep(clock);
    LoggingOwner owner("t", clock, log);
    service.SetOwner(&owner);

    service.Arm(1, 30);
    sweep.Start(20, [&] {
        log.push_back("s@" + Now());
        if (sweep.TickCount() == 3) {
            sweep.Stop();
            // At 60 the sweep's third tick stops the sweep and arms id 5 for 19 ms. It fires at 79
            // and kills itself in its own tick, so it ticks once.
            service.Arm(5, 19);  // hand-back one shot, as the sweep's end does
        }
    });
    owner.onTimer = [&](unsigned id) {
        if (id == 5)
            service.Kill(5);
    };
    clock.Advance(100);
    // At 60 the timer tick runs before the sweep tick. The timer tick was scheduled at 30 and the
    // sweep tick at 40, so the tie goes by scheduling order.
    EXPECT_EQ(log, (std::vector<std::string>{"s@20", "t1@30", "s@40", "t1@60", "s@60", "t5@79", "t1@90"}));
}
