/*
 * Runs CEventLoopTimerService on real threads. Run blocks on the test thread, which makes it the
 * loop thread, while other threads arm timers or post functions. Each test ends the loop from
 * inside a callback once the ticks or posts it waits for have arrived, so no test depends on
 * wall-clock timing. SetUp wires the owner to the service before any Arm, because Arm fails
 * without an owner.
 */
#include <gtest/gtest.h>

#include "CEventLoopTimerService.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Real threads, no timing decisions: the loop quits itself once the
// expected ticks have arrived.
namespace {

// The owner records every timer id it receives and notes whether each call came on the loop
// thread.
struct LoopOwner : ITimerOwner {
    virtual ~LoopOwner() = default;
    CEventLoopTimerService* service = nullptr;
    std::thread::id loopThread;
    std::vector<unsigned> ticks;  // touched on the loop thread only
    bool allOnLoopThread = true;
    std::function<void(unsigned)> onTimer;

    void OnTimer(unsigned id) override
    {
        // Each tick is checked against both the thread id saved in SetUp and the service's own
        // IsLoopThread, so a tick from a wrong thread clears the flag for good.
        allOnLoopThread =
            allOnLoopThread && std::this_thread::get_id() == loopThread && service->IsLoopThread();
        ticks.push_back(id);
        if (onTimer)
            onTimer(id);
    }
};

class EventLoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        owner.service = &service;
        // SetUp and Run both execute on the test thread, so this id is the loop thread.
        owner.loopThread = std::this_thread::get_id();
        service.SetOwner(&owner);
    }
    CEventLoopTimerService service;
    LoopOwner owner;
};

}  // namespace

TEST(EventLoopTimerServiceTest, ArmWithoutOwnerFails)
{
    CEventLoopTimerService service;
    EXPECT_FALSE(service.Arm(1, 10));
}

TEST_F(EventLoopTest, QuitBeforeRunReturnsAtOnce)
{
    service.Quit();
    service.Run();
    EXPECT_TRUE(owner.ticks.empty());
    // Outside Run no thread counts as the loop thread.
    EXPECT_FALSE(service.IsLoopThread());
}

TEST_F(EventLoopTest, TimerArmedFromAnotherThreadTicksOnTheLoopThread)
{
    owner.onTimer = [&](unsigned) {
        if (owner.ticks.size() == 3) {
            // The timer is killed before Quit so that it ends with exactly three ticks.
            service.Kill(4);
            service.Quit();
        }
    };
    // Arm is called from a second thread while Run may already be waiting, and the ticks must
    // still arrive on the loop thread.
    std::thread armer([&] { EXPECT_TRUE(service.Arm(4, 1)); });
    service.Run();
    armer.join();
    EXPECT_EQ(owner.ticks, (std::vector<unsigned>{4, 4, 4}));
    EXPECT_TRUE(owner.allOnLoopThread);
}

TEST_F(EventLoopTest, PostedFunctionsRunInOrderOnTheLoopThread)
{
    std::vector<int> order;
    bool onLoop = true;
    std::thread poster([&] {
        for (int i = 0; i < 5; ++i)
            service.Post([&, i] {
                order.push_back(i);
                onLoop = onLoop && service.IsLoopThread();
            });
        // The quitting function is posted last, so the loop ends only after the five numbered
        // posts have run.
        service.Post([&] { service.Quit(); });
    });
    service.Run();
    poster.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(onLoop);
}

TEST_F(EventLoopTest, KilledTimerDoesNotTickAgain)
{
    // Timer 1 kills timer 2 on its first tick; timer 3 ends the loop after
    // a few more ticks of timer 1, long after timer 2 would have come due.
    int ticksOfOne = 0;
    owner.onTimer = [&](unsigned id) {
        if (id == 1 && ++ticksOfOne == 1)
            service.Kill(2);
        if (id == 1 && ticksOfOne == 6)
            service.Quit();
    };
    // Timer 2 has a 3 ms period and timer 1 a 1 ms period, so timer 1 normally ticks first and
    // kills timer 2 before it comes due.
    service.Arm(2, 3);
    service.Arm(1, 1);
    service.Run();
    int ticksOfTwo = 0;
    for (unsigned id : owner.ticks)
        ticksOfTwo += id == 2;
    // Timer 2 may have ticked before timer 1's first tick, never after it.
    bool afterKill = false;
    bool twoAfterKill = false;
    for (unsigned id : owner.ticks) {
        if (id == 1)
            afterKill = true;
        else if (id == 2 && afterKill)
            twoAfterKill = true;
    }
    EXPECT_FALSE(twoAfterKill);
    EXPECT_LE(ticksOfTwo, 1);
}

TEST_F(EventLoopTest, RearmReplacesAndLoopCanRunAgain)
{
    owner.onTimer = [&](unsigned id) {
        if (id == 9) {
            service.Kill(9);
            service.Quit();
        }
    };
    service.Arm(9, 100000);
    // Arming an armed id again replaces its period, so the 100000 ms period never fires.
    service.Arm(9, 1);  // replaces the long period
    service.Run();
    EXPECT_EQ(owner.ticks, (std::vector<unsigned>{9}));

    // After Quit the same service can Run again, and the killed id can be armed anew.
    service.Arm(9, 1);
    service.Run();
    EXPECT_EQ(owner.ticks, (std::vector<unsigned>{9, 9}));
}
