/*
 * Checks a real-time grant against the scheduler. Inside a fresh thread, the policy, priority and
 * timer slack the grant reports are read back from the system, and its Describe text is matched
 * phrase by phrase. A second test starts a real-time CPeriodicThread twice and counts the reports
 * it delivers, then confirms that a plain thread delivers none.
 */
#include <gtest/gtest.h>

#include "CPeriodicThread.h"
#include "CRealTimeGrant.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

namespace {

// What the thread really runs with matches what the grant says it got.
TEST(RealTimeGrant, ReportsWhatTheThreadReallyHas)
{
    // The grant is applied inside a throwaway thread, so the test runner's own thread keeps its
    // scheduling.
    std::thread worker([] {
        const CRealTimeGrant grant = CRealTimeGrant::ApplyToCurrentThread();
        int policy = 0;
        sched_param param{};
        ASSERT_EQ(::pthread_getschedparam(::pthread_self(), &policy, &param), 0);
        EXPECT_EQ(policy == SCHED_FIFO, grant.Fifo());
        if (grant.Fifo()) {
            EXPECT_EQ(param.sched_priority, grant.Priority());
        }
        // prctl returns the calling thread's current slack in nanoseconds, which is the value the
        // kernel actually applies.
        EXPECT_EQ(grant.TimerSlackNs(), ::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0));
        EXPECT_TRUE(grant.TimerSlack()) << "1 ns asked for, or none at all for a real-time thread";

        // Each expected phrase depends on what was granted, so the test holds whether or not the
        // process may use real time.
        const std::string text = grant.Describe("sweep thread");
        EXPECT_EQ(text.rfind("sweep thread: ", 0), 0u) << text;
        EXPECT_NE(text.find(grant.Fifo() ? "SCHED_FIFO priority" : "normal priority ("), std::string::npos)
            << text;
        EXPECT_NE(text.find("timer slack " + std::to_string(grant.TimerSlackNs()) + " ns"), std::string::npos)
            << text;
        EXPECT_NE(text.find(grant.MemoryLocked() ? "memory locked" : "memory not locked ("),
                  std::string::npos)
            << text;
    });
    worker.join();
}

TEST(RealTimeGrant, PeriodicThreadReportsItsGrantOnce)
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> reports;
    int ticks = 0;

    CPeriodicThread::Options options;
    options.realTime = true;
    options.name = "step thread";
    // Reports arrive on the worker thread, so the vector is touched only under the mutex.
    options.report = [&](const std::string& text) {
        std::lock_guard lock(mutex);
        reports.push_back(text);
    };
    CPeriodicThread event(options);
    EXPECT_TRUE(event.GrantReport().empty()) << "nothing before the thread runs";
    const auto tick = [&] {
        std::lock_guard lock(mutex);
        ++ticks;
        changed.notify_all();
    };
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(event.Start(1, tick));
        std::unique_lock lock(mutex);
        // The threshold is cumulative: 2 after the first round and 4 after the second, so each
        // round waits for two ticks of its own.
        changed.wait(lock, [&] { return ticks >= 2 * (round + 1); });
        // Releasing the mutex before Stop lets a tick that is already running take the mutex and
        // return.
        lock.unlock();
        event.Stop();
    }
    ASSERT_EQ(reports.size(), 1u) << "one thread, one report, however often it starts";
    EXPECT_EQ(reports[0].rfind("step thread: ", 0), 0u);
    EXPECT_EQ(event.GrantReport(), reports[0]);

    CPeriodicThread plain;
    ASSERT_TRUE(plain.Start(1, [] {}));
    plain.Stop();
    EXPECT_TRUE(plain.GrantReport().empty()) << "no real time asked for";
}

}  // namespace
