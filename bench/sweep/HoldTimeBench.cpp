#include <benchmark/benchmark.h>

#include "CManualClock.h"
#include "CManualTimerService.h"
#include "CPeriodicThread.h"
#include "CSimConfig.h"
#include "CSimulatedBox.h"
#include "CSteadyClock.h"
#include "CSteadyDelay.h"
#include "CTarvik.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

// Keeps every core busy while it lives.
class Spinners {
public:
    explicit Spinners(int count)
    {
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this] {
                volatile std::uint64_t spin = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
    }
    ~Spinners()
    {
        m_stop = true;
        for (std::thread& t : m_threads)
            t.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

// How long each point of a real sweep (the sweep thread, the simulator in
// real time, 10 ms per step, 200 points) is held between writing its
// frequency and the first reading there: median and shortest in ms, and
// the points held less than the step time. Arguments: busy threads beside it.
void BM_SweepPointHoldTime(benchmark::State& state)
{
    for (auto _ : state) {
        Spinners load(static_cast<int>(state.range(0)));
        CSteadyClock clock;
        CSimConfig config;
        config.f0 = 155000.0;
        config.q = 250.0;
        CSimulatedBox box(config, &clock);
        CSteadyDelay delay;
        CManualClock idle;  // the model's timers never fire: the sweep is read and ended here
        CManualTimerService timers(idle);
        CPeriodicThread sweepEvent;
        CTarvik model(box, delay, timers, sweepEvent);
        model.SetClock(&clock);
        model.OpenPort("1");
        model.SetOpMode(CTarvik::ModeConstantAmplitude);
        model.SetSearchRange(150000.0, 150199.0, 1.0);
        model.SetSearchStepTime(10);
        if (model.StartFreqSweep() != 1) {
            state.SkipWithError("sweep refused");
            return;
        }
        while (model.GetSweepCount() < 200)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const CSettleTimes::Summary held = model.GetSweepSettleTimes();
        model.AbortFreqSweep();
        state.counters["median_ms"] = held.medianMs;
        state.counters["min_ms"] = held.minMs;
        state.counters["short"] = held.shortPoints;
        state.counters["points"] = held.points;
    }
}
BENCHMARK(BM_SweepPointHoldTime)->ArgName("busy")->Arg(0)->Arg(2)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
