#include "CPeriodicThread.h"

#include "CRealTimeGrant.h"

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <time.h>
#include <utility>

namespace {

using std::chrono::nanoseconds;

// The condition variable waits until this long before a deadline; the rest
// is slept with clock_nanosleep, which wakes far more precisely.
constexpr nanoseconds kFineSleep = std::chrono::milliseconds(2);

// steady_clock is CLOCK_MONOTONIC, so its time points and the deadlines
// given to clock_nanosleep share one time line.
nanoseconds MonotonicNow()
{
    return std::chrono::duration_cast<nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

std::chrono::steady_clock::time_point ToTimePoint(nanoseconds t)
{
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(t));
}

void SleepUntil(nanoseconds deadline)
{
    if (deadline <= nanoseconds{0})
        return;
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(deadline.count() / 1000000000);
    ts.tv_nsec = static_cast<long>(deadline.count() % 1000000000);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {}
}

}  // namespace

// Shared by the object and its thread, so the thread can outlive an object
// destroyed from inside the callback.
struct CPeriodicThread::State {
    std::mutex mutex;
    std::condition_variable wake;  // to the thread: started, stopped, quit
    std::condition_variable idle;  // from the thread: a callback returned
    bool quit = false;
    bool running = false;
    std::uint64_t generation = 0;  // bumped by every Start and Stop
    nanoseconds start{0};
    nanoseconds period{0};
    std::shared_ptr<Callback> callback;
    bool inCallback = false;
    std::thread::id worker;
    nanoseconds currentDeadline{0};
    unsigned long skipped = 0;
    CPeriodicThread::Options options;
    std::string grantReport;

    bool OnWorker() const { return worker == std::this_thread::get_id(); }
    void WaitIdle(std::unique_lock<std::mutex>& lock)
    {
        if (!OnWorker())
            idle.wait(lock, [this] { return !inCallback; });
    }
};

namespace {

void TakeRealTime(CPeriodicThread::State& s)
{
    const std::string report = CRealTimeGrant::ApplyToCurrentThread().Describe(s.options.name);
    {
        std::lock_guard lock(s.mutex);
        s.grantReport = report;
    }
    if (s.options.report)
        s.options.report(report);
}

void RunTicks(const std::shared_ptr<CPeriodicThread::State>& s)
{
    if (s->options.realTime)
        TakeRealTime(*s);
    std::unique_lock lock(s->mutex);
    std::uint64_t generation = 0;
    std::uint64_t tick = 0;
    while (!s->quit) {
        if (!s->running) {
            s->wake.wait(lock);
            continue;
        }
        if (s->generation != generation) {
            generation = s->generation;
            tick = 1;
        }
        const auto changed = [&] { return s->quit || !s->running || s->generation != generation; };
        const nanoseconds period = s->period;
        const nanoseconds deadline = s->start + static_cast<nanoseconds::rep>(tick) * period;
        if (s->wake.wait_until(lock, ToTimePoint(deadline - kFineSleep), changed))
            continue;
        lock.unlock();
        SleepUntil(deadline);
        lock.lock();
        if (changed())
            continue;

        s->currentDeadline = deadline;
        auto callback = s->callback;
        s->inCallback = true;
        lock.unlock();
        (*callback)();
        callback.reset();  // may be the last reference: drop it unlocked
        lock.lock();
        s->inCallback = false;
        s->idle.notify_all();

        if (s->generation != generation)
            continue;  // stopped or restarted from inside the callback
        ++tick;
        const nanoseconds now = MonotonicNow();
        const nanoseconds next = s->start + static_cast<nanoseconds::rep>(tick) * period;
        if (now - next > period) {
            // Late by more than a period: skip to the next future deadline.
            const auto upcoming = static_cast<std::uint64_t>((now - s->start) / period) + 1;
            s->skipped += upcoming - tick;
            tick = upcoming;
        }
    }
}

}  // namespace

CPeriodicThread::CPeriodicThread() : CPeriodicThread(Options{}) {}

CPeriodicThread::CPeriodicThread(Options options) : m_state(std::make_shared<State>())
{
    m_state->options = std::move(options);
}

CPeriodicThread::~CPeriodicThread()
{
    std::shared_ptr<Callback> released;
    bool onWorker;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->quit = true;
        m_state->running = false;
        ++m_state->generation;
        released = std::move(m_state->callback);
        onWorker = m_state->OnWorker();
        m_state->wake.notify_all();
    }
    if (m_thread.joinable()) {
        // From inside the callback the thread cannot join itself; it ends on
        // its own once the callback returns, keeping the state alive.
        if (onWorker)
            m_thread.detach();
        else
            m_thread.join();
    }
}

bool CPeriodicThread::Start(unsigned periodMs, Callback callback)
{
    return StartEvery(std::chrono::milliseconds(periodMs), std::move(callback));
}

bool CPeriodicThread::StartEvery(std::chrono::nanoseconds period, Callback callback)
{
    if (period <= nanoseconds{0} || !callback)
        return false;
    auto fresh = std::make_shared<Callback>(std::move(callback));
    std::shared_ptr<Callback> released;
    std::unique_lock lock(m_state->mutex);
    if (m_state->quit)
        return false;
    // Stop the running event first, waiting for its callback unless this is
    // that callback.
    m_state->running = false;
    ++m_state->generation;
    m_state->WaitIdle(lock);
    if (m_state->quit)
        return false;

    released = std::move(m_state->callback);
    m_state->callback = std::move(fresh);
    m_state->period = period;
    m_state->start = MonotonicNow();
    m_state->running = true;
    ++m_state->generation;
    if (!m_thread.joinable()) {
        try {
            m_thread = std::thread(RunTicks, m_state);
            m_state->worker = m_thread.get_id();
        } catch (...) {
            m_state->running = false;
            released = std::move(m_state->callback);
            return false;
        }
    }
    m_state->wake.notify_all();
    return true;
}

void CPeriodicThread::Stop()
{
    std::shared_ptr<Callback> released;
    std::unique_lock lock(m_state->mutex);
    m_state->running = false;
    ++m_state->generation;
    released = std::move(m_state->callback);
    m_state->wake.notify_all();
    m_state->WaitIdle(lock);
}

bool CPeriodicThread::IsRunning() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->running;
}

std::chrono::nanoseconds CPeriodicThread::CurrentDeadline() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->currentDeadline;
}

unsigned long CPeriodicThread::SkippedTicks() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->skipped;
}

std::string CPeriodicThread::GrantReport() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->grantReport;
}
