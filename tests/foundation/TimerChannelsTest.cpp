#include <gtest/gtest.h>

#include "CManualClock.h"
#include "CManualTimerService.h"
#include "CTimerChannels.h"

#include <memory>
#include <utility>
#include <vector>

namespace {

struct Owner final : ITimerOwner {
    std::vector<unsigned> ticks;
    void OnTimer(unsigned id) override { ticks.push_back(id); }
};

class TimerChannelsTest : public ::testing::Test {
protected:
    CManualClock clock;
    CManualTimerService shared{clock};
};

}  // namespace

// Each owner sees its own ids; the shared service holds them in separate blocks.
TEST_F(TimerChannelsTest, OwnersShareOneServiceWithoutSeeingEachOthersTicks)
{
    CTimerChannels channels(shared);
    Owner first, second;
    std::unique_ptr<ITimerService> a = channels.Open();
    std::unique_ptr<ITimerService> b = channels.Open();
    a->SetOwner(&first);
    b->SetOwner(&second);

    EXPECT_TRUE(a->Arm(80, 10));
    EXPECT_TRUE(b->Arm(80, 30));
    EXPECT_TRUE(shared.IsArmed(80));  // the first channel keeps its ids
    EXPECT_EQ(shared.PeriodOf(CTimerChannels::IdsPerChannel + 80), 30u);

    clock.Advance(30);
    EXPECT_EQ(first.ticks, (std::vector<unsigned>{80, 80, 80}));
    EXPECT_EQ(second.ticks, (std::vector<unsigned>{80}));

    a->Kill(80);
    clock.Advance(30);
    EXPECT_EQ(first.ticks.size(), 3u);
    EXPECT_EQ(second.ticks.size(), 2u);
}

TEST_F(TimerChannelsTest, RefusesWhatWouldLeaveItsBlockOrHasNoOwner)
{
    CTimerChannels channels(shared);
    Owner owner;
    std::unique_ptr<ITimerService> channel = channels.Open();
    EXPECT_FALSE(channel->Arm(1, 10));  // no owner yet
    channel->SetOwner(&owner);
    EXPECT_FALSE(channel->Arm(CTimerChannels::IdsPerChannel, 10));
    EXPECT_TRUE(channel->Arm(CTimerChannels::IdsPerChannel - 1, 10));

    // An owner that lets go gets no tick still due.
    channel->SetOwner(nullptr);
    clock.Advance(20);
    EXPECT_TRUE(owner.ticks.empty());
}

// A widget's channel may live on after its dialog's channels object (Qt
// deletes child widgets after the dialog's members).
TEST_F(TimerChannelsTest, AChannelOutlivingItsChannelsObjectArmsNothing)
{
    Owner owner;
    std::unique_ptr<ITimerService> channel;
    {
        CTimerChannels channels(shared);
        channel = channels.Open();
        channel->SetOwner(&owner);
        ASSERT_TRUE(channel->Arm(5, 10));
    }
    EXPECT_FALSE(channel->Arm(5, 10));
    channel->Kill(5);
    clock.Advance(20);
    EXPECT_TRUE(owner.ticks.empty());
}

// A dialog opened again and again reuses the numbers of the closed ones,
// and what a closed channel left armed stops.
TEST_F(TimerChannelsTest, AClosedChannelStopsItsTimersAndFreesItsNumber)
{
    CTimerChannels channels(shared);
    Owner owner;
    std::unique_ptr<ITimerService> kept = channels.Open();
    std::unique_ptr<ITimerService> closed = channels.Open();
    closed->SetOwner(&owner);
    ASSERT_TRUE(closed->Arm(7, 10));
    closed.reset();
    EXPECT_FALSE(shared.IsArmed(CTimerChannels::IdsPerChannel + 7));

    std::unique_ptr<ITimerService> next = channels.Open();
    next->SetOwner(&owner);
    ASSERT_TRUE(next->Arm(7, 10));
    EXPECT_TRUE(shared.IsArmed(CTimerChannels::IdsPerChannel + 7));
}
