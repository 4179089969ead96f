/*
 * Drives the main dialog through its widgets against the simulated box, fake clock and settings
 * store that DesktopFixture provides. Each test opens the dialog with Open(), acts as a user would
 * by typing into entry fields, activating combos or clicking, and then checks that the widget and
 * the model (Model(), Box()) agree. Parameterised tables cover offset clamping, which controls
 * each mode enables, search events and restored window placement. Tests that need a restart call
 * dialog.reset() and then Open() again, so the second dialog reads back what the first one stored.
 */
#include "DesktopFixture.h"

#include "CEntryField.h"
#include "CModeChangeReminder.h"
#include "IAutoProxy.h"
#include "TempFolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <cmath>
#include <thread>

namespace {

// One tuning-word step at 24 MHz.
constexpr double FrequencyQuantum = 24000000.0 / 4294967296.0;

// Adds helpers that change controls the way a user does, so the dialog's own handlers run rather
// than direct model setters.
class MainDialog : public DesktopFixture {
protected:
    // Enters text as keystrokes and commits it with Return; tests read the model right after this
    // returns.
    void Type(CEntryField* field, const QString& text)
    {
        field->setFocus();
        // Selecting everything first makes the typed text replace the old value; otherwise the
        // keys would be inserted into the existing formatted text.
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }

    // Qt emits activated only on user interaction, so this emits it by hand after setCurrentIndex;
    // dialog handlers connected to activated would otherwise never run.
    void Select(const char* comboName, int index)
    {
        QComboBox* combo = Find<QComboBox>(comboName);
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
};

TEST_F(MainDialog, TypedValueAndEnterAppliesTheModelsQuantisedValue)
{
    CTarvikAppDlg& dlg = Open();
    dlg.show();
    CEntryField* center = Find<CEntryField>("IDC_CENTERFRQ");

    // The field formats the committed value with thousands separators, two decimals and a unit, so
    // "120000" reads back as "120'000.00Hz".
    Type(center, "120000");
    EXPECT_EQ(center->text().toStdString(), "120'000.00Hz");
    // The tolerance is one tuning-word step, since the model and the box hold the nearest
    // representable frequency.
    EXPECT_NEAR(Model().GetCenterFrq(), 120000.0, FrequencyQuantum);
    EXPECT_NEAR(Box().TunedFrequency(), 120000.0, FrequencyQuantum);

    // Beyond the box's tuning range: the field shows where the model put it.
    Type(center, "9'000'000 Hz");
    // Only an upper bound is checked: the model moves the value into range, and the field then has
    // to show the model's value exactly and stop counting as modified.
    EXPECT_LT(Model().GetCenterFrq(), 2.5e6);
    EXPECT_EQ(center->GetValue(), Model().GetCenterFrq());
    EXPECT_FALSE(center->IsModified());
}

// One row of the offset table: lockRange is the IDC_LOCKRANGE index, typed is the entry text, and
// expected is the value before quantisation, hence the two-step tolerance.
struct OffsetCase {
    int lockRange;
    const char* typed;
    double expected;  // before quantisation
};

class OffsetClamp : public MainDialog, public ::testing::WithParamInterface<OffsetCase> {};

// The offset typed into IDC_OFFSETFRQ is clamped to 0.9 times the table's half-range for the
// selected lock range, and the field then shows the model's clamped value.
TEST_P(OffsetClamp, HeldToNineTenthsOfHalfTheLockRange)
{
    const OffsetCase& c = GetParam();
    CTarvikAppDlg& dlg = Open();
    dlg.show();
    Model().SetCenterFrq(155000.0);
    Select("IDC_LOCKRANGE", c.lockRange);
    // The offset limit depends on the lock range, so the test stops if the combo did not reach the
    // model.
    ASSERT_EQ(Model().GetLockRange(), c.lockRange);

    CEntryField* offset = Find<CEntryField>("IDC_OFFSETFRQ");
    Type(offset, QString::fromLatin1(c.typed));
    EXPECT_NEAR(Model().GetOffsetFrq(), c.expected, 2 * FrequencyQuantum);
    EXPECT_EQ(offset->GetValue(), Model().GetOffsetFrq());
}

// The half-ranges double with each index: 183.10546875, 366.2109375, 732.421875, 1464.84375. With
// index 0, "5000" becomes 0.9 × 183.10546875 ≈ 164.79, while "100" lies inside and is kept. With
// index 3, "-1300" lies within ±1318.36 and is kept.
INSTANTIATE_TEST_SUITE_P(
    Table, OffsetClamp,
    ::testing::Values(OffsetCase{0, "5000", 0.9 * 183.10546875}, OffsetCase{0, "-5000", -0.9 * 183.10546875},
                      OffsetCase{0, "100", 100.0}, OffsetCase{1, "400", 0.9 * 366.2109375},
                      OffsetCase{2, "-700", -0.9 * 732.421875},
                      // The field's own bound (2000) comes first, then the lock range.
                      OffsetCase{3, "99999", 0.9 * 1464.84375}, OffsetCase{3, "-1300", -1300.0}));

// Narrowing the lock range re-clamps an offset that is already applied, without any retyping. Here
// -1000 fits index 3 (limit 1318.36), and switching to index 0 pulls it to -164.79.
TEST_F(MainDialog, SmallerLockRangePullsTheOffsetIntoIt)
{
    CTarvikAppDlg& dlg = Open();
    dlg.show();
    Model().SetCenterFrq(155000.0);
    Select("IDC_LOCKRANGE", 3);
    Type(Find<CEntryField>("IDC_OFFSETFRQ"), "-1000");
    // ASSERT rather than EXPECT: the second half only makes sense if -1000 was accepted first.
    ASSERT_NEAR(Model().GetOffsetFrq(), -1000.0, 2 * FrequencyQuantum);

    Select("IDC_LOCKRANGE", 0);
    EXPECT_NEAR(Model().GetOffsetFrq(), -0.9 * 183.10546875, 2 * FrequencyQuantum);
    EXPECT_EQ(Find<CEntryField>("IDC_OFFSETFRQ")->GetValue(), Model().GetOffsetFrq());
}

// Expected enabled state of each mode-dependent control for one IDC_OPMODE index.
struct ModeCase {
    int mode;
    bool lockRange, autoSearch, phase, retract, direction;
};

class ModeControls : public MainDialog, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ModeControls, EnabledByMode)
{
    const ModeCase& c = GetParam();
    CTarvikAppDlg& dlg = Open();
    // With the reminder off, Select opens no modal that would block. With auto tip guard on, the
    // direction box depends only on the mode, since it also follows the retract box.
    Model().SetDisplayReminder(0);
    Model().SetAutoTipGuard(1);
    Select("IDC_OPMODE", c.mode);

    ASSERT_EQ(Model().GetOpMode(), c.mode);
    EXPECT_EQ(Find<QComboBox>("IDC_OPMODE")->currentIndex(), c.mode);
    EXPECT_EQ(Find<QComboBox>("IDC_LOCKRANGE")->isEnabled(), c.lockRange);
    EXPECT_EQ(Find<QPushButton>("IDC_AUTOSEARCH")->isEnabled(), c.autoSearch);
    EXPECT_EQ(Find<CEntryField>("IDC_PHASESHIFT")->isEnabled(), c.phase);
    EXPECT_EQ(Find<QCheckBox>("IDC_TIPGUARD")->isEnabled(), c.retract);
    EXPECT_EQ(Find<QCheckBox>("IDC_TIPGUARDPOL")->isEnabled(), c.direction);
    // No control change in these cases may raise a prompt.
    EXPECT_TRUE(prompts.messages.empty());
    (void)dlg;
}

// Index 3 is the only mode that disables the lock range, auto search, retract and direction
// controls; index 0 is the only one that disables the phase shift.
INSTANTIATE_TEST_SUITE_P(Table, ModeControls,
                         ::testing::Values(ModeCase{0, true, true, false, true, true},
                                           ModeCase{1, true, true, true, true, true},
                                           ModeCase{2, true, true, true, true, true},
                                           ModeCase{3, false, false, true, false, false}));

// Each click on the retract box flips the model's AutoTipGuard between 1 and 0 and enables or
// disables the direction box to match. The box starts checked.
TEST_F(MainDialog, DirectionFollowsTheRetractBox)
{
    Open();
    QCheckBox* retract = Find<QCheckBox>("IDC_TIPGUARD");
    QCheckBox* direction = Find<QCheckBox>("IDC_TIPGUARDPOL");
    ASSERT_TRUE(retract->isChecked());
    retract->click();
    EXPECT_EQ(Model().GetAutoTipGuard(), 0);
    EXPECT_FALSE(direction->isEnabled());
    retract->click();
    EXPECT_EQ(Model().GetAutoTipGuard(), 1);
    EXPECT_TRUE(direction->isEnabled());
}

TEST_F(MainDialog, ModeChangeShowsTheReminderWhileItIsOn)
{
    Open();
    ASSERT_EQ(Model().GetDisplayReminder(), 1);
    QString shown;
    // OnNextModal handles the next CModeChangeReminder shown modally. It records the text, ticks
    // "don't show" and accepts, so Select below returns instead of waiting in the modal loop.
    OnNextModal<CModeChangeReminder>([&](CModeChangeReminder& reminder) {
        shown = reminder.SwitchSettingText();
        reminder.findChild<QCheckBox*>("IDC_DONTSHOW")->setChecked(true);
        reminder.accept();
    });
    Select("IDC_OPMODE", 3);
    // Mode index 3 is named "Const. Excit." in the reminder.
    EXPECT_EQ(shown.toStdString(), "Const. Excit.");
    // Ticking "don't show" in the reminder writes 0 back to the model's DisplayReminder.
    EXPECT_EQ(Model().GetDisplayReminder(), 0);

    // Off now: the next change shows nothing (a modal would block here).
    Select("IDC_OPMODE", 1);
    EXPECT_EQ(Model().GetOpMode(), 1);
}

// While appLock is held, both reject and close are refused, each with its own "Cannot exit"
// prompt, and no last configuration is written. After unlocking, close succeeds without another
// prompt and saves.
TEST_F(MainDialog, CannotExitWhileTheApplicationIsLocked)
{
    CTarvikAppDlg& dlg = Open();
    dlg.show();
    appLock.Lock();

    dlg.reject();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_FALSE(dlg.close());
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(prompts.Texts(), QStringList({"Cannot exit", "Cannot exit"}));
    // CenterFrq missing under Tarvik-LastConfig shows that a refused exit saves nothing.
    EXPECT_FALSE(CRegistry().ValueExists("Instrument Configuration\\Tarvik-LastConfig", "CenterFrq"));

    appLock.Unlock();
    EXPECT_TRUE(dlg.close());
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(prompts.messages.size(), 2u);
    EXPECT_TRUE(CRegistry().ValueExists("Instrument Configuration\\Tarvik-LastConfig", "CenterFrq"));
}

// Counts how often the dialog reports its destruction to the attached automation object.
class RecordingProxy : public IAutoProxy {
public:
    void OnDialogDestroyed() override { ++destroyed; }
    int destroyed = 0;
};

// An attached IAutoProxy refuses closing the same way the lock does. Destroying the dialog
// notifies it exactly once.
TEST_F(MainDialog, AttachedAutomationObjectBlocksClosingAndLearnsOfTheEnd)
{
    CTarvikAppDlg& dlg = Open();
    dlg.show();
    // The proxy is a local, so the dialog is destroyed with dialog.reset() while the proxy still
    // exists; fixture teardown would run after the proxy is gone.
    RecordingProxy proxy;
    dlg.SetAutoProxy(&proxy);
    dlg.reject();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(prompts.Texts(), QStringList({"Cannot exit"}));

    dialog.reset();
    EXPECT_EQ(proxy.destroyed, 1);
}

// Center frequency, mode, lock range, gain, output polarity, phase shift and the reminder flag are
// written on Escape and read back by a freshly opened dialog.
TEST_F(MainDialog, SettingsSurviveARestart)
{
    {
        CTarvikAppDlg& dlg = Open();
        dlg.show();
        // Turning the reminder off keeps the mode change below from opening a modal, and its 0
        // must also survive the restart.
        Model().SetDisplayReminder(0);
        Type(Find<CEntryField>("IDC_CENTERFRQ"), "154321");
        Select("IDC_OPMODE", 2);
        Select("IDC_LOCKRANGE", 2);
        Select("IDC_OUTPUTGAIN", 3);
        // The click unchecks IDC_OUTPUTPOL, and the restart must show it unchecked.
        Find<QCheckBox>("IDC_OUTPUTPOL")->click();
        Type(Find<CEntryField>("IDC_PHASESHIFT"), "45");
        dlg.reject();  // Escape: saves "Tarvik-LastConfig"
    }
    dialog.reset();

    Open();
    EXPECT_EQ(Find<CEntryField>("IDC_CENTERFRQ")->text().toStdString(), "154'321.00Hz");
    // Phase shifts are shown with two decimals and a degree sign.
    EXPECT_EQ(Find<CEntryField>("IDC_PHASESHIFT")->text().toStdString(), "45.00\u00B0");
    EXPECT_EQ(Find<QComboBox>("IDC_OPMODE")->currentIndex(), 2);
    EXPECT_EQ(Find<QComboBox>("IDC_LOCKRANGE")->currentIndex(), 2);
    EXPECT_EQ(Find<QComboBox>("IDC_OUTPUTGAIN")->currentIndex(), 3);
    EXPECT_FALSE(Find<QCheckBox>("IDC_OUTPUTPOL")->isChecked());
    EXPECT_EQ(Model().GetDisplayReminder(), 0);
}

// Closing during a sweep must keep the user's settings, not the sweep's
// temporary phase shift, mode and gain.
TEST_F(MainDialog, ClosingDuringASweepKeepsTheUsersSettings)
{
    {
        CTarvikAppDlg& dlg = Open();
        dlg.show();
        Model().SetDisplayReminder(0);
        Select("IDC_OPMODE", 2);
        Type(Find<CEntryField>("IDC_PHASESHIFT"), "45");
        // Time is advanced before the snapshot so the settings read are the ones in force once the
        // box has been updated.
        Advance(10);
        const InstrumentSettings before = Model().GetSettings();
        // The model keeps the phase in radians: 45° is π/4 ≈ 0.7854.
        ASSERT_NEAR(before.PhaseShift, 45.0 * M_PI / 180.0, 1e-9);
        // StartFreqSweep returns 1 when a sweep starts; 500 ms later the model must still report
        // busy, so reject really meets a running sweep.
        ASSERT_EQ(Model().StartFreqSweep(), 1);
        Advance(500);
        ASSERT_TRUE(Model().IsBusy());
        // Rejecting must end the sweep and restore phase, mode and input gain to the snapshot
        // before anything is saved.
        dlg.reject();
        EXPECT_FALSE(Model().IsBusy());
        EXPECT_DOUBLE_EQ(Model().GetPhaseShift(), before.PhaseShift);
        EXPECT_EQ(Model().GetOpMode(), before.OpMode);
        EXPECT_EQ(Model().GetInputGain(), before.InputGain);
    }
    dialog.reset();

    // The restarted dialog showing 45° proves that the saved phase was the user's and not the
    // sweep's.
    Open();
    EXPECT_EQ(Find<CEntryField>("IDC_PHASESHIFT")->text().toStdString(), "45.00\u00B0");
}

// SIGTERM/SIGINT (and --exit-after while a client holds the program) end
// the window through a modal window open above it, during a sweep, with a
// client holding it: the sweep ends first, so the user's settings are kept.
TEST_F(MainDialog, EndingNowPassesModalWindowsAndKeepsTheUsersSettings)
{
    {
        CTarvikAppDlg& dlg = Open();
        dlg.show();
        Model().SetDisplayReminder(0);
        Select("IDC_OPMODE", 2);
        Type(Find<CEntryField>("IDC_PHASESHIFT"), "45");
        Advance(10);
        const InstrumentSettings before = Model().GetSettings();
        ASSERT_EQ(Model().StartFreqSweep(), 1);
        Advance(500);
        ASSERT_TRUE(Model().IsBusy());
        // Holding the lock would normally refuse an exit (see the test with "Cannot exit"); EndNow
        // must end the window anyway, without prompting.
        appLock.Lock();
        bool finished = false;
        QObject::connect(&dlg, &QDialog::finished, [&finished] { finished = true; });

        // A modal window (the sweep dialog, a box) runs its own loop; the
        // stop comes while it waits.
        QDialog modal(&dlg);
        // A zero-delay timer fires inside modal.exec()'s own event loop, so EndNow runs while the
        // modal waits and must end both the modal (Rejected) and the main dialog.
        QTimer::singleShot(0, &dlg, [&dlg] { dlg.EndNow(); });
        EXPECT_EQ(modal.exec(), QDialog::Rejected);

        EXPECT_TRUE(finished);
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_FALSE(Model().IsBusy());
        EXPECT_DOUBLE_EQ(Model().GetPhaseShift(), before.PhaseShift);
        EXPECT_EQ(Model().GetInputAutoGain(), before.InputAutoGain);
        EXPECT_TRUE(prompts.messages.empty()) << "no \"Cannot exit\" box to wait on";
        appLock.Unlock();
    }
    dialog.reset();

    Open();
    EXPECT_EQ(Find<CEntryField>("IDC_PHASESHIFT")->text().toStdString(), "45.00\u00B0");
}

// Before any time passes, the message line reads "Initializing...". After three simulated seconds
// at 155 kHz, the status area has four lines: input frequency first, "Locked" last, and no
// out-of-range message.
TEST_F(MainDialog, LockedBoxShowsItsFrequencyInTheStatusArea)
{
    CTarvikAppDlg& dlg = Open();
    EXPECT_EQ(dlg.Message().toStdString(), "Initializing...");
    Model().SetCenterFrq(155000.0);
    Advance(3000);
    const QStringList lines = dlg.StatusAreaText().split('\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].startsWith("Input : 155'0")) << lines[0].toStdString();
    EXPECT_TRUE(lines[3].startsWith("Status: Locked")) << lines[3].toStdString();
    EXPECT_NE(dlg.Message().toStdString(), "Inputfrequency out of lockrange!");
}

// Without a stored calibration, the first start shows one exclamation prompt. The next start shows
// none, because the user's CalibrationNotice is set to 0 even though no calibration has been
// stored since.
TEST_F(MainDialog, MissingCalibrationIsReportedOnce)
{
    storeCalibration = false;
    // SetUp has already run for this test, so it is run again after clearing storeCalibration to
    // rebuild the environment without a calibration.
    SetUp();
    Open();
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text.toStdString(),
              "Can't find the instrument calibration.\nThe instrument will now operate with nominal "
              "calibration values.\nPlease install the calibration: run \"tarvik-plus -Install\" as root.\n\n"
              " This Message is only displayed once !");
    EXPECT_EQ(prompts.messages[0].icon, IUserPrompts::Icon::Exclamation);

    // The next start of this user, though no calibration was stored since.
    dialog.reset();
    Open();
    EXPECT_EQ(prompts.messages.size(), 1u);
    EXPECT_FALSE(CRegistry().MachineValueExists("Calibration", "RefFrq"));
    EXPECT_EQ(CRegistry().GetInt("User Interface", "CalibrationNotice", -1), 0);
}

// A folder at the user store's path makes the store unreadable. The message line names the path
// and the reason, and the folder is left in place, never replaced by a file.
TEST_F(MainDialog, UnreadableStoreIsToldInTheMessageLine)
{
    const std::string user = CRegistry().GetUserStorePath();
    std::filesystem::create_directories(user);  // a folder where the store should be
    CTarvikAppDlg& dlg = Open();
    EXPECT_NE(dlg.Message().toStdString().find(user + ": is a folder, not a file"), std::string::npos)
        << dlg.Message().toStdString();
    dialog.reset();
    EXPECT_TRUE(std::filesystem::is_directory(user)) << "never replaced";
    // The folder is removed here because the test created it.
    std::filesystem::remove(user);
}

// ComPort "0" names a port that cannot open, reported as "LPT0 is not available!". The status area
// shows no input frequency and an unlocked state. The next UpdateStatus replaces the message with
// "Communication down".
TEST_F(MainDialog, PortThatCannotOpenIsNamed)
{
    CRegistry().SetMachineString("Communication", "ComPort", "0");
    CTarvikAppDlg& dlg = Open();
    EXPECT_EQ(dlg.Message().toStdString(), "LPT0 is not available!");
    EXPECT_TRUE(dlg.StatusAreaText().startsWith("Input :  -"));
    EXPECT_TRUE(dlg.StatusAreaText().endsWith("Status: UnLocked Auto Guard"));

    dlg.UpdateStatus();
    EXPECT_EQ(dlg.Message().toStdString(), "Communication down");
}

// Only pending events are processed after ClosePort, and the clock is not advanced, so the message
// must change without waiting for the status timer.
TEST_F(MainDialog, AClosedPortShowsAtOnce)
{
    CTarvikAppDlg& dlg = Open();
    Advance(1000);
    ASSERT_NE(dlg.Message().toStdString(), "Communication down");
    Model().ClosePort();
    QCoreApplication::processEvents();
    EXPECT_EQ(dlg.Message().toStdString(), "Communication down");
}

// With no simulated ports, no box answers. After one simulated second, the message names the port
// and what to check.
TEST_F(MainDialog, PortWithoutBoxSaysSo)
{
    simConfig.ports.clear();
    CTarvikAppDlg& dlg = Open();
    EXPECT_EQ(dlg.Message().toStdString(), "Initializing...");
    Advance(1000);
    EXPECT_EQ(dlg.Message().toStdString(),
              "Tarvik plus Hardware not detected! (no answer from the box on LPT1: "
              "check that it is switched on and its cable is plugged in; see "
              "docs/hardware.md)");
    EXPECT_TRUE(dlg.StatusAreaText().endsWith("Status: UnLocked Auto Guard"));
}

// Notify called on another thread must not touch the widgets. The message changes only when the
// dialog's thread processes its events.
TEST_F(MainDialog, EventsFromTheSweepThreadWaitForTheDialogsThread)
{
    CTarvikAppDlg& dlg = Open();
    const QString before = dlg.Message();
    std::thread sweep([&] {
        const double frequency = 123456.0;
        Model().Notify(CTarvik::EventSearchProgress, &frequency);
    });
    sweep.join();
    EXPECT_EQ(dlg.Message(), before);

    QCoreApplication::processEvents();
    EXPECT_EQ(dlg.Message().toStdString(), "Searching InputFrq=123'456.00Hz");
}

// sweepHook stands in for opening the search dialog; it counts calls, runs afterCreate and checks
// that a search is then running.
TEST_F(MainDialog, AutoSearchOpensTheSearchDialogOnlyWhenAskedAndOutsideModeZero)
{
    int hookCalls = 0;
    sweepHook = [&](CTarvik& model, QWidget*, const std::function<void()>& afterCreate) {
        ++hookCalls;
        ASSERT_TRUE(afterCreate);
        afterCreate();
        EXPECT_TRUE(model.IsSearching());
    };
    CTarvikAppDlg& dlg = Open();
    dlg.show();
    Model().SetDisplayReminder(0);
    QPushButton* autoSearch = Find<QPushButton>("IDC_AUTOSEARCH");

    // Mode 0: no search dialog even though ShowSearch is on.
    ASSERT_EQ(Model().GetShowSearch(), 1);
    autoSearch->click();
    EXPECT_EQ(hookCalls, 0);
    EXPECT_TRUE(Model().IsSearching());
    EXPECT_EQ(autoSearch->text().toStdString(), CTarvikAppDlg::AbortSearchText);
    EXPECT_FALSE(Find<QPushButton>("IDC_SEARCHDLG")->isEnabled());
    autoSearch->click();  // aborts
    EXPECT_FALSE(Model().IsSearching());
    EXPECT_EQ(autoSearch->text().toStdString(), CTarvikAppDlg::AutoSearchText);
    EXPECT_TRUE(Find<QPushButton>("IDC_SEARCHDLG")->isEnabled());

    Select("IDC_OPMODE", 1);
    autoSearch->click();
    // From mode 1 on, the same click goes through the hook once.
    EXPECT_EQ(hookCalls, 1);
    // Aborting here leaves no search running for teardown.
    Model().AbortSearch();
}

// Each Up key steps the center frequency by 1 Hz, but the model gets the value only once 100 ms
// have passed on the fake clock: unchanged at 99 ms, 150002 Hz at 100 ms.
TEST_F(MainDialog, SteppedFieldAppliesAfterItsCommitDelay)
{
    CTarvikAppDlg& dlg = Open();
    dlg.show();
    Model().SetCenterFrq(150000.0);
    CEntryField* center = Find<CEntryField>("IDC_CENTERFRQ");
    center->setFocus();

    QTest::keyClick(center, Qt::Key_Up);
    QTest::keyClick(center, Qt::Key_Up);
    clock.Advance(99);
    EXPECT_NEAR(Model().GetCenterFrq(), 150000.0, FrequencyQuantum);
    clock.Advance(1);
    EXPECT_NEAR(Model().GetCenterFrq(), 150002.0, FrequencyQuantum);
    EXPECT_EQ(center->GetValue(), Model().GetCenterFrq());
}

// The spin buttons run on the window's timer service too: held for 450 ms
// they step at once, after 400 ms and after 450 ms, applied 100 ms later.
TEST_F(MainDialog, HeldSpinButtonRepeatsOnTheWindowsTimers)
{
    CTarvikAppDlg& dlg = Open();
    dlg.show();
    Model().SetCenterFrq(150000.0);
    CSpinControl* spin = Find<CEntryField>("IDC_CENTERFRQ")->SpinControl();
    ASSERT_NE(spin, nullptr);

    // Pressing two pixels from the top hits the spin control's up half. Three steps, at 0, 400 and
    // 450 ms, give 150003 Hz once the 100 ms commit delay has passed.
    QTest::mousePress(spin, Qt::LeftButton, {}, QPoint(spin->width() / 2, 2));
    clock.Advance(450);
    QTest::mouseRelease(spin, Qt::LeftButton, {}, QPoint(spin->width() / 2, 2));
    clock.Advance(100);
    EXPECT_NEAR(Model().GetCenterFrq(), 150003.0, FrequencyQuantum);
}

// Alt plus the mnemonic letter moves focus to the control that the letter's label belongs to.
TEST_F(MainDialog, MnemonicsReachTheirControls)
{
    CTarvikAppDlg& dlg = Open();
    dlg.show();
    dlg.activateWindow();
    // Both calls make the dialog the active window; otherwise the Alt shortcuts are not delivered
    // to it.
    QApplication::setActiveWindow(&dlg);
    struct Case {
        Qt::Key key;
        const char* control;
    };
    for (const Case c : {Case{Qt::Key_M, "IDC_OPMODE"}, Case{Qt::Key_C, "IDC_CENTERFRQ"},
                         Case{Qt::Key_L, "IDC_LOCKRANGE"}, Case{Qt::Key_G, "IDC_OUTPUTGAIN"}}) {
        QTest::keyClick(&dlg, c.key, Qt::AltModifier);
        ASSERT_NE(QApplication::focusWidget(), nullptr) << c.control;
        EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), c.control);
    }
}

// One search event and its expected effect. result is only sent with EventSearchFinished, and a
// null message means the line must still read "before".
struct SearchEventCase {
    const char* name;
    std::uint32_t id;
    std::int32_t result;  // for the finished event
    const char* message;  // nullptr: unchanged
    const char* button;
    bool dialogButton;
};

class SearchEvents : public MainDialog, public ::testing::WithParamInterface<SearchEventCase> {};

TEST_P(SearchEvents, MessageAndButtons)
{
    const SearchEventCase& c = GetParam();
    CTarvikAppDlg& dlg = Open();
    dlg.ShowMessage("before");
    // Only the finished event carries a payload, a pointer to the search result.
    Model().Notify(c.id, c.id == CTarvik::EventSearchFinished ? &c.result : nullptr);
    EXPECT_EQ(dlg.Message().toStdString(), c.message ? c.message : "before");
    EXPECT_EQ(Find<QPushButton>("IDC_AUTOSEARCH")->text().toStdString(), c.button);
    EXPECT_EQ(Find<QPushButton>("IDC_SEARCHDLG")->isEnabled(), c.dialogButton);
}

// Found and Aborted leave the message as it was, and only NotFound writes one. The last argument
// names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Table, SearchEvents,
    ::testing::Values(SearchEventCase{"Started", CTarvik::EventSearchStarted, 0, "Searching input frequency",
                                      CTarvikAppDlg::AbortSearchText, false},
                      SearchEventCase{"Fine", CTarvik::EventSearchFine, 0, "Adjusting center frequency",
                                      CTarvikAppDlg::AbortSearchText, false},
                      SearchEventCase{"Found", CTarvik::EventSearchFinished, CTarvik::SearchFound, nullptr,
                                      CTarvikAppDlg::AutoSearchText, true},
                      SearchEventCase{"NotFound", CTarvik::EventSearchFinished, CTarvik::SearchNotFound,
                                      "Could not find Center Frequency !", CTarvikAppDlg::AutoSearchText,
                                      true},
                      SearchEventCase{"Aborted", CTarvik::EventSearchFinished, CTarvik::SearchAborted,
                                      nullptr, CTarvikAppDlg::AutoSearchText, true}),
    [](const ::testing::TestParamInfo<SearchEventCase>& p) { return std::string(p.param.name); });

// ---- Window placement ------------------------------------------------------

TEST_F(MainDialog, PlacementRoundTrip)
{
    // Moving, showing and then destroying the dialog stores x1, y1 and showCmd = 1 under
    // PlacementSection; the next Open puts it back at (140, 90).
    CTarvikAppDlg& dlg = Open();
    dlg.move(140, 90);
    dlg.show();
    dialog.reset();

    CRegistry registry;
    EXPECT_EQ(registry.GetInt(CTarvikAppDlg::PlacementSection, "x1", -1), 140);
    EXPECT_EQ(registry.GetInt(CTarvikAppDlg::PlacementSection, "y1", -1), 90);
    EXPECT_EQ(registry.GetInt(CTarvikAppDlg::PlacementSection, "showCmd", -1), 1);

    EXPECT_EQ(Open().pos(), QPoint(140, 90));
}

TEST_F(MainDialog, PlacementIsKeptInTheStoreItIsHanded)
{
    TempFolder folder;
    // A store with its own user and machine files replaces the fixture's store before Open, so
    // placement must go there and not into the default CRegistry store.
    store = std::make_shared<CSettingsStore>(
        "Zelvorix", "handed", CSettingsStore::Paths{folder / "user.ini", folder / "machine.ini"});
    // The handed store gets the calibration reference frequency before the dialog reads it.
    CRegistry(store).SetMachineDouble("Calibration", "RefFrq", 24000000.0);
    CTarvikAppDlg& dlg = Open();
    dlg.move(140, 90);
    dlg.show();
    dialog.reset();

    EXPECT_EQ(CRegistry(store).GetInt(CTarvikAppDlg::PlacementSection, "x1", -1), 140);
    EXPECT_FALSE(CRegistry().ValueExists(CTarvikAppDlg::PlacementSection, "x1")) << "the environment's store";
    EXPECT_EQ(Open().pos(), QPoint(140, 90));
}

// One stored placement: which of the four values exist, the position, and whether it counts past
// the screen's right and bottom edges.
struct PlacementCase {
    const char* name;
    bool flags, showCmd, x1, y1;  // which values are stored
    int x, y;                     // stored position
    bool beyond;                  // x and y count from the right and bottom edges
    bool centred;
};

class RestorePlacement : public MainDialog, public ::testing::WithParamInterface<PlacementCase> {};

// Without both flags and showCmd, the dialog is centred on the primary screen. Otherwise it is
// kept where a 32×32 corner fits, or brought fully onto the screen, never above its top.
TEST_P(RestorePlacement, CentredOrKeptOnTheScreen)
{
    const PlacementCase& c = GetParam();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // With beyond set on a screen whose right edge is 1919, x = 1919 + 1 + 500 = 2420.
    const int x = c.beyond ? area.right() + 1 + c.x : c.x;
    const int y = c.beyond ? area.bottom() + 1 + c.y : c.y;
    CRegistry registry;
    if (c.flags)
        registry.SetInt(CTarvikAppDlg::PlacementSection, "flags", 0);
    if (c.showCmd)
        registry.SetInt(CTarvikAppDlg::PlacementSection, "showCmd", 1);
    if (c.x1)
        registry.SetInt(CTarvikAppDlg::PlacementSection, "x1", x);
    if (c.y1)
        registry.SetInt(CTarvikAppDlg::PlacementSection, "y1", y);

    CTarvikAppDlg& dlg = Open();
    const QRect frame = dlg.frameGeometry();
    if (c.centred) {
        // A difference of up to one pixel is allowed for integer halving of odd sizes.
        EXPECT_LE(std::abs(frame.center().x() - area.center().x()), 1);
        EXPECT_LE(std::abs(frame.center().y() - area.center().y()), 1);
        return;
    }
    // At least an icon's worth of the window stays on the screen.
    const QRect visible = frame.intersected(area);
    EXPECT_GE(visible.width(), 32) << frame.x() << "," << frame.y();
    EXPECT_GE(visible.height(), 32) << frame.x() << "," << frame.y();
    EXPECT_GE(frame.top(), area.top());
    if (area.contains(QRect(QPoint(x, y), QSize(32, 32)))) {
        EXPECT_EQ(frame.topLeft(), QPoint(x, y));
    } else {
        // Stored off every screen: it comes back whole.
        EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y();
    }
}

// The three cases missing flags or showCmd come back centred, whatever position is stored; the
// last three are placed off the screen.
INSTANTIATE_TEST_SUITE_P(
    Table, RestorePlacement,
    ::testing::Values(PlacementCase{"NothingStored", false, false, false, false, 0, 0, false, true},
                      PlacementCase{"OnlyPosition", false, false, true, true, 10, 10, false, true},
                      PlacementCase{"NoShowCommand", true, false, true, true, 10, 10, false, true},
                      PlacementCase{"OnScreen", true, true, true, true, 30, 40, false, false},
                      PlacementCase{"BeyondRightAndBottom", true, true, true, true, 500, 400, true, false},
                      PlacementCase{"FarLeft", true, true, true, true, -100000, 50, false, false},
                      PlacementCase{"AboveTheScreen", true, true, true, true, 20, -100000, false, false}),
    [](const ::testing::TestParamInfo<PlacementCase>& p) { return std::string(p.param.name); });

}  // namespace
