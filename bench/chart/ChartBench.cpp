#include <benchmark/benchmark.h>

#include "CFreqChart.h"

#include <QApplication>
#include <cmath>

// Rendering costs of the chart control, off-screen. Reported, not asserted.
namespace {

constexpr int kPoints = 1023;
constexpr double kStart = 99000;
constexpr double kEnd = 101000;

double Resonance(double f, int series)
{
    const double u = f / 100120;
    const double q = 400;
    if (series == 0)
        return 0.8 / q / std::sqrt((1 - u * u) * (1 - u * u) + (u / q) * (u / q));
    return 0.4 / q / std::sqrt((1 - u * u) * (1 - u * u) + (u / q) * (u / q)) + 0.05;
}

// A frequency chart with two 1023-point series, rendered once at 1000x600.
void Fill(CFreqChart& chart)
{
    chart.Configure("Amplitude", "V");
    chart.Init(kStart, kEnd, kPoints);
    chart.AddSeries("Reference", 0xFF0000);
    chart.SetSeriesCapacity(1, kPoints);
    for (int s = 0; s < 2; ++s) {
        for (int i = 0; i < kPoints; ++i) {
            const double f = kStart + (kEnd - kStart) * i / (kPoints - 1);
            chart.AddPoint(CDataPoint(f, Resonance(f, s)), s);
        }
    }
    chart.RenderToImage({1000, 600});
}

// Everything drawn anew: scale layer, both series, composition.
void BM_FullRender(benchmark::State& state)
{
    CFreqChart chart;
    Fill(chart);
    int flip = 0;
    for (auto _ : state) {
        // A title change invalidates the scale layer and so everything.
        chart.SetAxisTitle(CChartCtrl::kAxisX, (flip ^= 1) ? "Frequency [Hz] " : "Frequency [Hz]");
        chart.Refresh();
        benchmark::DoNotOptimize(chart.Chart().WindowImage().constBits());
    }
}
BENCHMARK(BM_FullRender)->Unit(benchmark::kMillisecond);

// The same plus painting the whole control into a new image.
void BM_RenderToImage(benchmark::State& state)
{
    CFreqChart chart;
    Fill(chart);
    int flip = 0;
    for (auto _ : state) {
        chart.SetAxisTitle(CChartCtrl::kAxisX, (flip ^= 1) ? "Frequency [Hz] " : "Frequency [Hz]");
        const QImage image = chart.RenderToImage({1000, 600});
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_RenderToImage)->Unit(benchmark::kMillisecond);

// One sample appended inside the current range, then Refresh: only the new
// segment is drawn and composed.
void BM_AppendOnePoint(benchmark::State& state)
{
    CFreqChart chart;
    Fill(chart);
    long i = 0;
    for (auto _ : state) {
        const double f = kStart + (kEnd - kStart) * double(i % kPoints) / (kPoints - 1);
        chart.AddPoint(CDataPoint(f, Resonance(f, 0) * 0.9), 0);
        chart.Refresh();
        ++i;
    }
    state.counters["full"] = chart.Chart().LastRenderKind() == CChartWnd::RenderKind::Full;
}
BENCHMARK(BM_AppendOnePoint)->Unit(benchmark::kMicrosecond);

// Size changes: lay the children out and render at the new size.
void BM_ResizeRelayout(benchmark::State& state)
{
    CFreqChart chart;
    Fill(chart);
    bool big = false;
    for (auto _ : state) {
        big = !big;
        chart.resize(big ? QSize(1000, 600) : QSize(940, 560));
        chart.LayOut();
        chart.Refresh();
        benchmark::DoNotOptimize(chart.Chart().WindowImage().constBits());
    }
}
BENCHMARK(BM_ResizeRelayout)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    char name[] = "bench_chart";
    char* qtArgv[] = {name, nullptr};
    QApplication app(qtArgc, qtArgv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
