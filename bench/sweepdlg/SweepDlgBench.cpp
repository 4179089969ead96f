// GUI-thread time of the sweep dialog's plotting, at the dialog's first-use
// size (arg 0) and at 1400 x 900 (arg 1): a plot timer tick that finds no new
// sample (both charts refreshed over a full sweep of 1023 samples), and the
// whole replot of such a sweep (charts emptied, every sample added, both
// charts rendered), the upper bound of a tick.

#include "CFreqSweepDlg.h"
#include "CManualClock.h"
#include "CManualPeriodicEvent.h"
#include "CManualTimerService.h"
#include "CRegistry.h"
#include "CSettingsStore.h"
#include "CSimConfig.h"
#include "CSimulatedBox.h"
#include "CSteadyDelay.h"
#include "CTarvik.h"
#include "IUserPrompts.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

class NoPrompts final : public IUserPrompts {
public:
    void ShowMessage(QWidget*, const QString&, Icon) override {}
    QString GetSaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
};

// A model that has recorded a sweep of 1023 samples over a resonance.
struct SweptModel {
    SweptModel()
    {
        CSimConfig config;
        config.f0 = 100000.0;
        config.q = 200.0;
        box = std::make_unique<CSimulatedBox>(config, &clock);
        model = std::make_unique<CTarvik>(*box, delay, timers, sweepEvent);
        model->OpenPort("1");
        model->SetOpMode(CTarvik::ModeConstantAmplitude);
        model->SetSearchEndFrq(2.5e6);
        model->SetSearchStartFrq(95000.0);
        model->SetSearchEndFrq(105220.0);
        model->SetSearchStepFrq(10.0);
        model->SetSearchStepTime(10);
        model->StartFreqSweep();
        for (int t = 0; t < 20000 && model->IsSearching(); t += 5)
            clock.Advance(5);
    }

    CManualClock clock;
    CSteadyDelay delay;
    CManualTimerService timers{clock};
    CManualPeriodicEvent sweepEvent{clock};
    std::unique_ptr<CSimulatedBox> box;
    std::unique_ptr<CTarvik> model;
    // In the private configuration folder main sets up.
    std::shared_ptr<CSettingsStore> store = std::make_shared<CSettingsStore>("Zelvorix", "bench_sweepdlg");
};

SweptModel& Swept()
{
    static SweptModel swept;
    return swept;
}

std::unique_ptr<CFreqSweepDlg> OpenDialog(benchmark::State& state, NoPrompts& prompts)
{
    SweptModel& swept = Swept();
    auto dialog = std::make_unique<CFreqSweepDlg>(*swept.model, prompts, swept.store, nullptr,
                                                  std::make_unique<CManualTimerService>(swept.clock));
    dialog->show();
    dialog->resize(state.range(0) != 0 ? QSize(1400, 900) : QSize(854, 431));
    QApplication::processEvents();
    // Plot the recorded sweep as the end of a sweep would.
    swept.model->Notify(CTarvik::EventSweepStarted);
    dialog->PlotNewSamples();
    state.counters["samples"] = double(dialog->PlottedCount());
    state.counters["width"] = dialog->width();
    return dialog;
}

void BM_PlotTick(benchmark::State& state)
{
    NoPrompts prompts;
    auto dialog = OpenDialog(state, prompts);
    for (auto _ : state)
        dialog->PlotNewSamples();  // nothing new: both charts refreshed
}
BENCHMARK(BM_PlotTick)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ReplotSweep(benchmark::State& state)
{
    NoPrompts prompts;
    auto dialog = OpenDialog(state, prompts);
    for (auto _ : state) {
        Swept().model->Notify(CTarvik::EventSweepStarted);  // charts emptied
        dialog->PlotNewSamples();                           // all samples again
    }
}
BENCHMARK(BM_ReplotSweep)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_DIRS", (home.path() + "/etc").toLocal8Bit());
    CRegistry::SetDefaultKeys("Zelvorix", "bench_sweepdlg");
    int qtArgc = 1;
    char name[] = "bench_sweepdlg";
    char* qtArgv[] = {name, nullptr};
    QApplication app(qtArgc, qtArgv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
