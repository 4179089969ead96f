/*
 * Measures the recorder path at 2 kS/s and the pieces it relies on. LatenessProbe wraps a
 * real-time CPeriodicThread behind the IPeriodicEvent interface and times each tick against the
 * thread's deadline before running the wrapped callback. The model can therefore take the probe as
 * its sampling event, while the benchmark blocks in Wait until enough ticks are logged. The file
 * benchmark appends fixed blocks of synthetic samples to an HDF5 file and reports its size per
 * sample. The Welch benchmark times a spectrum of a million Gaussian samples at two segment
 * lengths.
 */
#include <benchmark/benchmark.h>

#include "CHdf5RecordingFile.h"
#include "CManualClock.h"
#include "CManualTimerService.h"
#include "CNoiseSpectrum.h"
#include "CPeriodicThread.h"
#include "CSimulatedBox.h"
#include "CSteadyClock.h"
#include "CSteadyDelay.h"
#include "CTarvik.h"
#include "Percentiles.h"
#include "TempFolder.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

constexpr auto kPeriod = std::chrono::microseconds(500);  // 2 kS/s

// Passes a periodic event through and notes how late each tick starts.
class LatenessProbe : public IPeriodicEvent {
public:
    // Reserving up front lets the tick callback append without reallocating until the wanted count
    // is reached.
    explicit LatenessProbe(std::size_t ticks) : m_thread(Options()), m_wanted(ticks) { m_us.reserve(ticks); }

    bool Start(unsigned periodMs, Callback callback) override
    {
        // Whole milliseconds are converted to the nanosecond form, so both start calls share the
        // same lateness measurement.
        return StartEvery(std::chrono::milliseconds(periodMs), std::move(callback));
    }
    bool StartEvery(std::chrono::nanoseconds period, Callback callback) override
    {
        // The wrapped callback is copied into the lambda, and lateness is taken before it runs, so
        // the callback's own run time never enters that tick's figure.
        return m_thread.StartEvery(period, [this, callback] {
            const auto late =
                std::chrono::steady_clock::now().time_since_epoch() - m_thread.CurrentDeadline();
            {
                std::lock_guard lock(m_mutex);
                if (m_us.size() < m_wanted)
                    m_us.push_back(std::chrono::duration<double, std::micro>(late).count());
                // Only the tick that brings the count exactly to the wanted number notifies; later
                // ticks neither record nor notify.
                if (m_us.size() == m_wanted)
                    m_done.notify_all();
            }
            // An empty callback is skipped, which lets the bare-thread case pass a no-op without
            // extra work.
            if (callback)
                callback();
        });
    }
    void Stop() override { m_thread.Stop(); }
    bool IsRunning() const override { return m_thread.IsRunning(); }
    std::chrono::nanoseconds CurrentDeadline() const override { return m_thread.CurrentDeadline(); }

    std::vector<double> Wait()
    {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [this] { return m_us.size() >= m_wanted; });
        // Returns a copy of the samples taken so far; the thread keeps ticking until Stop is
        // called.
        return m_us;
    }
    std::string Grant() const { return m_thread.GrantReport(); }

private:
    static CPeriodicThread::Options Options()
    {
        CPeriodicThread::Options options;
        // Real-time scheduling is requested here; Grant returns the thread's report of what it
        // obtained.
        options.realTime = true;
        options.name = "recorder thread";
        return options;
    }
    CPeriodicThread m_thread;
    std::size_t m_wanted;
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::vector<double> m_us;
};

// Lateness at 2 kS/s: argument 0 a bare periodic thread doing nothing, 1 the
// recorder reading the simulated box through the model, in the same run.
// range(1) is the number of ticks (1 200 000 = 10 minutes).
void SamplingLateness(benchmark::State& state)
{
    // The second argument is the number of ticks to wait for, e.g. 20000 ticks at 500 us is 10 s
    // of sampling.
    const auto ticks = static_cast<std::size_t>(state.range(1));
    for (auto _ : state) {
        LatenessProbe probe(ticks);
        if (state.range(0) == 0) {
            probe.StartEvery(kPeriod, [] {});
            std::vector<double> us = probe.Wait();
            probe.Stop();
            ReportPercentiles(state, us);
            // The bare-thread case ends its iteration here and skips all model setup.
            continue;
        }
        CSteadyClock clock;
        CSimulatedBox box(CSimConfig{}, &clock);
        CSteadyDelay delay(std::chrono::nanoseconds{0});
        // Timers run on a clock that is never advanced, so timer-driven work cannot fire while
        // lateness is measured.
        CManualClock still;  // the status check stays out of the measurement
        CManualTimerService timers(still);
        CPeriodicThread sweep;
        CPeriodicThread writer;
        CTarvik model(box, delay, timers, sweep);
        model.SetRecorderServices(probe, writer, clock);
        model.OpenPort("1");
        model.SetCenterFrq(155000.0);
        // 2000 samples per second matches kPeriod, one tick every 500 us.
        model.StartRecording(2000.0, 0.0, "");
        std::vector<double> us = probe.Wait();
        model.StopRecording();
        const RecorderStatus s = model.GetRecorderStatus();
        ReportPercentiles(state, us);
        state.counters["late"] = static_cast<double>(s.counts.late);
        state.counters["lost"] = static_cast<double>(s.counts.lost);
        state.counters["samples"] = static_cast<double>(s.counts.samples);
    }
    state.SetLabel(state.range(0) == 0 ? "bare thread" : "recorder");
}
BENCHMARK(SamplingLateness)
    ->Args({0, 20000})
    ->Args({1, 20000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// One block of 500 samples (0.25 s at 2 kS/s) appended and flushed to an
// HDF5 file; bytes per sample in the file against 26 of raw data.
void FileBlock(benchmark::State& state)
{
    TempFolder folder("tarvik-bench-rec");
    CHdf5RecordingFile file(folder / "b.h5");
    RecordingHeader header;
    header.rate = 2000.0;
    file.Open(header);
    std::vector<RecorderSample> block(500);
    std::mt19937_64 random(1);
    std::normal_distribution<double> gauss;
    // The block is filled once, so every append in the timed loop writes the same 500 samples.
    for (RecorderSample& s : block) {
        s.shift = gauss(random);
        s.amplitude = 0.5 + 0.001 * gauss(random);
        s.locked = 1;
        s.state = SampleState::Taken;
    }
    std::uint64_t samples = 0;
    for (auto _ : state) {
        file.Append(block.data(), block.size());
        // The count of written samples is kept for the size ratio below.
        samples += block.size();
    }
    file.Close(RecorderCounts{});
    struct stat info {};
    ::stat((folder / "b.h5").c_str(), &info);
    // File size over samples written, e.g. 14400 blocks of 500 is 7 200 000 samples, so a 72 MB
    // file gives 10 bytes per sample.
    state.counters["bytes_per_sample"] = static_cast<double>(info.st_size) / static_cast<double>(samples);
    // Share of one core at 2 kS/s: the time per block over its 0.25 s.
    state.counters["samples"] = static_cast<double>(samples);
}
BENCHMARK(FileBlock)->Unit(benchmark::kMicrosecond)->Iterations(14400);  // one hour of blocks

// Welch's spectrum of 10^6 samples (segments of 65536).
void Welch(benchmark::State& state)
{
    std::vector<double> x(1000000);
    std::mt19937_64 random(2);
    std::normal_distribution<double> gauss;
    for (double& v : x)
        v = gauss(random);
    // The argument is the segment length passed to Welch, either 4096 or 65536 here.
    const auto segment = static_cast<std::size_t>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(CNoiseSpectrum::Welch(x.data(), x.size(), 2000.0, segment));
}
BENCHMARK(Welch)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
