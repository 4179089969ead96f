#pragma once

#include "CEntryField.h"
#include "CFreqChart.h"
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
#include "EventRecord.h"
#include "RunClockUntil.h"
#include "ScriptedPrompts.h"
#include "SearchRange.h"
#include "TempFolder.h"
#include "TestCaseName.h"

#include <QCoreApplication>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// The sweep dialog on a model that drives the simulated box, everything on
// one manual clock (the model's timers, the sweep steps and the dialog's
// plot timer), with scripted prompts and a settings store of the test's own,
// handed to the dialog.
class SweepDlgFixture : public ::testing::Test {
protected:
    // A resonance at 100 kHz, Q 50: the phase turns across 98-102 kHz.
    static CSimConfig DefaultBox()
    {
        CSimConfig config;
        config.f0 = 100000.0;
        config.q = 50.0;
        config.amplitude = 0.5;
        config.noise = 0.0002;
        return config;
    }

    void SetUp() override
    {
        m_appName = "sweepdlg-" + TestCaseName();
        CRegistry::SetDefaultKeys("Zelvorix", m_appName);
        RemoveStores();
        ASSERT_FALSE(m_folder.Path().empty());
        store = std::make_shared<CSettingsStore>(
            "Zelvorix", m_appName, CSettingsStore::Paths{m_folder / "user.ini", m_folder / "machine.ini"});
    }

    void TearDown() override
    {
        dialog.reset();
        model.reset();
        RemoveStores();
    }

    // The environment's stores (the main dialog's) and the dialog's own.
    void RemoveStores()
    {
        CRegistry registry;
        std::filesystem::remove(registry.GetUserStorePath());
        std::filesystem::remove(registry.GetMachineStorePath());
        if (store) {
            std::filesystem::remove(store->Path(CSettingsStore::Scope::User));
            std::filesystem::remove(store->Path(CSettingsStore::Scope::Machine));
        }
    }
    // The store the dialog keeps its values in.
    CRegistry Registry() const { return CRegistry(store); }

    // The model on the box, port open, in `mode`, with a sweep range.
    CTarvik& MakeModel(unsigned mode = CTarvik::ModeConstantAmplitude,
                       const CSimConfig& config = DefaultBox())
    {
        dialog.reset();  // it holds the model
        model.reset();
        box = std::make_unique<CSimulatedBox>(config, &clock);
        model = std::make_unique<CTarvik>(*box, delay, timers, sweepEvent);
        model->SetSettingsStore(store);  // one store, as the program has
        model->Subscribe(CLink::To<&SweepDlgFixture::OnModelEvent>(this));
        EXPECT_TRUE(model->OpenPort("1"));
        EXPECT_TRUE(model->IsBoxDetected());
        model->SetOpMode(mode);
        SetRange(90000.0, 110000.0, 1000.0, 20);
        return *model;
    }

    // In an order the model accepts from any range.
    void SetRange(double start, double end, double step, std::int32_t stepTimeMs)
    {
        SetSearchRange(*model, start, end, step, stepTimeMs);
    }

    CFreqSweepDlg& Open()
    {
        dialog.reset();
        auto service = std::make_unique<CManualTimerService>(clock);
        plotTimers = service.get();
        dialog = std::make_unique<CFreqSweepDlg>(*model, prompts, store, nullptr, std::move(service));
        return *dialog;
    }

    template <class T = QWidget>
    T* Find(const char* name)
    {
        return dialog->findChild<T*>(QString::fromLatin1(name));
    }
    CEntryField* Field(const char* name) { return Find<CEntryField>(name); }
    QPushButton* Button(const char* name) { return Find<QPushButton>(name); }
    void Click(const char* name) { Button(name)->click(); }

    // Manual time in 5 ms slices; events queued to the dialog are handled after each.
    void Advance(unsigned ms)
    {
        for (unsigned t = 0; t < ms; t += 5) {
            clock.Advance(5);
            QCoreApplication::processEvents();
        }
    }
    template <class Done>
    bool RunUntil(Done done, unsigned limitMs)
    {
        return RunClockUntil(clock, limitMs, done, [] { QCoreApplication::processEvents(); });
    }
    bool RunSweep()
    {
        return RunUntil([this] { return !model->IsSearching(); }, 120000);
    }

    int PointCount(const CFreqChart& chart) const
    {
        const CDataSeries* series = chart.Chart().Data().Series(0);
        return series ? series->Count() : 0;
    }

    // Change codes and event ids the model sent, in order.
    std::vector<std::int32_t> codes;
    std::vector<std::uint32_t> ids;
    std::vector<std::int32_t> searchResults;

    CManualClock clock;
    CSteadyDelay delay;
    CManualTimerService timers{clock};
    CManualPeriodicEvent sweepEvent{clock};
    ScriptedPrompts prompts;
    std::shared_ptr<CSettingsStore> store;
    std::unique_ptr<CSimulatedBox> box;
    std::unique_ptr<CTarvik> model;
    CManualTimerService* plotTimers = nullptr;  // owned by the dialog
    std::unique_ptr<CFreqSweepDlg> dialog;

private:
    TempFolder m_folder{"tarvik-sweepdlg"};

    int OnModelEvent(const EventRecord& event)
    {
        ids.push_back(event.id);
        if (event.id == CTarvik::EventChange && event.data)
            codes.push_back(*static_cast<const std::int32_t*>(event.data));
        if (event.id == CTarvik::EventSearchFinished && event.data)
            searchResults.push_back(*static_cast<const std::int32_t*>(event.data));
        return 0;
    }

    std::string m_appName;
};
