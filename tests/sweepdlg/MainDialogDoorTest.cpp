/*
 * Checks that both buttons of the main dialog open the sweep dialog on the shared model, once by
 * auto search with the search already running and once idle with the range fields filled from the
 * model. The fixture wires the main dialog through Services to a model on the simulated box and
 * manual clock, and counts each dialog that is opened. The sweep dialog runs modally, so
 * OnSweepDialog queues a zero-delay callback. That callback runs inside the modal loop, inspects
 * the dialog and then rejects it so that the click returns.
 */
#include "SweepDlgFixture.h"

#include "CAppLock.h"
#include "CSettingsStore.h"
#include "CTarvikAppDlg.h"

#include <QApplication>
#include <QTimer>

#include <functional>

// The two doors of the main dialog into the sweep dialog: "Search &dialog",
// and "Auto &search" when the search is to be shown.
class SweepDoors : public SweepDlgFixture {
protected:
    void SetUp() override
    {
        SweepDlgFixture::SetUp();
        // The calibration reference frequency is stored before the main dialog is built and
        // creates its model.
        Registry().SetMachineDouble("Calibration", "RefFrq", 24000000.0);
        box = std::make_unique<CSimulatedBox>(DefaultBox(), &clock);
        // One store for the model, the main dialog and the sweep dialog.
        CTarvikAppDlg::Services services;
        // The model is made on the fixture's box, delay, timers and sweep event, and is handed the
        // same settings store as both dialogs.
        services.createModel = [this] {
            auto made = std::make_unique<CTarvik>(*box, delay, timers, sweepEvent);
            made->SetSettingsStore(store);
            return made;
        };
        services.prompts = &prompts;
        services.timers = &windowTimers;
        services.store = store;
        services.appLock = &appLock;
        // The sweep dialog gets its own manual timer service on the same clock, so clock.Advance
        // drives its timers as well.
        services.openSweepDialog = [this](CTarvik& forModel, QWidget* parent,
                                          const std::function<void()>& afterCreate) {
            ++opened;
            CFreqSweepDlg::RunModal(forModel, prompts, store, parent, afterCreate,
                                    std::make_unique<CManualTimerService>(clock));
        };
        mainDialog = std::make_unique<CTarvikAppDlg>(services);
        mainModel = mainDialog->GetModel();
        mainModel->SetOpMode(CTarvik::ModeConstantAmplitude);
        // The end is set before the start. The range 90 to 110 kHz in 500 Hz steps gives the
        // centre of 100000 and the span of 20000 that the idle dialog shows.
        mainModel->SetSearchEndFrq(110000.0);
        mainModel->SetSearchStartFrq(90000.0);
        mainModel->SetSearchStepFrq(500.0);
        mainModel->SetSearchStepTime(20);
    }

    void TearDown() override
    {
        // The main dialog and its model are released before the base fixture tears down.
        mainDialog.reset();
        SweepDlgFixture::TearDown();
    }

    // Runs `handle` with the sweep dialog once it is shown modally.
    void OnSweepDialog(std::function<void(CFreqSweepDlg&)> handle)
    {
        // A zero-delay shot runs once the event loop turns, which is inside the modal loop the
        // click starts, so the active modal widget is the sweep dialog.
        QTimer::singleShot(0, [handle] {
            auto* sweep = qobject_cast<CFreqSweepDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(sweep, nullptr);
            handle(*sweep);
            // Rejecting ends the modal loop; without it the click below would not return.
            sweep->reject();
        });
    }

    template <class T = QWidget>
    static T* In(QWidget& parent, const char* name)
    {
        return parent.findChild<T*>(QString::fromLatin1(name));
    }

    CAppLock appLock;
    CManualTimerService windowTimers{clock};
    std::unique_ptr<CTarvikAppDlg> mainDialog;
    CTarvik* mainModel = nullptr;
    int opened = 0;
};

TEST_F(SweepDoors, AutoSearchOpensTheDialogOnTheRunningSearch)
{
    bool checked = false;
    OnSweepDialog([&](CFreqSweepDlg& sweep) {
        EXPECT_EQ(sweep.windowTitle(), "Tarvik plus  Center frequency search");
        EXPECT_TRUE(mainModel->IsSearchActive());
        EXPECT_TRUE(sweep.IsSweepDisplayed());
        auto* measure = In<QPushButton>(sweep, "IDC_MEASURE");
        EXPECT_EQ(measure->text(), CFreqSweepDlg::AbortSweepText);
        ASSERT_TRUE(measure->isEnabled());
        // 500 ms of manual time in 5 ms slices lets the 20 ms search steps take samples, and
        // processEvents lets the plot take them up.
        for (int i = 0; i < 100; ++i)
            clock.Advance(5);
        QCoreApplication::processEvents();
        EXPECT_GT(sweep.PlottedCount(), 0u);
        // While the search runs, the measure button carries the abort text, and clicking it ends
        // the search.
        measure->click();
        EXPECT_FALSE(mainModel->IsSearchActive());
        checked = true;
    });
    In<QPushButton>(*mainDialog, "IDC_AUTOSEARCH")->click();
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(checked);
    // Lets the main dialog handle the end of the search before its buttons are checked.
    QCoreApplication::processEvents();
    // The main dialog saw the search end.
    EXPECT_EQ(In<QPushButton>(*mainDialog, "IDC_AUTOSEARCH")->text(), CTarvikAppDlg::AutoSearchText);
    EXPECT_TRUE(In<QPushButton>(*mainDialog, "IDC_SEARCHDLG")->isEnabled());
}

TEST_F(SweepDoors, SearchDialogButtonOpensTheIdleDialog)
{
    bool checked = false;
    OnSweepDialog([&](CFreqSweepDlg& sweep) {
        EXPECT_FALSE(mainModel->IsSearching());
        EXPECT_FALSE(sweep.IsSweepDisplayed());
        EXPECT_EQ(In<CEntryField>(sweep, "IDC_STARTFRQ")->GetValue(), 90000.0);
        EXPECT_EQ(In<CEntryField>(sweep, "IDC_ENDFRQ")->GetValue(), 110000.0);
        EXPECT_EQ(In<CEntryField>(sweep, "IDC_CENTERFRQ")->GetValue(), 100000.0);
        EXPECT_EQ(In<CEntryField>(sweep, "IDC_SPAN")->GetValue(), 20000.0);
        EXPECT_EQ(In<CEntryField>(sweep, "IDC_STEPFRQ")->GetValue(), 500.0);
        EXPECT_EQ(In<CEntryField>(sweep, "IDC_STEPTIME")->GetValue(), 20.0);
        EXPECT_TRUE(In<QPushButton>(sweep, "IDC_MEASURE")->isEnabled());
        checked = true;
    });
    In<QPushButton>(*mainDialog, "IDC_SEARCHDLG")->click();
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(checked);
}
