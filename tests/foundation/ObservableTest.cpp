/*
 * Checks the link and observable pair. CLink binds a receiver pointer to a callback and calls it
 * with one parameter. CObservable keeps an ordered list of links and, on Notify, calls each one
 * with an EventRecord naming the id, the data and itself as sender. Recorder captures each record
 * and appends its name to a shared log, so call order can be compared; it can also run an action
 * from inside its callback to change the list mid-notification. Further tests cover nested Notify
 * and the optional destroy event sent to the remaining subscribers.
 */
#include <gtest/gtest.h>

#include "CLink.h"
#include "CLinkHdl.h"
#include "CObservable.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

// A subscriber that logs the events it receives and may run an action
// from inside its callback.
struct Recorder : CLinkHdl {
    std::string name;
    // Shared by several recorders so the log shows the order across subscribers; null turns
    // logging off.
    std::vector<std::string>* log = nullptr;
    std::vector<EventRecord> events;
    // Runs after the record is stored and logged, so an action that unsubscribes or notifies sees
    // this call already counted.
    std::function<void()> onEvent;

    Recorder(std::string n, std::vector<std::string>* l) : name(std::move(n)), log(l) {}

    int OnEvent(const EventRecord& event)
    {
        events.push_back(event);
        if (log)
            log->push_back(name);
        if (onEvent)
            onEvent();
        // A fixed result lets the CLink tests check that Call hands back the callback's return
        // value.
        return 7;
    }
    CLink Link() { return CLink::To<&Recorder::OnEvent>(this); }
};

// Callback for raw links: it counts calls through the receiver pointer and returns 1 only for a
// non-null parameter, so Call's result shows the parameter got through.
int RawCallback(void* receiver, void* param)
{
    auto* count = static_cast<int*>(receiver);
    ++*count;
    return param != nullptr;
}

}  // namespace

TEST(CLinkTest, EqualityEmptinessAndCall)
{
    int count = 0;
    const CLink empty;
    const CLink raw(&count, &RawCallback);
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_FALSE(empty.IsCallable());
    // Equality compares both the receiver and the callback, so a default link equals one built
    // from two nulls and differs when either half differs.
    EXPECT_EQ(empty, CLink(nullptr, nullptr));
    EXPECT_FALSE(raw.IsEmpty());
    EXPECT_EQ(raw, CLink(&count, &RawCallback));
    EXPECT_NE(raw, CLink(&count, nullptr));
    int other = 0;
    EXPECT_NE(raw, CLink(&other, &RawCallback));

    // Returns 1 because &other is non-null, and count rises to 1 through the receiver pointer.
    EXPECT_EQ(raw.Call(&other), 1);
    EXPECT_EQ(count, 1);
    // Half-empty links are never called.
    EXPECT_EQ(CLink(&count, nullptr).Call(&other), 0);
    EXPECT_EQ(CLink(nullptr, &RawCallback).Call(&other), 0);
    EXPECT_EQ(count, 1);
}

TEST(CLinkTest, MemberLinksAreStableAndPassTheParameter)
{
    Recorder a("a", nullptr), b("b", nullptr);
    EXPECT_EQ(a.Link(), a.Link());
    EXPECT_NE(a.Link(), b.Link());
    // Call's parameter reaches OnEvent as this record, and OnEvent's 7 comes back out of Call.
    EventRecord record{42, nullptr, nullptr};
    EXPECT_EQ(a.Link().Call(&record), 7);
    ASSERT_EQ(a.events.size(), 1u);
    EXPECT_EQ(a.events[0].id, 42u);
}

class ObservableTest : public ::testing::Test {
protected:
    std::vector<std::string> log;
    // These are declared after log, and members are initialized in declaration order, so each
    // recorder's pointer refers to a constructed vector.
    Recorder a{"a", &log}, b{"b", &log}, c{"c", &log}, d{"d", &log};
};

TEST_F(ObservableTest, NotifyWithoutSubscribersDoesNothing)
{
    CObservable observable;
    observable.Notify(1000, nullptr);
    EXPECT_EQ(observable.GetCount(), 0u);
}

TEST_F(ObservableTest, NotifiesInSubscriptionOrderWithRecord)
{
    CObservable observable;
    EXPECT_EQ(observable.Subscribe(a.Link()), 0u);
    EXPECT_EQ(observable.Subscribe(b.Link()), 1u);
    const std::uint32_t code = 2;
    observable.Notify(1000, &code);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(a.events.size(), 1u);
    EXPECT_EQ(a.events[0].id, 1000u);
    EXPECT_EQ(a.events[0].data, &code);
    EXPECT_EQ(a.events[0].sender, &observable);
}

TEST_F(ObservableTest, SameLinkTwiceIsCalledTwiceAndRemovedOnce)
{
    CObservable observable;
    observable.Subscribe(a.Link());
    observable.Subscribe(a.Link());
    // The duplicate is a second entry, so one Notify reaches a twice; Unsubscribe removes only one
    // entry, leaving one call per Notify.
    observable.Notify(5);
    EXPECT_EQ(a.events.size(), 2u);
    EXPECT_TRUE(observable.Unsubscribe(a.Link()));
    observable.Notify(5);
    EXPECT_EQ(a.events.size(), 3u);
}

TEST_F(ObservableTest, HalfEmptyLinksStaySubscribedButAreNeverCalled)
{
    CObservable observable;
    int count = 0;
    const CLink noCallback(&count, nullptr);
    const CLink noReceiver(nullptr, &RawCallback);
    observable.Subscribe(noCallback);
    observable.Subscribe(noReceiver);
    observable.Subscribe(a.Link());
    observable.Notify(3);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(a.events.size(), 1u);
    // Half-empty links still count in GetCount and can be unsubscribed; only the call itself is
    // skipped.
    EXPECT_EQ(observable.GetCount(), 3u);
    EXPECT_TRUE(observable.Unsubscribe(noCallback));
    EXPECT_TRUE(observable.Unsubscribe(noReceiver));
}

TEST_F(ObservableTest, UnsubscribingAnUnknownLinkChangesNothing)
{
    CObservable observable;
    observable.Subscribe(a.Link());
    EXPECT_FALSE(observable.Unsubscribe(b.Link()));
    EXPECT_EQ(observable.GetCount(), 1u);
    observable.Notify(3);
    EXPECT_EQ(log, (std::vector<std::string>{"a"}));
}

// Changes made from inside a callback follow the positional visit: the
// count is taken once and each position is looked up afresh.
struct ReentryCase {
    const char* name;
    // Which recorder acts (index into a..d) and what it does to the list.
    int actor;
    // Receives the observable and all four recorders so it can remove or add any of them by
    // position.
    std::function<void(CObservable&, Recorder* r[4])> action;
    // The expected log of the Notify during which the action runs, followed by the log of the next
    // Notify.
    std::vector<std::string> firstRound;
    std::vector<std::string> secondRound;
};

TEST_F(ObservableTest, ListChangesDuringNotification)
{
    // Read each case against a visit that fixes the count at four and advances an index. In the
    // first case, b at index 1 removes itself and c moves to index 1. The visit goes on at index 2
    // and finds d, so c is skipped. The second round then sees a, c, d.
    const std::vector<ReentryCase> cases = {
        {"self removal skips the one behind",
         1,
         [](CObservable& o, Recorder* r[4]) { o.Unsubscribe(r[1]->Link()); },
         {"a", "b", "d"},
         {"a", "c", "d"}},
        {"a link removed further down is not called",
         0,
         [](CObservable& o, Recorder* r[4]) { o.Unsubscribe(r[2]->Link()); },
         {"a", "b", "d"},
         {"a", "b", "d"}},
        {"removing one ahead skips the one behind the actor",
         2,
         [](CObservable& o, Recorder* r[4]) { o.Unsubscribe(r[0]->Link()); },
         {"a", "b", "c"},
         {"b", "c", "d"}},
        {"removing the last one from the last",
         3,
         [](CObservable& o, Recorder* r[4]) { o.Unsubscribe(r[3]->Link()); },
         {"a", "b", "c", "d"},
         {"a", "b", "c"}},
        {"removing everything ends the round",
         0,
         [](CObservable& o, Recorder* r[4]) {
             for (int i = 0; i < 4; ++i)
                 o.Unsubscribe(r[i]->Link());
         },
         {"a"},
         {}},
        {"an added link waits for the next round",
         3,
         [](CObservable& o, Recorder* r[4]) { o.Subscribe(r[0]->Link()); },
         {"a", "b", "c", "d"},
         {"a", "b", "c", "d", "a"}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        std::vector<std::string> events;
        Recorder w{"a", &events}, x{"b", &events}, y{"c", &events}, z{"d", &events};
        Recorder* all[4] = {&w, &x, &y, &z};
        CObservable observable;
        for (Recorder* r : all)
            observable.Subscribe(r->Link());
        // Limits the action to its first call, so the second Notify shows the list as the action
        // left it.
        bool once = true;
        all[tc.actor]->onEvent = [&] {
            if (once) {
                once = false;
                tc.action(observable, all);
            }
        };
        observable.Notify(1000);
        EXPECT_EQ(events, tc.firstRound);
        events.clear();
        observable.Notify(1000);
        EXPECT_EQ(events, tc.secondRound);
    }
}

TEST_F(ObservableTest, NestedNotificationFromACallback)
{
    CObservable observable;
    observable.Subscribe(a.Link());
    observable.Subscribe(b.Link());
    bool nested = false;
    a.onEvent = [&] {
        if (!nested) {
            nested = true;
            observable.Notify(2);
        }
    };
    // a's callback runs a whole nested Notify(2) before the outer round reaches b, which gives a,
    // a, b, b.
    observable.Notify(1);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "a", "b", "b"}));
}

TEST_F(ObservableTest, DestroyWithNotifyCallsEachRemainingSubscriberInOrder)
{
    // Kept as an integer so the address can still be compared after the observable is destroyed.
    std::uintptr_t sender;
    {
        CObservable observable(true);
        sender = reinterpret_cast<std::uintptr_t>(&observable);
        observable.Subscribe(a.Link());
        observable.Subscribe(b.Link());
        observable.Subscribe(c.Link());
        // b is removed before destruction, so only a and c receive the destroy event.
        observable.Unsubscribe(b.Link());
    }
    EXPECT_EQ(log, (std::vector<std::string>{"a", "c"}));
    ASSERT_EQ(a.events.size(), 1u);
    EXPECT_EQ(a.events[0].id, CObservable::kDestroyEvent);
    EXPECT_EQ(a.events[0].data, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a.events[0].sender), sender);
}

TEST_F(ObservableTest, DestroyWithoutNotifyIsSilent)
{
    {
        CObservable observable(false);
        observable.Subscribe(a.Link());
    }
    EXPECT_TRUE(log.empty());
}

TEST_F(ObservableTest, DestroyCallbackMayUnsubscribeALaterSubscriber)
{
    {
        CObservable observable(true);
        observable.Subscribe(a.Link());
        observable.Subscribe(b.Link());
        observable.Subscribe(c.Link());
        // a's destroy callback removes c before c's turn, so the destroy round ends after b.
        a.onEvent = [&] { observable.Unsubscribe(c.Link()); };
    }
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
}
