/*
 * Measures how late CPeriodicThread's callbacks start. Each tick compares the steady clock with
 * the thread's current deadline and appends the lateness in microseconds under a mutex. Once 500
 * samples exist, the tick wakes the benchmark thread waiting on the condition variable. That
 * thread then stops the periodic thread and hands the samples to ReportPercentiles.
 */
#include <benchmark/benchmark.h>

#include "CPeriodicThread.h"
#include "Percentiles.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

// Lateness of CPeriodicThread's ticks: how long after its deadline each
// callback starts, over 500 ticks at 10 ms. Reported, not asserted.
static void BM_PeriodicThreadLateness(benchmark::State& state)
{
    constexpr int kTicks = 500;
    constexpr unsigned kPeriodMs = 10;
    for (auto _ : state) {
        std::vector<double> latenessUs;
        latenessUs.reserve(kTicks);
        std::mutex mutex;
        std::condition_variable done;
        CPeriodicThread event;
        event.Start(kPeriodMs, [&] {
            const auto now = std::chrono::steady_clock::now().time_since_epoch();
            const auto late = now - event.CurrentDeadline();
            std::lock_guard lock(mutex);
            // Ticks after the 500th are not recorded, so the vector never grows past its reserved
            // size while Stop is still pending.
            if (latenessUs.size() < kTicks)
                latenessUs.push_back(std::chrono::duration<double, std::micro>(late).count());
            if (latenessUs.size() == kTicks)
                done.notify_all();
        });
        {
            std::unique_lock lock(mutex);
            done.wait(lock, [&] { return latenessUs.size() >= kTicks; });
        }
        event.Stop();

        ReportPercentiles(state, latenessUs);
        state.counters["max_us"] = latenessUs.back();
        state.counters["skipped"] = static_cast<double>(event.SkippedTicks());
    }
}
BENCHMARK(BM_PeriodicThreadLateness)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
