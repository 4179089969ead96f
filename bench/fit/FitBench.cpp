#include <benchmark/benchmark.h>

#include "CResonanceFit.h"
#include "CResonanceModel.h"

#include <cmath>
#include <complex>
#include <random>
#include <vector>

// The resonance fit of a full sweep (1023 samples) with each trust-region
// step, and how often each reaches the resonance from a start moved far off
// the closed-form estimate. Run: build/bench/fit/bench_fit

namespace {

struct Sweep {
    std::vector<double> frq, amp, phase;
};

// Closed forms of the oscillator plus seeded quadrature noise.
Sweep MakeSweep(double f0, double q, double noise, double widths, unsigned count, std::uint64_t seed)
{
    const CResonanceModel::Parameters p{f0, q, 0.5, 0.4};
    std::mt19937_64 random(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    Sweep sweep;
    const double start = f0 - widths * f0 / q;
    const double step = 2.0 * widths * f0 / q / (count - 1);
    for (unsigned i = 0; i < count; ++i) {
        const double hz = start + i * step;
        std::complex<double> z = std::polar(CResonanceModel::Amplitude(p, hz), CResonanceModel::Phase(p, hz));
        z += noise * std::complex<double>(gauss(random), gauss(random));
        sweep.frq.push_back(hz);
        sweep.amp.push_back(std::abs(z));
        sweep.phase.push_back(std::arg(z));
    }
    return sweep;
}

// One run for each trust-region step, its number as the argument "method".
void EachMethod(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgName("method");
    for (auto method : {CResonanceFit::Method::LevenbergMarquardt,
                        CResonanceFit::Method::GeodesicAcceleration, CResonanceFit::Method::Dogleg})
        benchmark->Arg(static_cast<int>(method));
}

void FitFullSweep(benchmark::State& state)
{
    const auto method = static_cast<CResonanceFit::Method>(state.range(0));
    const Sweep sweep = MakeSweep(155000.0, 250.0, 0.002, 8.0, 1023, 1);
    CResonanceFit::Options options;
    options.method = method;
    unsigned iterations = 0;
    for (auto _ : state) {
        const ResonanceFitResult fit = CResonanceFit::Fit(sweep.frq, sweep.amp, sweep.phase, options);
        iterations = fit.iterations;
        benchmark::DoNotOptimize(fit.resonanceFrq);
    }
    state.counters["iterations"] = iterations;
}
BENCHMARK(FitFullSweep)->Apply(EachMethod)->Unit(benchmark::kMillisecond);

// Starts with Q off by 1/10..10 and f0 off by up to 8 half-power widths, on
// sweeps of several cantilevers: the share that ends within the goal
// (f0 within f0/(20Q), Q within 2 %) and the mean iterations.
void FitFromMovedStarts(benchmark::State& state)
{
    const auto method = static_cast<CResonanceFit::Method>(state.range(0));
    const double qs[] = {20.0, 250.0, 5000.0, 30000.0};
    const double qFactors[] = {0.1, 0.3, 3.0, 10.0};
    const double shifts[] = {-8.0, -3.0, 3.0, 8.0};
    std::vector<Sweep> sweeps;
    for (double q : qs)
        sweeps.push_back(MakeSweep(100000.0, q, 0.002, 8.0, 1023, 3));
    double good = 0, total = 0, iterations = 0;
    for (auto _ : state) {
        good = total = iterations = 0;
        for (std::size_t s = 0; s < sweeps.size(); ++s)
            for (double factor : qFactors)
                for (double shift : shifts) {
                    CResonanceFit::Options options;
                    options.method = method;
                    options.startQualityFactor = factor;
                    options.startFrqShift = shift;
                    const ResonanceFitResult fit =
                        CResonanceFit::Fit(sweeps[s].frq, sweeps[s].amp, sweeps[s].phase, options);
                    const double q = qs[s];
                    good += fit.valid && std::fabs(fit.resonanceFrq - 100000.0) <= 100000.0 / (20 * q) &&
                            std::fabs(fit.quality - q) <= 0.02 * q;
                    iterations += fit.iterations;
                    total += 1;
                }
    }
    state.counters["reached"] = good / total;
    state.counters["iterations"] = iterations / total;
}
BENCHMARK(FitFromMovedStarts)->Apply(EachMethod)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
