/*
 * Drives CTimer and CAutoTimer against manual timer services that share one manual clock, so ticks
 * happen only inside clock.Advance. Each timer takes ownership of its service, and the fixture
 * keeps a raw pointer to every service so a test can ask whether the timer's id is armed. A
 * TickReceiver bound through a CLink records which timer ticked, and its hook runs inside the tick
 * for the restart and self-deletion cases.
 */
#include <gtest/gtest.h>

#include "CAutoTimer.h"
#include "CManualClock.h"
#include "CManualTimerService.h"
#include "CTimer.h"

#include <functional>
#include <memory>
#include <vector>

namespace {

struct TickReceiver {
    std::vector<CTimer*> ticks;
    std::function<void(CTimer&)> onTick;
    int OnTick(CTimer* timer)
    {
        ticks.push_back(timer);
        if (onTick)
            onTick(*timer);
        return 0;
    }
    CLink Link() { return CLink::To<&TickReceiver::OnTick>(this); }
};

class TimerTest : public ::testing::Test {
protected:
    // services.back() is the service made most recently; the pointer stays usable only while the
    // timer that owns the service lives.
    std::unique_ptr<CManualTimerService> Service()
    {
        auto service = std::make_unique<CManualTimerService>(clock);
        services.push_back(service.get());
        return service;
    }

    CManualClock clock;
    std::vector<CManualTimerService*> services;
    TickReceiver receiver;
};

}  // namespace

TEST_F(TimerTest, DefaultsAndIdentity)
{
    CTimer timer(Service());
    CAutoTimer autoTimer(Service());
    EXPECT_EQ(CTimer::kTimerId, 26505u);
    EXPECT_EQ(timer.GetPeriod(), 10u);
    EXPECT_FALSE(timer.IsRunning());
    EXPECT_FALSE(timer.IsAutoRepeat());
    EXPECT_TRUE(autoTimer.IsAutoRepeat());
    EXPECT_TRUE(timer.GetLink().IsEmpty());
}

// How often a timer fires in 100 ms of a 10 ms period, by kind.
TEST_F(TimerTest, OneShotFiresOnceAutoRepeatUntilStopped)
{
    struct Case {
        const char* name;
        bool autoRepeat;
        std::size_t ticksIn100ms;
        bool runningAfter;
    };
    for (const Case& tc : {Case{"CTimer", false, 1, false}, Case{"CAutoTimer", true, 10, true}}) {
        SCOPED_TRACE(tc.name);
        TickReceiver rx;
        std::unique_ptr<CTimer> timer =
            tc.autoRepeat ? std::make_unique<CAutoTimer>(Service()) : std::make_unique<CTimer>(Service());
        timer->SetLink(rx.Link());
        timer->Start();
        EXPECT_TRUE(timer->IsRunning());
        // With the default 10 ms period, 9 ms falls just short of the first tick. The next 91 ms
        // completes 100 ms, giving one tick for the one-shot timer and ten for the repeating one.
        clock.Advance(9);
        EXPECT_TRUE(rx.ticks.empty());
        clock.Advance(91);
        EXPECT_EQ(rx.ticks.size(), tc.ticksIn100ms);
        EXPECT_EQ(rx.ticks.front(), timer.get());
        EXPECT_EQ(timer->IsRunning(), tc.runningAfter);
        EXPECT_EQ(services.back()->IsArmed(CTimer::kTimerId), tc.runningAfter);

        timer->Stop();
        const auto before = rx.ticks.size();
        clock.Advance(100);
        EXPECT_EQ(rx.ticks.size(), before);
    }
}

TEST_F(TimerTest, OneShotRestartedFromItsCallbackFiresAgain)
{
    CTimer timer(Service());
    timer.SetLink(receiver.Link());
    receiver.onTick = [&](CTimer& t) {
        // Ticks come at 10, 20 and 30 ms. After the first two the count is below 3 and the timer
        // restarts; after the third it does not.
        if (receiver.ticks.size() < 3)
            t.Start();
    };
    timer.Start();
    clock.Advance(100);
    EXPECT_EQ(receiver.ticks.size(), 3u);
}

TEST_F(TimerTest, NewPeriodTakesEffectAtNextStart)
{
    CAutoTimer timer(Service());
    timer.SetLink(receiver.Link());
    timer.Start();
    // SetPeriod returns the previous period and leaves a running timer at 10 ms. Only the Start
    // below arms it with 50, so the third tick needs a full 50 ms.
    EXPECT_EQ(timer.SetPeriod(50), 10u);
    EXPECT_EQ(timer.GetPeriod(), 50u);
    clock.Advance(20);
    EXPECT_EQ(receiver.ticks.size(), 2u);  // still at 10 ms
    timer.Start();
    clock.Advance(49);
    EXPECT_EQ(receiver.ticks.size(), 2u);
    clock.Advance(1);
    EXPECT_EQ(receiver.ticks.size(), 3u);
}

TEST_F(TimerTest, EmptyLinkRunsAndDoesNothing)
{
    CAutoTimer timer(Service());
    timer.Start();
    // The ticks at 10, 20 and 30 ms go nowhere. SetLink then returns the previous, empty link, and
    // the tick at 40 ms reaches the receiver.
    clock.Advance(35);
    EXPECT_TRUE(timer.IsRunning());
    EXPECT_EQ(timer.SetLink(receiver.Link()), CLink());
    clock.Advance(10);
    EXPECT_EQ(receiver.ticks.size(), 1u);
}

TEST_F(TimerTest, TimerWithoutServiceKeepsFlagsButNeverFires)
{
    CAutoTimer timer(nullptr);
    EXPECT_FALSE(timer.HasService());
    timer.SetLink(receiver.Link());
    timer.Start();
    EXPECT_TRUE(timer.IsRunning());
    timer.Stop();
    EXPECT_FALSE(timer.IsRunning());
}

TEST_F(TimerTest, OtherIdsAreIgnored)
{
    CAutoTimer timer(Service());
    timer.SetLink(receiver.Link());
    timer.OnTimer(1);
    EXPECT_TRUE(receiver.ticks.empty());
}

TEST_F(TimerTest, AssignmentCopiesStateAndStartsARunningTarget)
{
    CAutoTimer source(Service());
    source.SetLink(receiver.Link());
    source.SetPeriod(25);
    source.Start();

    CTimer target(Service());
    // Because the source is running, assignment arms the target's own service. Stopping the source
    // afterwards leaves the target ticking at 25 and 50 ms.
    target = source;
    EXPECT_EQ(target.GetLink(), receiver.Link());
    EXPECT_EQ(target.GetPeriod(), 25u);
    EXPECT_TRUE(target.IsAutoRepeat());
    EXPECT_TRUE(target.IsRunning());
    EXPECT_TRUE(services.back()->IsArmed(CTimer::kTimerId));
    source.Stop();
    clock.Advance(50);
    ASSERT_EQ(receiver.ticks.size(), 2u);
    EXPECT_EQ(receiver.ticks[0], &target);

    // A stopped source leaves the target's service unarmed.
    CTimer idle(Service());
    // services.back() is now idle's service, which stays unarmed because the assigned timer is
    // stopped.
    idle = CTimer(nullptr);
    EXPECT_FALSE(idle.IsRunning());
    EXPECT_FALSE(services.back()->IsArmed(CTimer::kTimerId));
}

TEST_F(TimerTest, DestructionStopsTheTimer)
{
    auto timer = std::make_unique<CAutoTimer>(Service());
    timer->SetLink(receiver.Link());
    timer->Start();
    timer.reset();
    clock.Advance(100);
    EXPECT_TRUE(receiver.ticks.empty());
    EXPECT_EQ(clock.PendingCount(), 0u);
}

TEST_F(TimerTest, TimerDestroyedFromItsOwnCallback)
{
    auto* timer = new CAutoTimer(Service());
    timer->SetLink(receiver.Link());
    // The recorded pointer dangles after the delete and is only counted; a single tick shows the
    // deleted timer never fired again.
    receiver.onTick = [&](CTimer& t) { delete &t; };
    timer->Start();
    clock.Advance(100);
    EXPECT_EQ(receiver.ticks.size(), 1u);
}
