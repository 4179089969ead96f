// tarvik-plus: the wiring of the program. Only this file knows which port
// back-end, which delay, which timer service and which periodic event drive
// the instrument model.

#include "CActivationFile.h"
#include "CConsoleJob.h"
#include "CConsolePrompts.h"
#include "CConsoleRecording.h"
#include "CConsoleStatus.h"
#include "CDBusAutomationServer.h"
#include "CFreqSweepDlg.h"
#include "CLockingPortIO.h"
#include "CPeriodicThread.h"
#include "CQtTimerService.h"
#include "CQtUserPrompts.h"
#include "CRegistry.h"
#include "CScpiFront.h"
#include "CServeLifetime.h"
#include "CSettingsStore.h"
#include "CSignalWaiter.h"
#include "CSimConfig.h"
#include "CSimulatedBox.h"
#include "CSteadyClock.h"
#include "CSteadyDelay.h"
#include "CStopSignalNotifier.h"
#include "CSystemWallClock.h"
#include "CTarvik.h"
#include "CTarvikApp.h"
#include "CTarvikAppDlg.h"
#include "CTracingPortIO.h"
#include "DisplayProbe.h"
#include "IAutomationServer.h"
#include "IWallClock.h"
#include "NumberText.h"
#include "PortBackend.h"
#include "QuantityText.h"

#include <CLI/CLI.hpp>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Exit statuses beyond a job's own (CConsoleJob: 1 failed, 2 refused, 130 aborted).
constexpr int kBadBackendStatus = 2;
constexpr int kCannotServeStatus = 3;
constexpr int kTickMs = 200;

struct Options {
    bool simulate = false;
    std::string portBackend;
    std::string screenshot;
    unsigned screenshotDelayMs = 1500;
    bool console = false;
    bool serve = false;
    bool json = false;
    CConsoleJob::Request job;
    CConsoleRecording::Request record;
    std::optional<unsigned> exitAfterMs;
    std::string windowsOptions;  // "-Install", "/Embedding", ...
    CScpiFront::Request scpi;    // --scpi, --scpi-allow
};

// The port the model drives: the chosen back-end, traced when
// TARVIK_PORT_TRACE names a file, with the delay that suits it.
struct PortWiring {
    CSteadyClock clock;
    std::unique_ptr<IPortIO> backend;
    std::unique_ptr<CLockingPortIO> lock;  // hardware: one program per port
    std::unique_ptr<CTracingPortIO> trace;
    std::unique_ptr<CSteadyDelay> delay;
    bool simulated = false;
    std::string source;  // where the back-end's name came from

    IPortIO& Port() { return trace ? static_cast<IPortIO&>(*trace) : Locked(); }
    IPortIO& Locked() { return lock ? static_cast<IPortIO&>(*lock) : *backend; }
};

// The back-end's name: the command line, then the settings (user, then
// machine: [Communication] PortBackend), then the environment, then ppdev.
std::pair<std::string, std::string> ChooseBackend(const Options& options,
                                                  const std::shared_ptr<CSettingsStore>& store)
{
    if (options.simulate)
        return {std::string(PortBackend::Simulator), "--simulate"};
    if (!options.portBackend.empty())
        return {options.portBackend, "--port-backend"};
    CRegistry registry(store);
    std::string stored = registry.GetString("Communication", "PortBackend", "");
    if (stored.empty())
        stored = registry.GetMachineString("Communication", "PortBackend", "");
    if (!stored.empty())
        return {stored, "the settings"};
    if (const char* env = std::getenv(PortBackend::EnvironmentVariable); env != nullptr && *env != '\0')
        return {env, PortBackend::EnvironmentVariable};
    return {std::string(PortBackend::Default), "the default"};
}

std::unique_ptr<PortWiring> MakePort(const Options& options, const std::shared_ptr<CSettingsStore>& store)
{
    const auto [name, source] = ChooseBackend(options, store);
    if (!PortBackend::IsKnown(name)) {
        std::fprintf(stderr, "Unknown port back-end \"%s\" from %s (ppdev, direct or simulator).\n",
                     name.c_str(), source.c_str());
        return nullptr;
    }
    auto wiring = std::make_unique<PortWiring>();
    wiring->source = source;
    if (name == PortBackend::Simulator) {
        const CSimConfig::ParseResult sim = CSimConfig::FromEnvironment();
        for (const std::string& error : sim.errors)
            std::fprintf(stderr, "%s: %s\n", CSimConfig::EnvironmentVariable, error.c_str());
        wiring->backend = std::make_unique<CSimulatedBox>(sim.config, &wiring->clock);
        wiring->simulated = true;
        // The simulated box needs no settling time between edges.
        wiring->delay = std::make_unique<CSteadyDelay>(std::chrono::nanoseconds{0});
    } else {
        wiring->backend = PortBackend::CreateHardware(name);
        wiring->delay = std::make_unique<CSteadyDelay>(std::chrono::microseconds{1});
    }
    if (!wiring->backend)
        return nullptr;
    if (!wiring->simulated) {
        // A second program on the same port is refused, naming the one
        // that drives it: a lock file per port beside the user's store.
        const std::filesystem::path folder =
            std::filesystem::path(store->Path(CSettingsStore::Scope::User)).parent_path();
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        wiring->lock =
            std::make_unique<CLockingPortIO>(*wiring->backend, folder.string(), store->Application());
    }
    wiring->trace = CTracingPortIO::CreateFromEnvironment(wiring->Locked());
    if (std::getenv(CTracingPortIO::EnvironmentVariable) != nullptr && !wiring->trace)
        std::fprintf(stderr, "Cannot write the port trace to \"%s\".\n",
                     std::getenv(CTracingPortIO::EnvironmentVariable));
    return wiring;
}

// The sweep's step thread takes real-time priority where Linux grants it
// and says once on standard error what it got.
CPeriodicThread::Options SweepThreadOptions()
{
    CPeriodicThread::Options options;
    options.realTime = true;
    options.name = "sweep thread";
    options.report = [](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); };
    return options;
}

// The recorder samples on a thread of its own, with real-time priority
// where Linux grants it; its file is written by another, ordinary one.
CPeriodicThread::Options RecorderThreadOptions()
{
    CPeriodicThread::Options options;
    options.realTime = true;
    options.name = "recorder thread";
    options.report = [](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); };
    return options;
}

// The console face and the headless server: the same model and automation
// object as the window, with a status line, console jobs and progress.
int RunConsole(CTarvikApp& app, const Options& options, IUserPrompts& prompts,
               CDBusAutomationServer& automation, const std::shared_ptr<CSettingsStore>& store,
               const IWallClock& wallClock)
{
    std::unique_ptr<PortWiring> wiring = MakePort(options, store);
    if (!wiring)
        return kBadBackendStatus;
    std::FILE* human = options.json ? stderr : stdout;
    const bool terminal = isatty(fileno(human)) != 0;

    CQtTimerService timers;
    CPeriodicThread sweepEvent(SweepThreadOptions());
    CPeriodicThread recorderEvent(RecorderThreadOptions());
    CPeriodicThread recorderWriter;
    CTarvik model(wiring->Port(), *wiring->delay, timers, sweepEvent);
    model.SetSettingsStore(store);
    model.SetWallClock(&wallClock);
    model.SetClock(&wiring->clock);
    model.SetRecorderServices(recorderEvent, recorderWriter, wiring->clock);
    const bool launched = automation.WasLaunchedForClient();
    const bool serve = options.serve || launched;

    std::fprintf(human, "Tarvik plus %s on the %s back-end (from %s). Ctrl-C ends.\n",
                 serve ? "serves" : "runs", wiring->Port().Name().c_str(), wiring->source.c_str());
    std::fflush(human);
    const CTarvik::LoadReport load = model.LoadConfiguration(CTarvik::LastConfigName);
    if (!load.calibrationFound && model.GetCalibrationNotice() != 0) {
        prompts.ShowMessage(nullptr, QString::fromUtf8(CTarvikAppDlg::NoCalibrationText));
        model.SetCalibrationNotice(0);
    }
    // Store problems were told at start-up; a first start has no last configuration.
    if (load.config != CTarvik::LoadReport::Config::NeverSaved && !load.configProblem.empty())
        std::fprintf(stderr, "%s\n", load.configProblem.c_str());
    if (!model.OpenPort(model.GetComPort()))
        std::fprintf(human, "LPT%s is not available!\n", model.GetComPort().c_str());
    // Another program driving the port, or a port that would not open, is
    // named at once.
    if (!model.IsBoxDetected() && !model.GetLinkError().empty())
        std::fprintf(stderr, "LPT%s: %s\n", model.GetComPort().c_str(), model.GetLinkError().c_str());

    int exitStatus = 0;
    bool ending = false;
    const auto end = [&](int status) {
        if (ending)
            return;
        ending = true;
        exitStatus = status;
        QCoreApplication::exit(status);
    };

    // The same automation object as the window's; a server that cannot
    // serve has nothing to do, a console job goes on without the bus, and
    // the console serves again when a bus comes back, as the window does.
    automation.SetRetry(!serve);
    const QString problem = automation.StartHeadless(&model);
    if (!problem.isEmpty() && serve) {
        model.ClosePort();
        return kCannotServeStatus;
    }
    automation.SetStateHandler([&](const QString&) {
        if (serve)
            end(kCannotServeStatus);  // BusLostText is on standard error already
    });
    CScpiFront scpi(options.scpi, store, wallClock);
    scpi.StartHeadless(model);

    const bool hasRecord = !options.record.file.empty();
    const bool hasJob = !options.job.IsEmpty() || hasRecord;
    std::optional<CConsoleStatus> status;
    if (!options.json && !hasJob && (terminal || !serve)) {
        status.emplace(model, human, terminal);
        status->Refresh();
    }

    const auto jobEnded = [&](int jobStatus) {
        if (!serve || jobStatus == CConsoleJob::AbortedStatus) {
            end(jobStatus);
            return;
        }
        exitStatus = jobStatus;
        std::fprintf(human, "The job has ended; serving on.\n");
        std::fflush(human);
    };
    // A recording follows the rest of the job, once it has succeeded.
    CConsoleRecording recording(model, options.record, human, jobEnded);
    CConsoleJob job(
        model,
        [](std::function<void()> work) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
        },
        options.job, human,
        [&](int jobStatus) {
            if (hasRecord && jobStatus == 0)
                recording.Start();
            else
                jobEnded(jobStatus);
        });
    if (hasJob)
        QTimer::singleShot(0, [&] { job.Start(); });

    // Ctrl-C or SIGTERM: a running job is aborted (settings restored),
    // anything else ends as a close would.
    const auto stop = [&](int) {
        if (recording.IsRunning())
            recording.Abort();
        else if (hasJob && !job.IsDone())
            job.Abort();
        else if (!ending && model.IsBusy()) {
            model.AbortRunningJob();
            end(CConsoleJob::AbortedStatus);
        } else
            end(exitStatus);
    };
    CSignalWaiter waiter(stop);
    if (options.exitAfterMs)
        QTimer::singleShot(static_cast<int>(*options.exitAfterMs), [&] { stop(SIGTERM); });

    // Progress, and the end of a server the bus started for a client.
    CServeLifetime lifetime(launched);
    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        job.Tick();
        recording.Tick();
        switch (lifetime.Check(app.AppLock().Count(), app.AppLock().TimesTaken(),
                               model.IsBusy() || job.IsRunning() || recording.IsRunning(),
                               static_cast<std::uint64_t>(clock.elapsed()))) {
        case CServeLifetime::End::None:
            break;
        case CServeLifetime::End::LastClientLeft:
            std::fprintf(stderr, "The last automation client has let go: ending.\n");
            if (job.IsRunning())
                job.Abort();
            // Only what runs is ended, so the end names that job.
            model.AbortRunningJob();
            end(0);
            break;
        case CServeLifetime::End::Idle:
            std::fprintf(stderr, "No automation client took hold: ending.\n");
            end(0);
            break;
        }
    });
    tick.start(kTickMs);

    QCoreApplication::exec();
    tick.stop();
    model.StopRecording();
    scpi.Stop();
    status.reset();  // the closing below is no news on the console
    automation.Stop();
    // However it ended (the bus gone included), a job still running ends
    // first, so the save keeps the user's settings, not its temporary ones.
    if (job.IsRunning())
        job.Abort();
    model.AbortRunningJob();
    if (options.json && hasJob)
        std::printf("%s\n", job.ResultJson().c_str());
    // Kept as the window keeps it on close.
    const CTarvik::SaveReport saved = model.SaveConfiguration(CTarvik::LastConfigName);
    // An unreadable store was told at start-up; a failure of the save itself is news.
    if (!saved.message.empty() && store->Problem(CSettingsStore::Scope::User).empty())
        std::fprintf(stderr, "%s\n", saved.message.c_str());
    model.ClosePort();
    return exitStatus;
}

int RunWindow(CTarvikApp& app, const Options& options, IUserPrompts& prompts,
              CDBusAutomationServer& automation, const std::shared_ptr<CSettingsStore>& store,
              const IWallClock& wallClock)
{
    std::unique_ptr<PortWiring> wiring = MakePort(options, store);
    if (!wiring)
        return kBadBackendStatus;
    CQtTimerService timers;
    CPeriodicThread sweepEvent(SweepThreadOptions());
    CPeriodicThread recorderEvent(RecorderThreadOptions());
    CPeriodicThread recorderWriter;

    // The window's entry fields, and those of its configuration dialog.
    CQtTimerService windowTimers;
    CTarvikAppDlg::Services services;
    services.timers = &windowTimers;
    services.createModel = [&] {
        auto model = std::make_unique<CTarvik>(wiring->Port(), *wiring->delay, timers, sweepEvent);
        model->SetSettingsStore(store);
        model->SetWallClock(&wallClock);
        model->SetClock(&wiring->clock);
        model->SetRecorderServices(recorderEvent, recorderWriter, wiring->clock);
        return model;
    };
    services.prompts = &prompts;
    services.store = store;
    services.appLock = &app.AppLock();
    services.productVersion = [] { return QString::fromStdString(CTarvikApp::GetProductVersion()); };
    services.titleSuffix = wiring->simulated ? QStringLiteral(" (simulated box)") : QString();
    // The sweeps of the session outlive each opening of the sweep dialog.
    CSweepSession sweepSession;
    services.openSweepDialog = [&prompts, &sweepSession, store](CTarvik& model, QWidget* parent,
                                                                const std::function<void()>& afterCreate) {
        CFreqSweepDlg::RunModal(model, prompts, store, parent, afterCreate,
                                std::make_unique<CQtTimerService>(), &sweepSession);
    };

    // --exit-after fires even while a message box of the start-up waits
    // (the dialog's constructor may show one): the box is closed, then the
    // dialog as if by its close box.
    bool exitDue = false;
    CTarvikAppDlg* shown = nullptr;
    QTimer exitTimer;
    exitTimer.setSingleShot(true);
    QObject::connect(&exitTimer, &QTimer::timeout, [&] {
        exitDue = true;
        for (int i = 0; i < 8 && QApplication::activeModalWidget() != nullptr; ++i)
            QApplication::activeModalWidget()->close();
        if (shown == nullptr)
            return;
        if (!app.AppLock().IsLocked()) {
            shown->close();
            return;
        }
        // A client holds it: no "Cannot exit" box to wait on; end as SIGTERM does.
        shown->EndNow();
    });
    if (options.exitAfterMs && options.screenshot.empty())
        exitTimer.start(static_cast<int>(*options.exitAfterMs));

    CTarvikAppDlg dialog(services);
    shown = &dialog;
    app.SetMainDialog(&dialog);
    // SIGINT and SIGTERM end the window as its close box does and save what
    // closing saves, whoever holds the application.
    // A modal window open above it (the sweep dialog, a box) is ended first,
    // and the running job before the save.
    CStopSignalNotifier stopSignals([&dialog] { dialog.EndNow(); });
    // Automation clients reach the model through the dialog while it runs;
    // when the bus goes, the message line says so and a retry brings it back.
    automation.SetRetry(true);
    automation.SetStateHandler([&dialog](const QString& text) {
        // A lost bus stays on the message line until automation is back.
        const bool back = text == QString::fromUtf8(CDBusAutomationServer::ServingAgainText);
        dialog.SetStandingNote(back ? QString() : text);
        if (back)
            dialog.ShowMessage(text);
    });
    const QString automationProblem = automation.Start(&dialog);
    // Started by the bus for a client that another instance serves already:
    // nobody asked for this window.
    if (!automationProblem.isEmpty() && automation.WasLaunchedForClient()) {
        app.SetMainDialog(nullptr);
        return kCannotServeStatus;
    }
    if (!automationProblem.isEmpty())
        dialog.ShowMessage(automationProblem);
    CScpiFront scpi(options.scpi, store, wallClock);
    if (options.screenshot.empty())
        scpi.Start(dialog);

    int result = 0;
    if (!options.screenshot.empty()) {
        QTimer::singleShot(options.screenshotDelayMs, &dialog, [&] {
            const QImage image = dialog.grab().toImage();
            if (!image.save(QString::fromStdString(options.screenshot), "PNG")) {
                std::fprintf(stderr, "Cannot write the screenshot \"%s\".\n", options.screenshot.c_str());
                result = 1;
            }
            dialog.done(QDialog::Rejected);  // no settings saved for a picture
        });
    } else if (exitDue) {
        QTimer::singleShot(0, &dialog, [&] { dialog.close(); });
    }
    // Not dialog.exec(): its loop would end when a client hides the window
    // (ShowAppWindow); this one ends only when the dialog is done.
    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    dialog.show();
    loop.exec();
    scpi.Stop();
    automation.SetStateHandler({});
    automation.Stop();
    app.SetMainDialog(nullptr);
    return result;
}

// A value with an SI prefix and unit ("150k", "20ms"), strictly.
std::function<std::string(const std::string&)> Quantity(std::optional<double>& target, const char* unit,
                                                        double scale = 1.0)
{
    return [&target, unit, scale](const std::string& text) -> std::string {
        const std::optional<double> value = QuantityText::Read(text, unit, QuantityText::kStrict).value;
        if (!value)
            return "\"" + text + "\" is not a quantity in " + unit + " (e.g. 150k, 150kHz, 20ms)";
        target = *value * scale;
        return {};
    };
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    CLI::App cli{"Tarvik plus: control program of the Tarvik phase-locked-loop detector box.\n"
                 "Without a display it runs in the console and serves automation on the session bus.\n"
                 "Windows-style options: -Install (copy the calibration, as root), "
                 "-Embedding, -Automation."};
    cli.allow_extras();
    cli.add_flag("--simulate", options.simulate, "Drive the simulated detector box");
    cli.add_option("--port-backend", options.portBackend,
                   "Port back-end: ppdev, direct or simulator (else the setting [Communication] PortBackend, "
                   "else TARVIK_PORT_BACKEND, else ppdev)");
    cli.add_option("--screenshot", options.screenshot, "Save the main window as PNG after start-up and exit");
    cli.add_option("--screenshot-delay", options.screenshotDelayMs,
                   "Milliseconds of running before the screenshot (default 1500)");
    cli.add_flag("--console", options.console, "Run without a window, with a live status line");
    cli.add_flag("--serve", options.serve,
                 "Run headless and keep serving automation on the session bus (also after a job)");
    cli.add_option("--exit-after", options.exitAfterMs, "End (as if closed) after this many milliseconds");
    cli.add_flag("--search", options.job.search,
                 "Console job: find the centre frequency over the search range, keep it");
    cli.add_option("--sweep", options.job.sweepFile,
                   "Console job: record a sweep over the search range and save it to this file");
    const auto check = [](const std::string& problem) {
        if (!problem.empty())
            throw CLI::ValidationError(problem);
    };
    cli.add_option_function<std::string>(
           "--center", [&](const std::string& t) { check(Quantity(options.job.center, "Hz")(t)); },
           "Console job: centre frequency (150k, 150kHz, 150000)")
        ->type_name("FREQ");
    cli.add_option_function<std::vector<std::string>>(
           "--range",
           [&](const std::vector<std::string>& v) {
               check(Quantity(options.job.rangeStart, "Hz")(v.at(0)));
               check(Quantity(options.job.rangeEnd, "Hz")(v.at(1)));
           },
           "Console job: search and sweep range")
        ->expected(2)
        ->type_name("FREQ");
    cli.add_option_function<std::vector<std::string>>(
           "--find",
           [&](const std::vector<std::string>& v) {
               options.job.find = true;
               if (v.size() == 1)
                   check("--find takes no range or both ends of one (--find 50k 80k)");
               if (v.size() == 2) {
                   check(Quantity(options.job.findStart, "Hz")(v.at(0)));
                   check(Quantity(options.job.findEnd, "Hz")(v.at(1)));
               }
           },
           "Console job: find the resonance and lock on it, over the whole tuning range or START END")
        ->expected(0, 2)
        ->type_name("FREQ");
    cli.add_option_function<std::string>(
           "--step", [&](const std::string& t) { check(Quantity(options.job.step, "Hz")(t)); },
           "Console job: sweep step (100, 1k)")
        ->type_name("FREQ");
    cli.add_option_function<std::string>(
           "--step-time",
           [&](const std::string& t) {
               // A plain number is milliseconds, as the instrument counts them.
               std::optional<double> ms = NumberText::ParseDouble(t);
               if (!ms)
                   check(Quantity(ms, "s", 1000.0)(t));
               if (std::fabs(*ms - std::round(*ms)) > 1e-6 || std::fabs(*ms) > 1e9)
                   check("\"" + t + "\" is not a whole number of milliseconds");
               options.job.stepTimeMs = static_cast<std::int32_t>(std::lround(*ms));
           },
           "Console job: time per step (20ms, 0.02s, or 20 for milliseconds)")
        ->type_name("TIME");
    cli.add_option_function<std::string>(
           "--mode",
           [&](const std::string& t) {
               // The option names one of the four modes, as the window's list
               // does: anything else is no mode (exit 2), not a quantity.
               const std::optional<std::int32_t> mode = NumberText::ParseInt32(t);
               if (!mode || *mode < 0 || *mode > CTarvik::ModeLockIn)
                   throw CLI::ValidationError("--mode: \"" + t +
                                                  "\" is not an operating mode: 0 Self Exciting Oscillation, "
                                                  "1 Constant Amplitude, 2 Constant Excitation, 3 Lock-In",
                                              CConsoleJob::RefusedStatus);
               options.job.mode = static_cast<unsigned>(*mode);
           },
           "Console job: operating mode 0..3")
        ->type_name("MODE");
    cli.add_option_function<std::string>(
           "--config", [&](const std::string& t) { options.job.config = t; },
           "Console job: load this named configuration first")
        ->type_name("NAME");
    cli.add_option_function<std::string>(
           "--scpi",
           [&](const std::string& t) {
               check(CScpiFront::CheckListen(t));
               options.scpi.listen = t;
           },
           "Serve SCPI over TCP on [ADDRESS:]PORT (default address 127.0.0.1; e.g. 5025)")
        ->type_name("[ADDRESS:]PORT");
    cli.add_option_function<std::vector<std::string>>(
           "--scpi-allow",
           [&](const std::vector<std::string>& v) {
               for (const std::string& t : v) {
                   check(CScpiFront::CheckAllow(t));
                   options.scpi.allow.push_back(t);
               }
           },
           "A client network SCPI may serve beyond loopback (repeatable; e.g. 192.168.10.0/24)")
        ->type_name("CIDR");
    cli.add_flag("--keep-partial", options.job.keepPartial, "Console job: save a sweep cut short by Ctrl-C");
    cli.add_option("--record", options.record.file,
                   "Console job: record shift, amplitude, phase and lock to this HDF5 file (after the rest)");
    cli.add_option_function<std::string>(
           "--duration",
           [&](const std::string& t) {
               // A plain number is seconds.
               std::optional<double> seconds = NumberText::ParseDouble(t);
               if (!seconds)
                   check(Quantity(seconds, "s")(t));
               options.record.durationS = *seconds;
           },
           "Console job: how long to record (60s, 2.5s, 500ms, or 60 for seconds; default 60 s)")
        ->type_name("TIME");
    cli.add_option_function<std::string>(
           "--rate",
           [&](const std::string& t) {
               std::optional<double> rate = NumberText::ParseDouble(t);
               if (!rate)
                   check(Quantity(rate, "Hz")(t));
               options.record.rate = *rate;
           },
           "Console job: samples per second of the recording (2k, 500, 1kHz; default 1000)")
        ->type_name("RATE");
    cli.add_flag("--header", options.job.header,
                 "Console job: write the sweep file with its header (settings, calibration, fit)");
    cli.set_version_flag(
        "--version", [] { return "Tarvik plus " + CTarvikApp::GetProductVersion(); },
        "Print the program's version and exit");
    cli.add_flag_function(
        "--settled", [&](std::int64_t) { options.job.settledSearch = true; },
        "Console job: settled search (modes 1/2 sweep again with the advised range and step time until "
        "settled)");
    cli.add_flag("--json", options.json, "Console job: the result as JSON on standard output");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return cli.exit(error);
    }
    // Only the program's Windows-style options may remain, each its own
    // argument ("/Installer" counts as "/Install", as it always did).
    bool install = false;
    for (const std::string& extra : cli.remaining()) {
        std::string token = extra;
        const bool isInstall = CTarvikApp::ParseOption(token, "Install");
        if (!isInstall && !CTarvikApp::ParseOption(token, "Embedding") &&
            !CTarvikApp::ParseOption(token, "Automation")) {
            std::fprintf(stderr, "Unknown argument: %s\nRun with --help for more information.\n",
                         extra.c_str());
            return 109;
        }
        install = install || isInstall;
        if (!options.windowsOptions.empty())
            options.windowsOptions += ' ';
        options.windowsOptions += extra;
    }

    CTarvikApp app(CTarvikApp::ApplicationNameFromPath(argv[0]), options.windowsOptions);
    // The settings store of this run: opened, cached and locked in one
    // place and handed to whatever keeps settings. Leftovers of a crashed
    // save go, and an unreadable store is told once here.
    auto store = std::make_shared<CSettingsStore>(CTarvikApp::RegistryKey, app.ApplicationName());
    store->RemoveStaleTemporaries();
    for (const std::string& problem : store->TakeNewProblems())
        std::fprintf(stderr, "Settings store %s\n", problem.c_str());
    // The install run registers the automation service for every user. The
    // automation signals have timers of their own on the event loop.
    CQtTimerService automationTimers;
    CSteadyClock automationClock;
    CSystemWallClock wallClock;
    CDBusAutomationServer::RegistrationPlace registration;
    registration.executable = CActivationFile::ExecutablePath();
    if (install) {
        registration.scope = CDBusAutomationServer::Scope::System;
        registration.folder =
            CActivationFile::SystemDirectory(registration.executable, std::getenv("XDG_DATA_DIRS"));
    } else {
        registration.folder =
            CActivationFile::UserDirectory(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
    }
    CDBusAutomationServer automation(&app.AppLock(), automationTimers, automationClock, wallClock,
                                     std::move(registration));

    // The window where one can be opened; the console everywhere else.
    const DisplayProbe::Verdict display = DisplayProbe::Check();
    if (install) {
        // No window and no hardware: a message box only where one can be seen.
        CTarvikApp::Startup startup;
        startup.automation = &automation;
        startup.store = store;
        if (display.canOpen) {
            QApplication qt(argc, argv);
            CQtUserPrompts prompts;
            startup.prompts = &prompts;
            return app.InitInstance(startup);
        }
        QCoreApplication qt(argc, argv);
        CConsolePrompts prompts;
        startup.prompts = &prompts;
        return app.InitInstance(startup);
    }

    const bool consoleAsked =
        options.console || options.serve || !options.job.IsEmpty() || !options.record.file.empty();
    if (consoleAsked || !display.canOpen) {
        if (!consoleAsked)
            std::fprintf(stderr, "Console mode: %s.\n", display.reason.c_str());
        // Blocked before any thread starts, so only the waiter receives them.
        CSignalWaiter::BlockStopSignals();
        QCoreApplication qt(argc, argv);
        CConsolePrompts prompts;
        CTarvikApp::Startup startup;
        startup.prompts = &prompts;
        startup.automation = &automation;
        startup.store = store;
        startup.runMainWindow = [&](CTarvikApp& self) {
            return RunConsole(self, options, prompts, automation, store, wallClock);
        };
        return app.InitInstance(startup);
    }

    // SIGINT and SIGTERM wait (blocked in every thread) until the window's
    // stop-signal notifier takes them over, so an early one still saves.
    CSignalWaiter::BlockStopSignals();
    QApplication qt(argc, argv);
    // No application display name: the window system would append it to every
    // title that does not end in it ("... (simulated box) - Tarvik plus").
    // CQtUserPrompts shows no box on offscreen or minimal platforms: the
    // message goes to standard error and the log instead. A picture run has
    // no one to answer a box even on a display.
    CQtUserPrompts windowPrompts;
    CConsolePrompts picturePrompts;
    IUserPrompts& prompts =
        options.screenshot.empty() ? static_cast<IUserPrompts&>(windowPrompts) : picturePrompts;
    CTarvikApp::Startup startup;
    startup.prompts = &prompts;
    startup.automation = &automation;
    startup.store = store;
    startup.runMainWindow = [&](CTarvikApp& self) {
        return RunWindow(self, options, prompts, automation, store, wallClock);
    };
    return app.InitInstance(startup);
}
