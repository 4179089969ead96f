#pragma once

#include "CAppLock.h"
#include "CManualClock.h"
#include "CManualPeriodicEvent.h"
#include "CManualTimerService.h"
#include "CRegistry.h"
#include "CSettingsStore.h"
#include "CSimConfig.h"
#include "CSimulatedBox.h"
#include "CSteadyDelay.h"
#include "CTarvik.h"
#include "CTarvikAppDlg.h"
#include "ScriptedPrompts.h"
#include "TestCaseName.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

// The main dialog on the simulated box, with manual time, scripted message
// boxes and a settings store of its own (the application name is the
// test's name, so cases never see each other's settings).
class DesktopFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_appName = "desktop-" + TestCaseName();
        CRegistry::SetDefaultKeys("Zelvorix", m_appName);
        store = std::make_shared<CSettingsStore>("Zelvorix", m_appName);
        CRegistry registry;
        std::filesystem::remove(registry.GetUserStorePath());
        std::filesystem::remove(registry.GetMachineStorePath());
        if (storeCalibration)
            registry.SetMachineDouble("Calibration", "RefFrq", 24000000.0);
    }

    void TearDown() override
    {
        dialog.reset();
        CRegistry registry;
        std::filesystem::remove(registry.GetUserStorePath());
        std::filesystem::remove(registry.GetMachineStorePath());
    }

    // The simulated box; tests may change simConfig before the first Open().
    CSimulatedBox& Box()
    {
        if (!m_box)
            m_box = std::make_unique<CSimulatedBox>(simConfig, &clock);
        return *m_box;
    }

    CTarvikAppDlg& Open()
    {
        dialog.reset();
        // One store for the model and the window, as the program has.
        CTarvikAppDlg::Services services;
        services.createModel = [this, store = store] {
            auto model = std::make_unique<CTarvik>(Box(), delay, timers, sweepEvent);
            model->SetSettingsStore(store);
            return model;
        };
        services.prompts = &prompts;
        services.timers = &windowTimers;
        services.store = store;
        services.appLock = &appLock;
        services.productVersion = [] { return QStringLiteral("1.0.0.1"); };
        services.openSweepDialog = sweepHook;
        dialog = std::make_unique<CTarvikAppDlg>(services);
        return *dialog;
    }

    CTarvik& Model() { return *dialog->GetModel(); }

    template <class T>
    T* Find(const char* name)
    {
        return dialog->findChild<T*>(QString::fromLatin1(name));
    }

    // Manual time; events the dialog queued to itself are handled after.
    void Advance(unsigned ms)
    {
        clock.Advance(ms);
        QCoreApplication::processEvents();
    }

    // Runs `handle` on the next modal dialog that opens.
    template <class Dialog>
    void OnNextModal(std::function<void(Dialog&)> handle)
    {
        QTimer::singleShot(0, [handle] {
            auto* modal = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            ASSERT_NE(modal, nullptr);
            handle(*modal);
        });
    }

    bool storeCalibration = true;
    // The settings store main would hand out (for the environment's
    // folders); Open() gives it to the model and the window.
    std::shared_ptr<CSettingsStore> store;
    CSimConfig simConfig;
    CManualClock clock;
    CSteadyDelay delay;
    CManualTimerService timers{clock};
    CManualTimerService windowTimers{clock};  // the window's entry fields'
    CManualPeriodicEvent sweepEvent{clock};
    ScriptedPrompts prompts;
    CAppLock appLock;
    CTarvikAppDlg::SweepDialogHook sweepHook;
    std::unique_ptr<CSimulatedBox> m_box;  // outlives the dialog's model
    std::unique_ptr<CTarvikAppDlg> dialog;

private:
    std::string m_appName;
};
