#include <gtest/gtest.h>

#include "CLink.h"
#include "CObservable.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// A callback that blocks on the notifier's thread until released.
struct BlockingReceiver {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    std::atomic<bool> finished{false};

    int OnEvent(void*)
    {
        std::unique_lock lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
        finished = true;
        return 0;
    }
};

}  // namespace

// A view unsubscribing on its own thread may be destroyed right after:
// Unsubscribe must not return while the notifier is still inside its call.
TEST(ObservableThreadTest, UnsubscribeWaitsForACallRunningOnAnotherThread)
{
    CObservable observable;
    BlockingReceiver receiver;
    const CLink link = CLink::To<&BlockingReceiver::OnEvent>(&receiver);
    observable.Subscribe(link);

    std::thread notifier([&] { observable.Notify(1000); });
    {
        std::unique_lock lock(receiver.mutex);
        receiver.changed.wait(lock, [&] { return receiver.entered; });
    }
    std::atomic<bool> finishedWhenReturned{false};
    std::thread unsubscriber([&] {
        EXPECT_TRUE(observable.Unsubscribe(link));
        finishedWhenReturned = receiver.finished.load();
    });
    while (observable.GetCount() != 0)
        std::this_thread::yield();
    {
        std::lock_guard lock(receiver.mutex);
        receiver.released = true;
        receiver.changed.notify_all();
    }
    unsubscriber.join();
    notifier.join();
    EXPECT_TRUE(finishedWhenReturned);
}

// Subscribing and unsubscribing on one thread while another notifies must
// keep the list intact (checked by the sanitizers).
TEST(ObservableThreadTest, ConcurrentSubscriptionAndNotification)
{
    CObservable observable;
    std::atomic<int> calls{0};
    struct Counter {
        std::atomic<int>* calls;
        int OnEvent(void*) { return ++*calls; }
    } counters[4] = {{&calls}, {&calls}, {&calls}, {&calls}};
    std::atomic<bool> done{false};
    std::thread notifier([&] {
        while (!done)
            observable.Notify(1000);
    });
    for (int round = 0; round < 200; ++round) {
        for (auto& counter : counters)
            observable.Subscribe(CLink::To<&Counter::OnEvent>(&counter));
        for (auto& counter : counters)
            EXPECT_TRUE(observable.Unsubscribe(CLink::To<&Counter::OnEvent>(&counter)));
    }
    done = true;
    notifier.join();
    EXPECT_EQ(observable.GetCount(), 0u);
}
