#include <benchmark/benchmark.h>

#include "CManualClock.h"
#include "CManualPeriodicEvent.h"
#include "CManualTimerService.h"
#include "CPeriodicThread.h"
#include "CPhaseCurve.h"
#include "CSimConfig.h"
#include "CSimulatedBox.h"
#include "CSteadyDelay.h"
#include "CTarvik.h"
#include "Percentiles.h"
#include "RunClockUntil.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace {

CSimConfig Cantilever()
{
    CSimConfig config;
    config.f0 = 155000.0;
    config.q = 250.0;
    config.noise = 0.0005;
    return config;
}

// Opens the simulated box and sets a constant-amplitude sweep from `start`
// to `end` in `step` Hz steps of 10 ms.
void SetUpSweep(CTarvik& model, double start, double end, double step)
{
    model.OpenPort("1");
    model.SetOpMode(CTarvik::ModeConstantAmplitude);
    model.SetSearchStartFrq(start);
    model.SetSearchEndFrq(end);
    model.SetSearchStepFrq(step);
    model.SetSearchStepTime(10);
}

// The model on the simulator with every clock manual: the sweep's steps run
// inline in Advance().
struct ManualRig {
    CManualClock clock;
    CSimulatedBox box{Cantilever(), &clock};
    CSteadyDelay delay;
    CManualTimerService timers{clock};
    CManualPeriodicEvent event{clock};
    CTarvik model{box, delay, timers, event};
};

// Passes the sweep's periodic event through, noting how late each tick
// starts against its deadline before the step itself runs.
class LatenessProbe : public IPeriodicEvent {
public:
    LatenessProbe(std::size_t ticks, bool realTime) : m_thread(Options(realTime)), m_wanted(ticks)
    {
        m_latenessUs.reserve(ticks);
    }

    bool Start(unsigned periodMs, Callback callback) override
    {
        return m_thread.Start(periodMs, [this, callback] {
            const auto late =
                std::chrono::steady_clock::now().time_since_epoch() - m_thread.CurrentDeadline();
            {
                std::lock_guard lock(m_mutex);
                if (m_latenessUs.size() < m_wanted)
                    m_latenessUs.push_back(std::chrono::duration<double, std::micro>(late).count());
                if (m_latenessUs.size() == m_wanted)
                    m_done.notify_all();
            }
            callback();
        });
    }
    void Stop() override { m_thread.Stop(); }
    bool IsRunning() const override { return m_thread.IsRunning(); }

    std::vector<double> WaitForTicks()
    {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [this] { return m_latenessUs.size() >= m_wanted; });
        return m_latenessUs;
    }
    unsigned long Skipped() const { return m_thread.SkippedTicks(); }
    bool GotFifo() const { return m_thread.GrantReport().find("SCHED_FIFO") != std::string::npos; }
    std::string Grant() const { return m_thread.GrantReport(); }

private:
    static CPeriodicThread::Options Options(bool realTime)
    {
        CPeriodicThread::Options options;
        options.realTime = realTime;
        options.name = "sweep thread";
        return options;
    }

    CPeriodicThread m_thread;
    std::size_t m_wanted;
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::vector<double> m_latenessUs;
};

// Threads that keep every core busy while they run.
class BusyThreads {
public:
    explicit BusyThreads(int count)
    {
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this] {
                volatile std::uint64_t spin = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
    }
    ~BusyThreads()
    {
        m_stop = true;
        for (std::thread& t : m_threads)
            t.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

// Lateness of the sweep's periodic step event over 500 periods of 10 ms,
// with the model's real step (ranging, nulling, recording) on the simulator.
// Arguments: real time asked for (0/1), busy threads beside it. The counter
// "fifo" says whether SCHED_FIFO was granted.
void BM_SweepStepEventLateness(benchmark::State& state)
{
    constexpr std::size_t kTicks = 500;
    const bool realTime = state.range(0) != 0;
    for (auto _ : state) {
        BusyThreads load(static_cast<int>(state.range(1)));
        CManualClock clock;
        CSimulatedBox box(Cantilever(), &clock);
        CSteadyDelay delay;
        CManualTimerService timers(clock);
        LatenessProbe probe(kTicks, realTime);
        CTarvik model(box, delay, timers, probe);
        SetUpSweep(model, 140000.0, 170000.0, 50.0);  // 601 samples: more than the ticks measured
        if (model.StartFreqSweep() != 1) {
            state.SkipWithError("sweep refused");
            return;
        }
        std::vector<double> latenessUs = probe.WaitForTicks();
        model.AbortFreqSweep();

        ReportPercentiles(state, latenessUs);
        state.counters["max_us"] = latenessUs.back();
        state.counters["skipped"] = static_cast<double>(probe.Skipped());
        state.counters["fifo"] = probe.GotFifo() ? 1 : 0;
        if (realTime)
            state.SetLabel(probe.Grant());
    }
}
BENCHMARK(BM_SweepStepEventLateness)
    ->ArgNames({"realtime", "busy"})
    ->Args({0, 0})
    ->Args({0, 2})
    ->Args({1, 0})
    ->Args({1, 2})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A whole sweep of 1023 steps on the dynamic simulator and a manual clock:
// what a test or the accuracy table pays per sweep.
void BM_WholeSweepOnManualClock(benchmark::State& state)
{
    for (auto _ : state) {
        ManualRig rig;
        SetUpSweep(rig.model, 150000.0, 150000.0 + 1022 * 10.0, 10.0);
        if (rig.model.StartFreqSweep() != 1) {
            state.SkipWithError("sweep refused");
            return;
        }
        if (!RunClockUntil(
                rig.clock, 60000, [&] { return !rig.event.IsRunning(); }, [] {}, 10)) {
            state.SkipWithError("sweep did not end");
            return;
        }
        rig.clock.Advance(10);
        state.counters["samples"] = rig.model.GetSweepCount();
    }
}
BENCHMARK(BM_WholeSweepOnManualClock)->Unit(benchmark::kMillisecond);

// One full sweep step against the simulator with no port delay: status,
// gain ranging, phase nulling (7 readings per measurement), amplitude,
// next frequency. Steps run inline on a manual clock.
void BM_SweepStep(benchmark::State& state)
{
    ManualRig rig;
    SetUpSweep(rig.model, 150000.0, 160000.0, 20.0);
    rig.model.StartFreqSweep();
    for (auto _ : state) {
        rig.clock.Advance(10);
        if (!rig.event.IsRunning()) {
            state.PauseTiming();
            rig.clock.Advance(10);  // the hand-back ends the sweep
            rig.model.StartFreqSweep();
            state.ResumeTiming();
        }
    }
    rig.model.AbortFreqSweep();
}
BENCHMARK(BM_SweepStep)->Unit(benchmark::kMicrosecond);

// Evaluation of a recorded phase curve of 1023 samples: a resonance near
// the top end, so the steepest step is found late and the interval grows
// over many samples.
void BM_PhaseCurveEvaluation(benchmark::State& state)
{
    constexpr unsigned kSamples = 1023;
    std::vector<double> samples;
    const double f0 = 900.0;
    const double q = 20.0;
    for (unsigned i = 0; i < kSamples; ++i) {
        const double r = i / f0;
        samples.push_back(1.0 / (q * std::hypot(1.0 - r * r, r / q)));  // amplitude
        samples.push_back(-std::atan2(r / q, 1.0 - r * r));             // phase
        samples.push_back(0.01);                                        // deviation
    }
    const CPhaseCurve curve(samples.data(), kSamples);
    for (auto _ : state) {
        CPhaseCurve::Interval interval = curve.FindSteepestInterval();
        benchmark::DoNotOptimize(interval);
    }
}
BENCHMARK(BM_PhaseCurveEvaluation)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
