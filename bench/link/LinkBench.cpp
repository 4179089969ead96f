// One register write and one converter read through the simulated box with
// no delay: the cost of the link's protocol plus the box's decoding, per
// port operation. The plain box has no clock (steady state at once); the
// dynamic one runs on the machine's clock, as in the program.
#include "CPLLBasic.h"
#include "CSimulatedBox.h"
#include "CSteadyClock.h"
#include "CSteadyDelay.h"

#include <benchmark/benchmark.h>

namespace {

struct Rig {
    explicit Rig(const IClock* clock = nullptr) : box(Config(), clock), link(box, delay)
    {
        link.Open(1, 24e6, 4.5, 7.07, 1);
    }
    static CSimConfig Config()
    {
        CSimConfig c;
        c.noise = 0.0005;
        return c;
    }
    CSimulatedBox box;
    CSteadyDelay delay{std::chrono::nanoseconds{0}};
    CPLLBasic link;
};

// Items per second and the time per port operation (shown with its unit),
// from the CPU time.
void ReportPortOperations(benchmark::State& state, int operationsPerCall)
{
    state.SetItemsProcessed(state.iterations() * operationsPerCall);
    state.counters["per_port_op"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * operationsPerCall,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void WriteRegister32(benchmark::State& state, const IClock* clock)
{
    Rig rig(clock);
    std::uint32_t word = 17895697;
    for (auto _ : state) {
        rig.link.WriteRegister(CPLLBasic::RegFrequency, 32, word);
        word += 7;
    }
    // 2 x 32 + 21 writes per register write.
    ReportPortOperations(state, 85);
}

void ReadConverter(benchmark::State& state, const IClock* clock)
{
    Rig rig(clock);
    rig.link.SetFrequency(rig.box.Config().f0 - 50.0);
    for (auto _ : state)
        benchmark::DoNotOptimize(rig.link.ReadConverter());
    // 79 writes and 16 reads per converter read.
    ReportPortOperations(state, 95);
}

void BM_WriteRegister32(benchmark::State& state)
{
    WriteRegister32(state, nullptr);
}
BENCHMARK(BM_WriteRegister32);

void BM_ReadConverter(benchmark::State& state)
{
    ReadConverter(state, nullptr);
}
BENCHMARK(BM_ReadConverter);

void BM_WriteRegister32Dynamic(benchmark::State& state)
{
    CSteadyClock clock;
    WriteRegister32(state, &clock);
}
BENCHMARK(BM_WriteRegister32Dynamic);

void BM_ReadConverterDynamic(benchmark::State& state)
{
    CSteadyClock clock;
    ReadConverter(state, &clock);
}
BENCHMARK(BM_ReadConverterDynamic);

}  // namespace

BENCHMARK_MAIN();
