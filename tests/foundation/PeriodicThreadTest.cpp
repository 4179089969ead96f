/*
 * Checks a worker thread that calls a callback once per period given in milliseconds. Start
 * refuses a zero period or an empty callback. Stop and destruction return only when no callback is
 * running, and Stop, Start and delete are also allowed from inside the callback. TickLog is a
 * counter the callback bumps under a mutex, with condition-variable waits for a count or a flag,
 * so no outcome depends on elapsed time. The last two tests read CurrentDeadline and SkippedTicks
 * to check that deadlines stay on the period grid set by Start and that late ticks are dropped.
 */
#include <gtest/gtest.h>

#include "CPeriodicThread.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// These tests use real threads at a 1 ms period but decide nothing by
// time: they wait on condition variables for counts and flags.
namespace {

struct TickLog {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
    bool flag = false;
    // Set around each tick's work, so a true value after Stop or destruction returns would show a
    // callback still running.
    std::atomic<bool> inCallback{false};

    // Returns the new count so a callback can act on exactly its Nth tick.
    int Tick()
    {
        std::lock_guard lock(mutex);
        ++count;
        changed.notify_all();
        return count;
    }
    // Blocks until at least n ticks have happened; the predicate ignores wakeups that come before
    // the count is reached.
    void WaitFor(int n)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return count >= n; });
    }
    void SetFlag()
    {
        std::lock_guard lock(mutex);
        flag = true;
        changed.notify_all();
    }
    void WaitFlag()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return flag; });
    }
    int Count()
    {
        std::lock_guard lock(mutex);
        return count;
    }
};

}  // namespace

TEST(PeriodicThreadTest, RefusesZeroPeriodAndEmptyCallback)
{
    CPeriodicThread event;
    EXPECT_FALSE(event.Start(0, [] {}));
    EXPECT_FALSE(event.Start(1, nullptr));
    EXPECT_FALSE(event.IsRunning());
}

TEST(PeriodicThreadTest, StopFromOutsideLeavesNoCallbackRunning)
{
    TickLog log;
    CPeriodicThread event;
    for (int round = 0; round < 20; ++round) {
        // The count carries over between rounds, so waiting for before + 2 makes sure this round's
        // thread ticked at least twice.
        const int before = log.Count();
        ASSERT_TRUE(event.Start(1, [&] {
            log.inCallback = true;
            log.Tick();
            log.inCallback = false;
        }));
        EXPECT_TRUE(event.IsRunning());
        log.WaitFor(before + 2);
        event.Stop();
        EXPECT_FALSE(event.IsRunning());
        EXPECT_FALSE(log.inCallback);
    }
}

// Stop on another thread while the callback is inside its call: Stop waits.
TEST(PeriodicThreadTest, StopWaitsForARunningCallback)
{
    TickLog log;
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    CPeriodicThread event;
    // The first tick spins until released, which holds the callback inside its call while Stop
    // runs on another thread.
    event.Start(1, [&] {
        if (log.Tick() == 1) {
            while (!release)
                std::this_thread::yield();
            finished = true;
        }
    });
    log.WaitFor(1);
    std::atomic<bool> finishedWhenStopReturned{false};
    std::thread stopper([&] {
        event.Stop();
        finishedWhenStopReturned = finished.load();
    });
    // IsRunning goes false while Stop is still waiting, so this loop ensures Stop is under way
    // before the callback is released; Stop must still not return before finished is set.
    while (event.IsRunning())
        std::this_thread::yield();
    release = true;
    stopper.join();
    EXPECT_TRUE(finishedWhenStopReturned);
    // Only one tick ran, so no further tick started after Stop began.
    EXPECT_EQ(log.Count(), 1);
}

TEST(PeriodicThreadTest, StopFromInsideEndsTheTicks)
{
    TickLog log;
    {
        CPeriodicThread event;
        event.Start(1, [&] {
            if (log.Tick() == 3) {
                // Stop called on the ticking thread itself returns, IsRunning is already false,
                // and no fourth tick follows.
                event.Stop();
                EXPECT_FALSE(event.IsRunning());
                log.SetFlag();
            }
        });
        log.WaitFlag();
    }  // joins the thread: every tick that will ever run has run
    EXPECT_EQ(log.Count(), 3);
}

TEST(PeriodicThreadTest, RestartFromInsideSwitchesToTheNewCallback)
{
    TickLog first, second;
    CPeriodicThread event;
    std::function<void()> next = [&] { second.Tick(); };
    event.Start(1, [&] {
        if (first.Tick() == 2) {
            // Starting again from inside replaces the callback: first stays at 2 ticks while
            // second keeps ticking.
            EXPECT_TRUE(event.Start(1, next));
        }
    });
    second.WaitFor(3);
    event.Stop();
    EXPECT_EQ(first.Count(), 2);
    EXPECT_TRUE(event.Start(1, [&] { first.Tick(); }));  // and again from outside
    first.WaitFor(4);
}

TEST(PeriodicThreadTest, DestroyFromInsideTheCallback)
{
    TickLog log;
    auto* event = new CPeriodicThread;
    event->Start(1, [&] {
        if (log.Tick() == 2) {
            // After the delete the callback touches only log, which outlives the object.
            delete event;
            log.SetFlag();
        }
    });
    log.WaitFlag();
    EXPECT_EQ(log.Count(), 2);
}

TEST(PeriodicThreadTest, DestroyFromOutsideWhileTicking)
{
    for (int round = 0; round < 20; ++round) {
        TickLog log;
        {
            CPeriodicThread event;
            event.Start(1, [&] {
                log.inCallback = true;
                log.Tick();
                log.inCallback = false;
            });
            log.WaitFor(1);
        }
        EXPECT_FALSE(log.inCallback);
        const int atDestruction = log.Count();
        EXPECT_GE(atDestruction, 1);
    }
}

TEST(PeriodicThreadTest, DestroyWithoutEverStarting)
{
    CPeriodicThread event;
    event.Stop();
    EXPECT_FALSE(event.IsRunning());
}

TEST(PeriodicThreadTest, DeadlinesFollowTheStartOnThePeriodGrid)
{
    TickLog log;
    CPeriodicThread event;
    // Filled only for the first three ticks, so ticks that run before Stop cannot write past the
    // array.
    std::chrono::nanoseconds deadlines[3];
    event.Start(2, [&] {
        const int n = log.Count();
        if (n < 3)
            deadlines[n] = event.CurrentDeadline();
        log.Tick();
    });
    log.WaitFor(3);
    event.Stop();
    // Consecutive ticks are due exactly one period apart, or a whole number
    // of periods when the thread had to skip late ones.
    for (int i = 1; i < 3; ++i) {
        const auto step = deadlines[i] - deadlines[i - 1];
        EXPECT_GT(step.count(), 0);
        // The period is 2 ms, so each step must be a positive multiple of 2'000'000 ns.
        EXPECT_EQ(step % std::chrono::milliseconds(2), std::chrono::nanoseconds(0));
    }
}

// A callback that overruns by several periods: the ticks it missed are
// skipped, so the next one is due after it returned, not in a burst.
TEST(PeriodicThreadTest, LateTickSkipsMissedDeadlinesInsteadOfBursting)
{
    TickLog log;
    CPeriodicThread event;
    const auto period = std::chrono::milliseconds(1);
    std::chrono::nanoseconds firstDeadline{}, returnedAt{}, secondDeadline{};
    event.Start(1, [&] {
        const int n = log.Count();
        if (n == 0) {
            firstDeadline = event.CurrentDeadline();
            // Overrun until well past the next three deadlines.
            while (std::chrono::steady_clock::now().time_since_epoch() < firstDeadline + 4 * period) {}
            returnedAt = std::chrono::steady_clock::now().time_since_epoch();
        } else if (n == 1) {
            secondDeadline = event.CurrentDeadline();
        }
        log.Tick();
    });
    log.WaitFor(2);
    event.Stop();
    // Example: with first deadline D, the callback returns just after D + 4 ms. The next deadline
    // is a grid point D + k ms after the return, so the ticks due at D + 1, D + 2 and D + 3 ms
    // count as skipped.
    EXPECT_GT(secondDeadline, returnedAt);
    EXPECT_EQ((secondDeadline - firstDeadline) % period, std::chrono::nanoseconds(0));
    EXPECT_GE(event.SkippedTicks(), 3u);
}
