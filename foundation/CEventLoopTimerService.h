#pragma once

#include "ITimerService.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

// Timer service for headless and console use: the owner thread runs Run()
// until Quit(). arm, kill, post and quit may be called from any thread;
// OnTimer and posted functions always run on the thread inside Run().
// A timer that falls behind does not burst: a missed period is dropped.
// A period of 0 runs as 1 ms. A tick whose OnTimer has already begun
// finishes even if another thread kills the timer meanwhile.
class CEventLoopTimerService : public ITimerService {
public:
    CEventLoopTimerService() = default;
    ~CEventLoopTimerService() override = default;

    CEventLoopTimerService(const CEventLoopTimerService&) = delete;
    CEventLoopTimerService& operator=(const CEventLoopTimerService&) = delete;

    void SetOwner(ITimerOwner* owner) override;
    // False when no owner is set.
    bool Arm(unsigned id, unsigned ms) override;
    void Kill(unsigned id) override;

    // Runs timers and posted functions until Quit(); a Quit() that came
    // before Run() makes it return at once.
    void Run();
    void Quit();
    // Queues `function` to run on the loop thread, in posting order.
    void Post(std::function<void()> function);

    // Whether the calling thread is the one inside Run().
    bool IsLoopThread() const;

private:
    using TimePoint = std::chrono::steady_clock::time_point;
    struct Armed {
        std::chrono::milliseconds period{0};
        TimePoint due;
    };

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    ITimerOwner* m_owner = nullptr;
    std::map<unsigned, Armed> m_armed;
    std::deque<std::function<void()>> m_posted;
    bool m_quit = false;
    std::thread::id m_loopThread;
};
