// The main window on the simulated box, offscreen: how long from
// construction to the first painted frame, and what one status refresh costs.
#include "CManualClock.h"
#include "CManualPeriodicEvent.h"
#include "CManualTimerService.h"
#include "CRegistry.h"
#include "CSettingsStore.h"
#include "CSimulatedBox.h"
#include "CSteadyDelay.h"
#include "CTarvik.h"
#include "CTarvikAppDlg.h"
#include "IUserPrompts.h"
#include "StatusText.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// Replaces user prompts so no message box or file dialog can block a run: messages are dropped and
// every save-file request gets an empty name.
class SilentPrompts final : public IUserPrompts {
public:
    void ShowMessage(QWidget*, const QString&, Icon) override {}
    QString GetSaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
};

// Sets `painted` at the window's first paint.
class PaintWatcher : public QObject {
public:
    // Set by the filter and never cleared, so each watcher serves a single window.
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        // Returning false lets the paint event through, so the window still draws and the timed
        // frame is a real one.
        return false;
    }
};

struct Rig {
    // Services are filled in after every member is built; createModel captures this, so it refers
    // to this Rig's box, delay, timers and sweep event and is usable only while the Rig lives.
    Rig()
    {
        // One store for model and window, as the program has.
        services.createModel = [this] {
            auto model = std::make_unique<CTarvik>(box, delay, timers, sweepEvent);
            model->SetSettingsStore(store);
            return model;
        };
        services.prompts = &prompts;
        services.store = store;
    }

    CManualClock clock;
    // The box runs on the manual clock, so its simulated time moves only when the benchmark
    // advances it.
    CSimulatedBox box{CSimConfig{}, &clock};
    CSteadyDelay delay;
    CManualTimerService timers{clock};
    CManualPeriodicEvent sweepEvent{clock};
    SilentPrompts prompts;
    std::shared_ptr<CSettingsStore> store = std::make_shared<CSettingsStore>("Zelvorix", "bench-desktop");
    CTarvikAppDlg::Services services;
};

void BM_StartupToFirstPaint(benchmark::State& state)
{
    Rig rig;
    for (auto _ : state) {
        QElapsedTimer elapsed;
        elapsed.start();
        // Timing starts before construction, so the interval covers building the dialog, showing
        // it and painting its first frame.
        auto dialog = std::make_unique<CTarvikAppDlg>(rig.services);
        PaintWatcher watcher;
        dialog->installEventFilter(&watcher);
        dialog->show();
        // Pumps events in slices of at most 5 ms until the first paint; the loop has no other
        // exit.
        while (!watcher.painted)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Manual time in seconds, e.g. 42 000 000 ns times 1e-9 is 0.042 s, shown as 42 ms.
        state.SetIterationTime(static_cast<double>(elapsed.nsecsElapsed()) * 1e-9);
        // The filter is removed before the dialog is closed and destroyed because the watcher
        // lives only for this iteration.
        dialog->removeEventFilter(&watcher);
        dialog->done(QDialog::Rejected);
        dialog.reset();
    }
}
BENCHMARK(BM_StartupToFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_UpdateStatus(benchmark::State& state)
{
    Rig rig;
    CTarvikAppDlg dialog(rig.services);
    dialog.GetModel()->SetCenterFrq(155000.0);
    // The centre frequency is set and the manual clock advanced by 3000 before timing, so the
    // refresh reads a model past its initial state.
    rig.clock.Advance(3000);
    for (auto _ : state)
        dialog.UpdateStatus();
}
BENCHMARK(BM_UpdateStatus)->Unit(benchmark::kMicrosecond);

void BM_BuildStatusText(benchmark::State& state)
{
    StatusSnapshot s;
    s.portOpen = s.detected = true;
    s.locked = 1;
    s.currentFrq = 155012.5;
    s.frqShift = 12.5;
    s.inputFullScale = 1.41;
    s.outputScale = s.outputSensitivity = 18.310546875;
    for (auto _ : state)
        benchmark::DoNotOptimize(BuildStatusText(s));
}
BENCHMARK(BM_BuildStatusText)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    // Offscreen, with a settings store of its own.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The XDG paths are overwritten (last argument 1), unlike the platform above, which keeps any
    // value already set; the settings store lands in a scratch folder removed after the run.
    const std::filesystem::path home = std::filesystem::temp_directory_path() / "tarvik-bench-desktop";
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (home / "etc").c_str(), 1);
    CRegistry::SetDefaultKeys("Zelvorix", "bench-desktop");
    // The machine-level calibration value is written before any window or model is built, so it is
    // already present when they start.
    CRegistry().SetMachineDouble("Calibration", "RefFrq", 24000000.0);

    // Created after the environment is set, so the platform choice applies, and before any
    // benchmark creates a widget.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(home);
    return 0;
}
