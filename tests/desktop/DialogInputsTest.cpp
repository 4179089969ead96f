/*
 * Drives the main window and the configuration dialog with simulated typing and clicks on the
 * fixture's simulated box, then checks both the model and the frequency the box is tuned to. Entry
 * fields are found by their resource-style object names. Typing without Enter leaves a value
 * pending, and only Enter on that field or Apply commits it. The configuration dialog is checked
 * through accept(): a refused field keeps the dialog open, applies none of its fields, and leaves
 * a message naming the field.
 */
#include "DesktopFixture.h"

#include "CCfgDialog.h"
#include "CEntryField.h"
#include "DecimalCommaLocale.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>

#include <cmath>

// What the dialogs do with what people type and click: refused text never
// reaches the box, typed text waits for its own Enter or Apply, the lists
// show what the box runs, and a running sweep locks the controls that would
// change it.

namespace {

// The fixture's stored 24 MHz reference divided by 2^32, about 0.0056 Hz. Tests allow this much
// between a typed frequency and the one the model and box end up with.
constexpr double FrequencyQuantum = 24000000.0 / 4294967296.0;

class DialogInputs : public DesktopFixture {
protected:
    // Shows the window and moves the centre to 120 kHz. Each test then starts from a known value
    // that differs from what it will type.
    CTarvikAppDlg& OpenShown()
    {
        CTarvikAppDlg& dlg = Open();
        dlg.show();
        Model().SetCenterFrq(120000.0);
        return dlg;
    }

    // Types without pressing Enter.
    static void TypeOnly(CEntryField* field, const QString& text)
    {
        // Focus and selectAll make the typed text replace the whole field rather than append to
        // it.
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
    }

    CEntryField* Centre() { return Find<CEntryField>("IDC_CENTERFRQ"); }
};

TEST_F(DialogInputs, RefusedTextKeepsTheBoxAndSaysWhy)
{
    OpenShown();
    const double centre = Model().GetCenterFrq();
    const double onBox = Box().TunedFrequency();
    // Letters, infinity, a unit other than hertz, a decimal comma and empty text are each refused.
    // The model, the box and the field's value all stay at the centre read before, and the message
    // starts with the field's label.
    for (const char* typed : {"abc", "inf", "120 kV", "1,5k", ""}) {
        SCOPED_TRACE(typed);
        TypeOnly(Centre(), QString::fromUtf8(typed));
        QTest::keyClick(Centre(), Qt::Key_Return);
        EXPECT_EQ(Model().GetCenterFrq(), centre);
        EXPECT_EQ(Box().TunedFrequency(), onBox);
        EXPECT_TRUE(Centre()->IsRefused());
        EXPECT_EQ(Centre()->GetValue(), centre);
        EXPECT_TRUE(dialog->Message().startsWith(QStringLiteral("Center freq.: ")))
            << dialog->Message().toStdString();
    }
}

TEST_F(DialogInputs, PrefixedTextReachesTheBox)
{
    OpenShown();
    TypeOnly(Centre(), QStringLiteral("150.5 kHz"));
    QTest::keyClick(Centre(), Qt::Key_Return);
    EXPECT_NEAR(Model().GetCenterFrq(), 150500.0, FrequencyQuantum);
    EXPECT_NEAR(Box().TunedFrequency(), 150500.0, FrequencyQuantum);
    EXPECT_FALSE(Centre()->IsRefused());

    // Beyond the box's tuning limit: held there, and said so.
    TypeOnly(Centre(), QStringLiteral("9 MHz"));
    QTest::keyClick(Centre(), Qt::Key_Return);
    EXPECT_LT(Model().GetCenterFrq(), 2.5e6);
    EXPECT_EQ(dialog->Message(), QStringLiteral("Center freq.: held to ") + Centre()->text());
}

// Typed into the centre, not applied; then other controls are used. Only
// the centre's own Enter (or Apply) takes it.
TEST_F(DialogInputs, TypedTextWaitsForItsOwnEnter)
{
    OpenShown();
    const double centre = Model().GetCenterFrq();
    TypeOnly(Centre(), QStringLiteral("150000"));

    // The offset field steps and commits itself.
    CEntryField* offset = Find<CEntryField>("IDC_OFFSETFRQ");
    // Advancing 200 ms on the shared manual clock lets the entry fields' timers fire before the
    // offset is read.
    QTest::keyClick(offset, Qt::Key_Up);
    Advance(200);
    EXPECT_NE(Model().GetOffsetFrq(), 0.0);
    // A smaller lock range pulls the offset in through its field.
    QComboBox* lockRange = Find<QComboBox>("IDC_LOCKRANGE");
    // Qt emits activated only for user choices, not for setCurrentIndex, so the test emits it by
    // hand as a click would.
    lockRange->setCurrentIndex(0);
    emit lockRange->activated(0);
    // A list and a check box.
    QComboBox* gain = Find<QComboBox>("IDC_OUTPUTGAIN");
    gain->setCurrentIndex(2);
    emit gain->activated(2);
    Find<QCheckBox>("IDC_OUTPUTPOL")->click();

    // None of this took the typed centre. The model keeps the old value, and the field still shows
    // the typed text.
    EXPECT_EQ(Model().GetCenterFrq(), centre);
    EXPECT_EQ(Centre()->text(), QStringLiteral("150000"));

    QTest::keyClick(Centre(), Qt::Key_Return);
    EXPECT_NEAR(Model().GetCenterFrq(), 150000.0, 2 * FrequencyQuantum);
}

TEST_F(DialogInputs, EditableListsShowWhatTheBoxRuns)
{
    OpenShown();
    QComboBox* gain = Find<QComboBox>("IDC_OUTPUTGAIN");
    ASSERT_TRUE(gain->isEditable());
    // The running gain's text is found by using the model's gain as the list index.
    const QString running = gain->itemText(Model().GetOutputGain());
    gain->lineEdit()->setFocus();
    gain->lineEdit()->selectAll();
    // An entry the list does not offer is typed and confirmed. The list's text must then go back
    // to the running gain's entry.
    QTest::keyClicks(gain->lineEdit(), QStringLiteral("x1000"));
    QTest::keyClick(gain->lineEdit(), Qt::Key_Return);
    emit gain->lineEdit()->editingFinished();
    EXPECT_EQ(gain->currentText(), running);
}

TEST_F(DialogInputs, RunningSweepLocksTheControlsThatWouldChangeIt)
{
    OpenShown();
    // A 500 Hz range in 10 Hz steps at 10 ms a step is about half a second of manual time, so the
    // 2 s advance below outlasts it.
    Model().SetSearchRange(150000.0, 150500.0, 10.0);
    Model().SetSearchStepTime(10);
    const char* locked[] = {"IDC_CENTERFRQ", "IDC_OFFSETFRQ", "IDC_APPLY",     "IDC_OPMODE",
                            "IDC_LOCKRANGE", "IDC_INPUTGAIN", "IDC_AUTORANGE", "IDC_OUTPUTGAIN",
                            "IDC_BANDWIDTH", "IDC_TIPGUARD",  "IDC_CONFIG"};
    // The start is asserted to return 1. processEvents handles the events queued meanwhile before
    // the controls are checked.
    ASSERT_EQ(Model().StartFreqSweep(), 1);
    QCoreApplication::processEvents();
    for (const char* name : locked) {
        SCOPED_TRACE(name);
        auto* control = Find<QWidget>(name);
        EXPECT_FALSE(control->isEnabled());
        EXPECT_EQ(control->toolTip(), QStringLiteral("Not while a search or sweep runs"));
    }
    // The output polarity box is the one control checked to stay enabled while the sweep runs.
    EXPECT_TRUE(Find<QWidget>("IDC_OUTPUTPOL")->isEnabled());

    Advance(2000);
    ASSERT_FALSE(Model().IsBusy());
    for (const char* name : locked) {
        SCOPED_TRACE(name);
        // After the sweep, each control is enabled again and its tooltip is no longer the lock
        // notice.
        EXPECT_TRUE(Find<QWidget>(name)->isEnabled());
        EXPECT_NE(Find<QWidget>(name)->toolTip(), QStringLiteral("Not while a search or sweep runs"));
    }
}

TEST_F(DialogInputs, DecimalCommaDesktopReadsAndShowsThePoint)
{
    // Opened first: reading the stores under this locale is the stores' matter.
    OpenShown();
    // The process locale is switched to a decimal-comma one and Qt's default to German. Both are
    // put back before any expectation, so a failing check cannot leave them set for later tests.
    ASSERT_TRUE(DecimalCommaLocale::Activate());
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TypeOnly(Centre(), QStringLiteral("150.5k"));
    QTest::keyClick(Centre(), Qt::Key_Return);
    const double centre = Model().GetCenterFrq();
    const QString shown = Centre()->text();
    dialog.reset();
    QLocale::setDefault(previous);
    DecimalCommaLocale::Restore();

    // Despite the comma locale, 150.5k was read with a point. The field shows a point with
    // apostrophe grouping and no comma.
    EXPECT_NEAR(centre, 150500.0, FrequencyQuantum);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("150'50"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QLatin1Char('.')));
    EXPECT_FALSE(shown.contains(QLatin1Char(',')));
}

// --- Configuration dialog ----------------------------------------------

class ConfigInputs : public DesktopFixture {
protected:
    // Every case needs the window open, since the configuration dialog is built on its model.
    void SetUp() override
    {
        DesktopFixture::SetUp();
        Open();
    }
    static void Type(CCfgDialog& cfg, const char* field, const char* text)
    {
        // Unlike TypeOnly, no focus is set here; selectAll alone makes the typed text replace the
        // field's.
        auto* entry = cfg.findChild<CEntryField*>(field);
        entry->selectAll();
        QTest::keyClicks(entry, text);
    }
};

struct CfgCase {
    const char* field;
    const char* typed;
    const char* message;
};

TEST_F(ConfigInputs, RefusedValuesKeepTheDialogOpenAndApplyNothing)
{
    // Each case pairs a refused entry with its message. 49 and 0 both fall below the 50 ms floor
    // the message names.
    const CfgCase cases[] = {
        {"IDC_PHASECAL", "0", "Phase calibration: must be greater than 0"},
        {"IDC_AMPLCAL", "-3", "Amplitude calibration: must be greater than 0"},
        {"IDC_PHASECAL", "nan", "Phase calibration: \"nan\" is not a number"},
        {"IDC_CHECKRATE", "49", "Status update rate: below the shortest status check period of 50 ms"},
        {"IDC_CHECKRATE", "0", "Status update rate: below the shortest status check period of 50 ms"},
    };
    for (const CfgCase& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        // Calibration and check rate are read before each dialog, so each case checks that its own
        // accept changed nothing.
        const CalibrationData calibration = Model().GetCalibration();
        const std::int32_t rate = Model().GetCheckRate();
        CCfgDialog cfg(Model());
        Type(cfg, "IDC_REFFRQ", "24'100'000");  // a good change beside it waits too
        Type(cfg, c.field, c.typed);
        // accept() runs the dialog's checks without a modal loop. A refusal leaves result() at
        // something other than Accepted.
        cfg.accept();
        EXPECT_NE(cfg.result(), QDialog::Accepted);
        EXPECT_EQ(cfg.Message().toStdString(), c.message);
        EXPECT_TRUE(cfg.findChild<CEntryField*>(c.field)->IsRefused());
        EXPECT_EQ(Model().GetCalibration(), calibration);
        EXPECT_EQ(Model().GetCheckRate(), rate);
    }
}

TEST_F(ConfigInputs, CheckRateFloorAndPrefixesAreTaken)
{
    CCfgDialog cfg(Model());
    // 0.05 s lands exactly on the 50 ms floor and 4200 mV becomes 4.2. The prefixes scale each
    // value to the field's own unit: milliseconds for the rate, volts for phase calibration.
    Type(cfg, "IDC_CHECKRATE", "0.05 s");
    Type(cfg, "IDC_PHASECAL", "4200 mV");
    cfg.accept();
    EXPECT_EQ(cfg.result(), QDialog::Accepted);
    EXPECT_EQ(Model().GetCheckRate(), 50);
    EXPECT_DOUBLE_EQ(Model().GetPhaseCalibration(), 4.2);
}

}  // namespace
