// tarvik-plus: the wiring of the program. Only this file knows which port
// back-end, which delay, which timer service and which periodic event drive
// the instrument model.

#include "CConsoleJob.h"
#include "CConsolePrompts.h"
#include "CConsoleStatus.h"
#include "CDBusAutomationServer.h"
#include "CEventLoopTimerService.h"
#include "CFreqSweepDlg.h"
#include "CPeriodicThread.h"
#include "CQtTimerService.h"
#include "CQtUserPrompts.h"
#include "CSettingsStore.h"
#include "CSimConfig.h"
#include "CSimulatedBox.h"
#include "CSteadyClock.h"
#include "CSteadyDelay.h"
#include "CStopSignalNotifier.h"
#include "CTarvik.h"
#include "CTarvikApp.h"
#include "CTarvikAppDlg.h"
#include "CTracingPortIO.h"
#include "IAutomationServer.h"
#include "PortBackend.h"

#include <CLI/CLI.hpp>

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

struct Options {
    bool simulate = false;
    std::string portBackend;
    std::string screenshot;
    unsigned screenshotDelayMs = 1500;
    bool console = false;
    CConsoleJob::Request job;  // --search, --sweep FILE (console mode)
    std::optional<unsigned> exitAfterMs;
    std::string windowsOptions;  // "-Install", "/Embedding", ...
};

// The port the model drives: the chosen back-end, traced when
// TARVIK_PORT_TRACE names a file, with the delay that suits it.
struct PortWiring {
    CSteadyClock clock;
    std::unique_ptr<IPortIO> backend;
    std::unique_ptr<CTracingPortIO> trace;
    std::unique_ptr<CSteadyDelay> delay;
    bool simulated = false;

    IPortIO& Port() { return trace ? static_cast<IPortIO&>(*trace) : *backend; }
};

std::unique_ptr<PortWiring> MakePort(const Options& options)
{
    const char* env = std::getenv(PortBackend::EnvironmentVariable);
    const std::string name = PortBackend::Choose(
        options.simulate ? std::string(PortBackend::Simulator) : options.portBackend, env ? env : "");
    if (!PortBackend::IsKnown(name)) {
        std::fprintf(stderr, "Unknown port back-end \"%s\" (ppdev, direct or simulator).\n", name.c_str());
        return nullptr;
    }
    auto wiring = std::make_unique<PortWiring>();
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
    wiring->trace = CTracingPortIO::CreateFromEnvironment(*wiring->backend);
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

// A display the Qt message box can appear on (offscreen or minimal
// platforms would wait for a click nobody can give).
bool HaveDisplay()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform != nullptr && *platform != '\0') {
        const std::string name = platform;
        return name != "offscreen" && name != "minimal";
    }
    return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

// The signals that end the console mode.
sigset_t StopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

int RunConsole(CTarvikApp&, const Options& options, PortWiring& wiring, IUserPrompts& prompts)
{
    CEventLoopTimerService loop;
    CPeriodicThread sweepEvent(SweepThreadOptions());
    CTarvik model(wiring.Port(), *wiring.delay, loop, sweepEvent);
    model.SetSettingsStore(CSettingsStore::ProcessDefault());
    CConsoleStatus status(model, stdout, isatty(STDOUT_FILENO) != 0);

    std::printf("Tarvik plus on the %s back-end%s. Ctrl-C ends.\n", wiring.Port().Name().c_str(),
                wiring.simulated ? " (simulated box)" : "");
    const CTarvik::LoadReport load = model.LoadConfiguration(CTarvik::LastConfigName);
    if (!load.calibrationFound && model.GetCalibrationNotice() != 0) {
        prompts.ShowMessage(nullptr, QString::fromUtf8(CTarvikAppDlg::NoCalibrationText));
        model.SetCalibrationNotice(0);
    }
    // Store problems were told at start-up; a first start has no last configuration.
    if (load.config != CTarvik::LoadReport::Config::NeverSaved && !load.configProblem.empty())
        std::fprintf(stderr, "%s\n", load.configProblem.c_str());
    if (!model.OpenPort(model.GetComPort()))
        std::printf("LPT%s is not available!\n", model.GetComPort().c_str());
    status.Refresh();

    // Requested work (search, sweep) ends the run with its own status.
    int exitStatus = 0;
    CConsoleJob job(
        model, [&loop](std::function<void()> work) { loop.Post(std::move(work)); }, options.job, stdout,
        [&](int jobStatus) {
            exitStatus = jobStatus;
            loop.Quit();
        });
    if (!options.job.IsEmpty())
        loop.Post([&] { job.Start(); });

    // SIGINT and SIGTERM are blocked in every thread; this one waits for
    // them (or for the end of --exit-after) and ends the loop.
    std::atomic<bool> done{false};
    std::thread waiter([&] {
        const sigset_t set = StopSignals();
        const auto start = std::chrono::steady_clock::now();
        while (!done.load()) {
            timespec slice{0, 100 * 1000 * 1000};
            if (sigtimedwait(&set, nullptr, &slice) > 0)
                break;
            if (options.exitAfterMs &&
                std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(*options.exitAfterMs))
                break;
        }
        loop.Quit();
    });
    loop.Run();
    done = true;
    waiter.join();

    status.Finish();
    model.ClosePort();
    return exitStatus;
}

int RunWindow(CTarvikApp& app, const Options& options, PortWiring& wiring, IUserPrompts& prompts,
              CDBusAutomationServer& automation)
{
    CQtTimerService timers;
    CPeriodicThread sweepEvent(SweepThreadOptions());

    CTarvikAppDlg::Services services;
    services.createModel = [&] {
        auto model = std::make_unique<CTarvik>(wiring.Port(), *wiring.delay, timers, sweepEvent);
        model->SetSettingsStore(CSettingsStore::ProcessDefault());
        return model;
    };
    services.prompts = &prompts;
    services.appLock = &app.AppLock();
    services.productVersion = [] { return QString::fromStdString(CTarvikApp::GetProductVersion()); };
    services.titleSuffix = wiring.simulated ? QStringLiteral(" (simulated box)") : QString();
    services.openSweepDialog = [&prompts](CTarvik& model, QWidget* parent,
                                          const std::function<void()>& afterCreate) {
        CFreqSweepDlg::RunModal(model, prompts, parent, afterCreate);
    };

    CTarvikAppDlg dialog(services);
    app.SetMainDialog(&dialog);
    // SIGINT and SIGTERM end the window as its close box does and save what
    // closing saves, whoever holds the application.
    CStopSignalNotifier stopSignals([&dialog] {
        if (CTarvik* model = dialog.GetModel())
            model->SaveSettings(CTarvik::LastConfigName);
        dialog.done(QDialog::Rejected);
    });
    // Automation clients reach the model through the dialog while it runs.
    const QString automationProblem = automation.Start(&dialog);
    if (!automationProblem.isEmpty())
        dialog.ShowMessage(automationProblem);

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
    } else if (options.exitAfterMs) {
        QTimer::singleShot(*options.exitAfterMs, &dialog, [&] { dialog.close(); });
    }
    // Not dialog.exec(): its loop would end when a client hides the window
    // (ShowAppWindow); this one ends only when the dialog is done.
    QEventLoop loop;
    QObject::connect(&dialog, &QDialog::finished, &loop, &QEventLoop::quit);
    dialog.show();
    loop.exec();
    automation.Stop();
    app.SetMainDialog(nullptr);
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    CLI::App cli{"Tarvik plus: control program of the Tarvik phase-locked-loop detector box.\n"
                 "Windows-style options: -Install (copy the calibration, as root), "
                 "-Embedding, -Automation."};
    cli.allow_extras();
    cli.add_flag("--simulate", options.simulate, "Drive the simulated detector box");
    cli.add_option("--port-backend", options.portBackend, "Port back-end: ppdev, direct or simulator")
        ->envname(PortBackend::EnvironmentVariable);
    cli.add_option("--screenshot", options.screenshot, "Save the main window as PNG after start-up and exit");
    cli.add_option("--screenshot-delay", options.screenshotDelayMs,
                   "Milliseconds of running before the screenshot (default 1500)");
    cli.add_flag("--console", options.console, "Run without a window, with a live status line");
    cli.add_option("--exit-after", options.exitAfterMs, "End (as if closed) after this many milliseconds");
    cli.add_flag("--search", options.job.search,
                 "Console mode: find the centre frequency over the stored search range, then end");
    cli.add_option(
        "--sweep", options.job.sweepFile,
        "Console mode: record a sweep over the stored search range, save it to this file, then end");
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
    // place; the model and every CRegistry of the program use it. Leftovers
    // of a crashed save go, and an unreadable store is told once here.
    auto store = std::make_shared<CSettingsStore>(CTarvikApp::RegistryKey, app.ApplicationName());
    CSettingsStore::SetProcessDefault(store);
    store->RemoveStaleTemporaries();
    for (const std::string& problem : store->TakeNewProblems())
        std::fprintf(stderr, "Settings store %s\n", problem.c_str());
    // The install run registers the automation service for every user.
    CDBusAutomationServer automation(&app.AppLock(), install ? CDBusAutomationServer::Scope::System
                                                             : CDBusAutomationServer::Scope::User);

    if (install) {
        // No window and no hardware: a message box only where one can be seen.
        CTarvikApp::Startup startup;
        startup.automation = &automation;
        if (HaveDisplay()) {
            QApplication qt(argc, argv);
            QApplication::setApplicationDisplayName(QStringLiteral("Tarvik plus"));
            CQtUserPrompts prompts;
            startup.prompts = &prompts;
            return app.InitInstance(startup);
        }
        CConsolePrompts prompts;
        startup.prompts = &prompts;
        return app.InitInstance(startup);
    }

    std::unique_ptr<PortWiring> wiring = MakePort(options);
    if (!wiring)
        return 2;

    if (options.console || !options.job.IsEmpty()) {
        const sigset_t set = StopSignals();
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        CConsolePrompts prompts;
        CTarvikApp::Startup startup;
        startup.prompts = &prompts;
        startup.automation = &automation;
        startup.runMainWindow = [&](CTarvikApp& self) { return RunConsole(self, options, *wiring, prompts); };
        return app.InitInstance(startup);
    }

    // SIGINT and SIGTERM wait (blocked in every thread) until the window's
    // stop-signal notifier takes them over, so an early one still saves.
    const sigset_t stopSet = StopSignals();
    pthread_sigmask(SIG_BLOCK, &stopSet, nullptr);
    QApplication qt(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Tarvik plus"));
    CQtUserPrompts windowPrompts;
    // A picture run has no one to answer a message box: its messages go to stderr.
    CConsolePrompts picturePrompts;
    IUserPrompts& prompts =
        options.screenshot.empty() ? static_cast<IUserPrompts&>(windowPrompts) : picturePrompts;
    CTarvikApp::Startup startup;
    startup.prompts = &prompts;
    startup.automation = &automation;
    startup.runMainWindow = [&](CTarvikApp& self) {
        return RunWindow(self, options, *wiring, prompts, automation);
    };
    return app.InitInstance(startup);
}
