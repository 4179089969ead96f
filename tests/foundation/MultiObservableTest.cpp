/*
 * Checks a keyed observable that keeps one handler per integer key. Notify reaches only the
 * handler of its key, and a key that was never subscribed has no handler. Receiver records every
 * EventRecord it is called with, so each test can inspect the id, data and sender.
 */
#include <gtest/gtest.h>

#include "CLink.h"
#include "CMultiObservable.h"

#include <vector>

namespace {

struct Receiver {
    std::vector<EventRecord> events;
    int OnEvent(const EventRecord& event)
    {
        events.push_back(event);
        return 0;
    }
    // Two links made from the same receiver compare equal, which is how Unsubscribe finds the
    // entry again.
    CLink Link() { return CLink::To<&Receiver::OnEvent>(this); }
};

}  // namespace

TEST(MultiObservableTest, NotifiesOnlyTheKeysHandler)
{
    CMultiObservable multi;
    Receiver first, second;
    multi.Subscribe(10, first.Link());
    multi.Subscribe(20, second.Link());
    const int payload = 5;

    multi.Notify(10, &payload);
    // The three-argument form sends id 99 rather than the key 20, as the check on second.events
    // shows.
    multi.Notify(20, 99, nullptr);
    multi.Notify(30, nullptr);  // no handler: nothing happens

    ASSERT_EQ(first.events.size(), 1u);
    EXPECT_EQ(first.events[0].id, 10u);
    EXPECT_EQ(first.events[0].data, &payload);
    EXPECT_EQ(first.events[0].sender, multi.GetHandler(10));
    ASSERT_EQ(second.events.size(), 1u);
    EXPECT_EQ(second.events[0].id, 99u);
    EXPECT_EQ(multi.GetHandler(30), nullptr);
}

TEST(MultiObservableTest, HandlerStaysWhenEmptied)
{
    CMultiObservable multi;
    Receiver receiver;
    EXPECT_FALSE(multi.Unsubscribe(10, receiver.Link()));  // no handler yet
    EXPECT_EQ(multi.Subscribe(10, receiver.Link()), 0u);
    // Subscribing the same link twice keeps two entries and returns 0 then 1, so two Unsubscribe
    // calls succeed before the third one fails.
    EXPECT_EQ(multi.Subscribe(10, receiver.Link()), 1u);
    EXPECT_TRUE(multi.Unsubscribe(10, receiver.Link()));
    EXPECT_TRUE(multi.Unsubscribe(10, receiver.Link()));
    EXPECT_FALSE(multi.Unsubscribe(10, receiver.Link()));
    ASSERT_NE(multi.GetHandler(10), nullptr);
    EXPECT_EQ(multi.GetHandler(10)->GetCount(), 0u);
    multi.Notify(10, nullptr);
    EXPECT_TRUE(receiver.events.empty());
}

TEST(MultiObservableTest, DestructionIsSilent)
{
    Receiver receiver;
    {
        CMultiObservable multi;
        multi.Subscribe(1, receiver.Link());
        EXPECT_FALSE(multi.GetHandler(1)->GetNotifyOnDestroy());
    }
    EXPECT_TRUE(receiver.events.empty());
}
