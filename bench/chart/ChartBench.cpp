#include <benchmark/benchmark.h>

#include "CFreqChart.h"
#include "QtBenchMain.h"

#include <QImage>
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

// The frequency of sample `i` of kPoints over the range.
double Frequency(long i)
{
    return kStart + (kEnd - kStart) * double(i % kPoints) / (kPoints - 1);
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
            const double f = Frequency(i);
            chart.AddPoint(CDataPoint(f, Resonance(f, s)), s);
        }
    }
    chart.RenderToImage({1000, 600});
}

// The sweep view: 1023 samples of data, the fitted curve beneath them and two
// overlays of earlier sweeps, with the legend.
void FillView(CFreqChart& chart)
{
    Fill(chart);
    const int fit = chart.AddCurve("Fit", CFreqChart::kFitColour, CFreqChart::CurveKind::FitUnder);
    const int first = chart.AddCurve("Sweep 1", CFreqChart::OverlayColour(0));
    const int second = chart.AddCurve("Sweep 2", CFreqChart::OverlayColour(1));
    for (int i = 0; i < kPoints; ++i) {
        const double f = Frequency(i);
        chart.AddPoint(CDataPoint(f, Resonance(f, 0) * 1.01), fit);
        chart.AddPoint(CDataPoint(f, Resonance(f - 40, 0) * 0.9), first);
        chart.AddPoint(CDataPoint(f, Resonance(f + 60, 0) * 0.8), second);
    }
    chart.RenderToImage({1000, 600});
}

// A title change invalidates the scale layer and so everything.
void ChangeTitle(CFreqChart& chart, int& flip)
{
    chart.SetAxisTitle(CChartCtrl::kAxisX, (flip ^= 1) ? "Frequency [Hz] " : "Frequency [Hz]");
}

// Everything drawn anew each iteration: scale layer, every series, composition.
void RenderAnew(benchmark::State& state, CFreqChart& chart)
{
    int flip = 0;
    for (auto _ : state) {
        ChangeTitle(chart, flip);
        chart.Refresh();
        benchmark::DoNotOptimize(chart.Chart().WindowImage().constBits());
    }
}

// One sample appended to the data inside the current range each iteration,
// then Refresh: only the new segment is drawn and composed.
void AppendOnePoint(benchmark::State& state, CFreqChart& chart)
{
    long i = 0;
    for (auto _ : state) {
        const double f = Frequency(i);
        chart.AddPoint(CDataPoint(f, Resonance(f, 0) * 0.9), 0);
        chart.Refresh();
        ++i;
    }
    state.counters["full"] = chart.Chart().LastRenderKind() == CChartWnd::RenderKind::Full;
}

void BM_FullRender(benchmark::State& state)
{
    CFreqChart chart;
    Fill(chart);
    RenderAnew(state, chart);
}
BENCHMARK(BM_FullRender)->Unit(benchmark::kMillisecond);

// The same plus painting the whole control into a new image.
void BM_RenderToImage(benchmark::State& state)
{
    CFreqChart chart;
    Fill(chart);
    int flip = 0;
    for (auto _ : state) {
        ChangeTitle(chart, flip);
        const QImage image = chart.RenderToImage({1000, 600});
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_RenderToImage)->Unit(benchmark::kMillisecond);

void BM_AppendOnePoint(benchmark::State& state)
{
    CFreqChart chart;
    Fill(chart);
    AppendOnePoint(state, chart);
}
BENCHMARK(BM_AppendOnePoint)->Unit(benchmark::kMicrosecond);

void BM_FullRenderWithFitAndOverlays(benchmark::State& state)
{
    CFreqChart chart;
    FillView(chart);
    RenderAnew(state, chart);
    state.counters["series"] = chart.Chart().Data().SeriesCount();
}
BENCHMARK(BM_FullRenderWithFitAndOverlays)->Unit(benchmark::kMillisecond);

void BM_AppendWithFitAndOverlays(benchmark::State& state)
{
    CFreqChart chart;
    FillView(chart);
    AppendOnePoint(state, chart);
}
BENCHMARK(BM_AppendWithFitAndOverlays)->Unit(benchmark::kMicrosecond);

// A wheel-zoom step: a new X range, everything drawn anew.
void BM_ZoomStep(benchmark::State& state)
{
    CFreqChart chart;
    FillView(chart);
    bool in = false;
    for (auto _ : state) {
        in = !in;
        chart.ZoomAxisAround(CChartCtrl::kAxisX, 100120, in ? 0.8 : 1.25);
        benchmark::DoNotOptimize(chart.Chart().WindowImage().constBits());
    }
}
BENCHMARK(BM_ZoomStep)->Unit(benchmark::kMillisecond);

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
    return RunQtBenchmarks(argc, argv, "bench_chart");
}
