/*
 * Tests CQtTimerService, which delivers timer ticks for numeric ids to an ITimerOwner. The Owner
 * records each id it is given, along with the thread it ran on. The tests call Arm, Kill and
 * IsArmed from the test thread and from a second std::thread. They check that ticks reach the
 * owner on the thread running the event loop, that a cross-thread Kill also drops ticks already
 * due, and that the last of several Arm and Kill calls decides the outcome.
 */
#include "CQtTimerService.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

class Owner final : public ITimerOwner {
public:
    virtual ~Owner() = default;
    void OnTimer(unsigned id) override
    {
        ids.push_back(id);
        threads.push_back(QThread::currentThread());
    }
    std::vector<unsigned> ids;
    std::vector<QThread*> threads;
};

// Zero-period timers fire on the next pass of the event loop, so these tests
// need no waiting: a few passes of processEvents() deliver every tick.
void Pump()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

TEST(QtTimerService, TicksReachTheOwnerOnItsThreadUntilKilled)
{
    CQtTimerService service;
    Owner owner;
    // Arm fails until SetOwner gives the ticks somewhere to go.
    EXPECT_FALSE(service.Arm(1, 0));  // no owner yet
    service.SetOwner(&owner);
    ASSERT_TRUE(service.Arm(7, 0));
    EXPECT_TRUE(service.IsArmed(7));
    Pump();
    ASSERT_FALSE(owner.ids.empty());
    EXPECT_EQ(owner.ids.front(), 7u);
    EXPECT_EQ(owner.threads.front(), QThread::currentThread());

    service.Kill(7);
    EXPECT_FALSE(service.IsArmed(7));
    owner.ids.clear();
    Pump();
    EXPECT_TRUE(owner.ids.empty());
}

TEST(QtTimerService, ArmFromAnotherThreadIsQueuedToTheOwnersThread)
{
    CQtTimerService service;
    Owner owner;
    service.SetOwner(&owner);
    // The other thread has no event loop of its own. The arm is handed over to the test thread's
    // loop, so no tick arrives until Pump runs there.
    std::thread other([&] { EXPECT_TRUE(service.Arm(3, 0)); });
    other.join();
    EXPECT_TRUE(owner.ids.empty());  // nothing runs before the owner's loop does
    Pump();
    ASSERT_FALSE(owner.ids.empty());
    EXPECT_EQ(owner.ids.front(), 3u);
    for (QThread* thread : owner.threads)
        EXPECT_EQ(thread, QThread::currentThread());
    service.Kill(3);
}

TEST(QtTimerService, KillFromAnotherThreadDropsTicksAlreadyDue)
{
    CQtTimerService service;
    Owner owner;
    service.SetOwner(&owner);
    ASSERT_TRUE(service.Arm(5, 0));
    // With a period of zero, a tick may already be due when Kill runs. The check after Pump shows
    // that such a tick is dropped as well.
    std::thread other([&] { service.Kill(5); });
    other.join();
    Pump();
    EXPECT_TRUE(owner.ids.empty());
    EXPECT_FALSE(service.IsArmed(5));
}

TEST(QtTimerService, ArmAfterKillFromAnotherThreadWins)
{
    CQtTimerService service;
    Owner owner;
    service.SetOwner(&owner);
    std::thread other([&] {
        // Arm, kill, arm: the calls take effect in order, so the timer ends up armed and ticks
        // arrive after Pump.
        service.Arm(9, 0);
        service.Kill(9);
        service.Arm(9, 0);
    });
    other.join();
    Pump();
    EXPECT_FALSE(owner.ids.empty());
    EXPECT_TRUE(service.IsArmed(9));
    service.Kill(9);
}

}  // namespace
