// How long one status check blocks the owner thread, against the simulated
// box, with no delay and with the real box's 1 us delay after each port
// write. The link-only benchmarks make the same exchanges straight through
// CPLLBasic; the difference is the model's own overhead per check (locking,
// history, change detection, one observer notified).
#include "CLink.h"
#include "CManualClock.h"
#include "CManualPeriodicEvent.h"
#include "CManualTimerService.h"
#include "CPLLBasic.h"
#include "CSimulatedBox.h"
#include "CSteadyDelay.h"
#include "CTarvik.h"
#include "EventRecord.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

CSimConfig BoxConfig()
{
    CSimConfig config;
    config.f0 = 100050.0;  // the default centre locks, with a shift to read
    return config;
}

struct Observer {
    int OnEvent(const EventRecord& event)
    {
        benchmark::DoNotOptimize(event.id);
        ++count;
        return 0;
    }
    long count = 0;
};

void BM_StatusCheck(benchmark::State& state)
{
    CManualClock clock;
    CManualTimerService timers{clock};
    CManualPeriodicEvent sweepEvent{clock};
    CSimulatedBox box(BoxConfig(), &clock);
    CSteadyDelay delay{std::chrono::nanoseconds{state.range(0)}};
    CTarvik model(box, delay, timers, sweepEvent);
    Observer observer;
    model.Subscribe(CLink::To<&Observer::OnEvent>(&observer));
    model.SetInputAutoGain(0);
    model.OpenPort("1");
    model.SetOpMode(static_cast<unsigned>(state.range(1)));
    for (auto _ : state)
        model.OnTimer(CTarvik::TimerStatus);
    state.counters["events_per_check"] =
        static_cast<double>(observer.count) / static_cast<double>(state.iterations());
    model.Unsubscribe(CLink::To<&Observer::OnEvent>(&observer));
}

// The same exchanges as one status check, made directly on a link.
void BM_StatusCheckLinkOnly(benchmark::State& state)
{
    CSimulatedBox box(BoxConfig());
    CSteadyDelay delay{std::chrono::nanoseconds{state.range(0)}};
    CPLLBasic link(box, delay);
    link.Open(1, 24e6, 4.5, 7.07, 1);
    const bool lockIn = state.range(1) == 3;
    if (lockIn)
        link.SetLoopClosed(0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(link.IsHardwarePresent());
        benchmark::DoNotOptimize(link.IsLocked());
        benchmark::DoNotOptimize(link.ReadAmplitudeStatus());
        if (lockIn) {
            benchmark::DoNotOptimize(link.ReadAmplitude());
            benchmark::DoNotOptimize(link.ReadPhase());
        } else {
            benchmark::DoNotOptimize(link.ReadFrequencyShift());
        }
    }
}

// Args: delay in ns after each port write, operating mode (0 or 3).
void DelaysAndModes(benchmark::internal::Benchmark* benchmark)
{
    for (int delayNs : {0, 1000})
        for (int mode : {0, 3})
            benchmark->Args({delayNs, mode});
}
BENCHMARK(BM_StatusCheck)->Apply(DelaysAndModes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StatusCheckLinkOnly)->Apply(DelaysAndModes)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
