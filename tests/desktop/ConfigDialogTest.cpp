/*
 * Drives the configuration dialog, the mode-change reminder and the about box against the
 * simulated box and model from DesktopFixture. Tests either build a CCfgDialog on the fixture's
 * model and call accept or reject directly, or queue a handler with OnNextModal and click the main
 * window's IDC_CONFIG button, so that the dialog runs modally on the window's manual-clock timers.
 * Fields are found by object name and filled with simulated key clicks. ChangeRecorder subscribes
 * to the model for the length of a test to show which change events, if any, an OK sent.
 */
#include "DesktopFixture.h"

#include "CAboutDlg.h"
#include "CCfgDialog.h"
#include "CEntryField.h"
#include "CModeChangeReminder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <vector>

namespace {

// Change codes the model sent, recorded while a dialog works on it.
class ChangeRecorder : public CLinkHdl {
public:
    // Subscribes in the constructor and unsubscribes in the destructor with an equal link, so the
    // recorder must not outlive the model it was given.
    explicit ChangeRecorder(CTarvik& model) : m_model(model)
    {
        m_model.Subscribe(CLink::To<&ChangeRecorder::OnEvent>(this));
    }
    ~ChangeRecorder() { m_model.Unsubscribe(CLink::To<&ChangeRecorder::OnEvent>(this)); }
    std::vector<std::int32_t> codes;

private:
    int OnEvent(const EventRecord& event)
    {
        // Only EventChange events are kept, and their data is read as one int32 change code.
        if (event.id == CTarvik::EventChange)
            codes.push_back(*static_cast<const std::int32_t*>(event.data));
        return 0;
    }
    CTarvik& m_model;
};

class ConfigDialog : public DesktopFixture {
protected:
    void SetUp() override
    {
        DesktopFixture::SetUp();
        // Two ports to choose from. The tests below expect the model to start on port "1", shown
        // at combo index 0.
        simConfig.ports = {1, 2};
        Open();
    }

    void Type(CCfgDialog& cfg, const char* field, const char* text)
    {
        auto* entry = cfg.findChild<CEntryField*>(field);
        // selectAll first, so the typed keys replace the field's current text instead of being
        // added to it.
        entry->selectAll();
        QTest::keyClicks(entry, text);
    }
};

TEST_F(ConfigDialog, OkWithoutChangesLeavesTheModelAlone)
{
    const CalibrationData calibration = Model().GetCalibration();
    const std::int32_t rate = Model().GetCheckRate();
    ChangeRecorder recorder(Model());

    CCfgDialog cfg(Model());
    // accept is called directly, so OK's handling runs without the dialog being shown.
    cfg.accept();
    EXPECT_EQ(cfg.result(), QDialog::Accepted);
    EXPECT_EQ(Model().GetCalibration(), calibration);
    EXPECT_EQ(Model().GetCheckRate(), rate);
    EXPECT_EQ(Model().GetComPort(), "1");
    // A reopened port would have re-applied every setting.
    EXPECT_TRUE(recorder.codes.empty());
    // With the low-frequency box left as the default model sets it, the dialog hands back type 1.
    EXPECT_EQ(cfg.GetHardwareType(), 1);
}

TEST_F(ConfigDialog, OkStoresWhatWasTyped)
{
    CCfgDialog cfg(Model());
    Type(cfg, "IDC_CHECKRATE", "249.6");
    Type(cfg, "IDC_REFFRQ", "30'000'000");
    Type(cfg, "IDC_PHASECAL", "4.2");
    cfg.findChild<QCheckBox*>("IDC_SHOWSEARCH")->setChecked(false);
    cfg.findChild<QCheckBox*>("IDC_DISPLAYREMINDER")->setChecked(false);
    cfg.accept();

    // 249.6 comes back rounded to 250, not cut to 249.
    EXPECT_EQ(Model().GetCheckRate(), 250);
    EXPECT_EQ(Model().GetRefFrq(), 25000000.0);  // held to the field's bound
    EXPECT_DOUBLE_EQ(Model().GetPhaseCalibration(), 4.2);
    // Fields that were not typed keep their value; the amplitude calibration is expected at 7.07.
    EXPECT_DOUBLE_EQ(Model().GetAmplitudeCalibration(), 7.07);
    EXPECT_EQ(Model().GetShowSearch(), 0);
    EXPECT_EQ(Model().GetDisplayReminder(), 0);
}

// Named configurations are saved, listed, loaded and deleted from the
// window, each saying what it did or why not.
TEST_F(ConfigDialog, NamedConfigurationsAreSavedLoadedAndDeleted)
{
    // Built with the fixture's store, which the save, load and delete buttons work on.
    CCfgDialog cfg(Model(), nullptr, nullptr, store);
    auto* name = cfg.findChild<QComboBox*>("IDC_CONFIGNAME");
    const auto click = [&cfg](const char* button) { cfg.findChild<QPushButton*>(button)->click(); };
    // Reads the combo's items afresh on each call, so it shows the list as it stands after each
    // save or delete.
    const auto listed = [name] {
        QStringList names;
        for (int i = 0; i < name->count(); ++i)
            names << name->itemText(i);
        return names;
    };

    // 1 shows that 123000 was taken. The value the model actually holds, not 123000, is what the
    // later load must restore.
    ASSERT_EQ(Model().SetCenterFrq(123000.0), 1);
    const double saved = Model().GetCenterFrq();
    name->setCurrentText(QStringLiteral("Bench"));
    click("IDC_CONFIGSAVE");
    EXPECT_EQ(cfg.Message(), QStringLiteral("Configuration \"Bench\" saved."));
    EXPECT_TRUE(listed().contains(QStringLiteral("Bench")));

    Model().SetCenterFrq(140000.0);
    click("IDC_CONFIGLOAD");
    EXPECT_EQ(cfg.Message(), QStringLiteral("Configuration \"Bench\" loaded."));
    EXPECT_EQ(Model().GetCenterFrq(), saved);

    click("IDC_CONFIGDELETE");
    EXPECT_EQ(cfg.Message(), QStringLiteral("Configuration \"Bench\" deleted."));
    EXPECT_FALSE(listed().contains(QStringLiteral("Bench")));
    // Loading or deleting a name that has already been deleted both report that it was never
    // saved.
    click("IDC_CONFIGLOAD");
    EXPECT_TRUE(cfg.Message().contains(QStringLiteral("was never saved"))) << cfg.Message().toStdString();
    click("IDC_CONFIGDELETE");
    EXPECT_TRUE(cfg.Message().contains(QStringLiteral("was never saved"))) << cfg.Message().toStdString();

    // The program's own last configuration stays.
    name->setCurrentText(QString::fromLatin1(CTarvik::LastConfigName));
    // Saving under the reserved name first makes sure it is listed before the delete is tried.
    click("IDC_CONFIGSAVE");
    click("IDC_CONFIGDELETE");
    EXPECT_TRUE(cfg.Message().contains(QStringLiteral("not deleted"))) << cfg.Message().toStdString();
    EXPECT_TRUE(listed().contains(QString::fromLatin1(CTarvik::LastConfigName)));

    // Without a store the group is greyed.
    CCfgDialog bare(Model());
    EXPECT_FALSE(bare.findChild<QPushButton*>("IDC_CONFIGSAVE")->isEnabled());
}

TEST_F(ConfigDialog, ChoosingAnotherPortReopensTheLinkThere)
{
    CCfgDialog cfg(Model());
    auto* port = cfg.findChild<QComboBox*>("IDC_COMPORT");
    // Index 0 is the port the model has open, "1".
    ASSERT_EQ(port->currentIndex(), 0);
    port->setCurrentIndex(1);
    cfg.accept();
    EXPECT_EQ(Model().GetComPort(), "2");
    EXPECT_TRUE(Model().IsPortOpen());
}

TEST_F(ConfigDialog, CancelChangesNothing)
{
    CCfgDialog cfg(Model());
    Type(cfg, "IDC_CHECKRATE", "1000");
    cfg.findChild<QComboBox*>("IDC_COMPORT")->setCurrentIndex(2);
    // reject drops both the typed rate and the chosen port; the model keeps its rate of 300 and
    // port "1".
    cfg.reject();
    EXPECT_EQ(Model().GetCheckRate(), 300);
    EXPECT_EQ(Model().GetComPort(), "1");
}

TEST_F(ConfigDialog, LowFrequencyModeIsHandedBackAndRetitlesTheWindow)
{
    // Type 2 opens the dialog with IDC_LOWFREQ ticked; unticking it hands back type 1.
    Model().SetHardwareType(2);
    {
        // Scoped so this dialog is gone before the next one is opened through the main window.
        CCfgDialog cfg(Model());
        auto* low = cfg.findChild<QCheckBox*>("IDC_LOWFREQ");
        EXPECT_TRUE(low->isChecked());
        low->setChecked(false);
        cfg.accept();
        EXPECT_EQ(cfg.GetHardwareType(), 1);
    }

    // Through the main dialog: OK sets the type on the model and the title.
    OnNextModal<CCfgDialog>([](CCfgDialog& cfg) {
        cfg.findChild<QCheckBox*>("IDC_LOWFREQ")->setChecked(true);
        cfg.accept();
    });
    // The click opens the dialog modally; the handler queued above runs inside it and closes it
    // with accept.
    Find<QPushButton>("IDC_CONFIG")->click();
    EXPECT_EQ(Model().GetHardwareType(), 2);
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Zelvorix Tarvik plus for low frequency");
    auto* bandwidth = Find<QComboBox>("IDC_BANDWIDTH");
    // In low-frequency mode the bandwidth list holds three entries, from 200Hz at the top down to
    // 50Hz.
    ASSERT_EQ(bandwidth->count(), 3);
    EXPECT_EQ(bandwidth->itemText(0).toStdString(), "200Hz");
    EXPECT_EQ(bandwidth->itemText(2).toStdString(), "50Hz");
}

// Opened from the main window, its fields run on the window's timers: the
// check rate's up button held for 450 ms steps three times by 100 ms, and
// the commit timer marks the field changed.
TEST_F(ConfigDialog, FieldsOpenedFromTheWindowRunOnItsTimers)
{
    const std::int32_t rate = Model().GetCheckRate();
    OnNextModal<CCfgDialog>([this](CCfgDialog& cfg) {
        CSpinControl* spin = cfg.findChild<CEntryField*>("IDC_CHECKRATE")->SpinControl();
        ASSERT_NE(spin, nullptr);
        // y = 2 puts the press on the control's upper edge, where the up button is.
        QTest::mousePress(spin, Qt::LeftButton, {}, QPoint(spin->width() / 2, 2));
        // Time passes only through the fixture's clock, so the hold lasts exactly 450 ms of timer
        // time.
        clock.Advance(450);
        QTest::mouseRelease(spin, Qt::LeftButton, {}, QPoint(spin->width() / 2, 2));
        clock.Advance(700);  // the field's commit delay: stepped counts as changed
        cfg.accept();
    });
    Find<QPushButton>("IDC_CONFIG")->click();
    // The rate goes up by 300.
    EXPECT_EQ(Model().GetCheckRate(), rate + 300);
}

// OK right after a step, before the field's commit delay has run out, still
// takes the value the field shows.
TEST_F(ConfigDialog, OkRightAfterAStepTakesTheSteppedValue)
{
    const std::int32_t rate = Model().GetCheckRate();
    CCfgDialog cfg(Model());
    auto* field = cfg.findChild<CEntryField*>("IDC_CHECKRATE");
    // StepUp changes the shown value at once. No clock is advanced here, so the commit delay never
    // runs out before accept.
    field->StepUp();
    const double shown = field->GetValue();
    ASSERT_NE(shown, static_cast<double>(rate));
    cfg.accept();
    EXPECT_EQ(cfg.result(), QDialog::Accepted);
    // IntOf turns the shown double into the integer the model stores.
    EXPECT_EQ(Model().GetCheckRate(), CEntryField::IntOf(shown));
}

TEST_F(ConfigDialog, PortTextOutsideTheListSelectsNothing)
{
    // Port "0" is not among the simulated ports 1 and 2, so the combo shows no selection (-1)
    // rather than a port the model is not on.
    Model().OpenPort("0");
    CCfgDialog cfg(Model());
    EXPECT_EQ(cfg.findChild<QComboBox*>("IDC_COMPORT")->currentIndex(), -1);
}

// ---- Mode-change reminder --------------------------------------------------

class Reminder : public DesktopFixture {
protected:
    void SetUp() override
    {
        DesktopFixture::SetUp();
        Open();
        // The reminder is switched on, so each test starts from the shown state.
        Model().SetDisplayReminder(1);
    }
};

TEST_F(Reminder, SwitchSettingForEachMode)
{
    // Modes 2 and 3 share one switch setting.
    const char* expected[] = {"Self Osc.", "Const. Ampl.", "Const. Excit.", "Const. Excit."};
    for (unsigned mode = 0; mode < 4; ++mode) {
        Model().SetOpMode(mode);
        CModeChangeReminder reminder(Model());
        EXPECT_EQ(reminder.SwitchSettingText().toStdString(), expected[mode]) << mode;
    }
}

TEST_F(Reminder, OkTurnsItOffOnlyWhenAsked)
{
    struct Case {
        bool dontShow;
        bool ok;
        std::int32_t after;
    };
    // Ticked with OK turns the reminder off. Unticked with OK keeps it on. Ticked but closed with
    // Escape also keeps it on, since only OK honours the box.
    for (const Case c : {Case{true, true, 0}, Case{false, true, 1}, Case{true, false, 1}}) {
        Model().SetDisplayReminder(1);
        CModeChangeReminder reminder(Model());
        reminder.findChild<QCheckBox*>("IDC_DONTSHOW")->setChecked(c.dontShow);
        if (c.ok) {
            reminder.accept();
        } else {
            // Shown so that the key press reaches the dialog; Escape rejects a QDialog.
            reminder.show();
            QTest::keyClick(&reminder, Qt::Key_Escape);
        }
        EXPECT_EQ(Model().GetDisplayReminder(), c.after) << c.dontShow << c.ok;
    }
}

TEST(AboutBox, VersionLineFilledFromItsTemplate)
{
    // The version string fills the about box's template line.
    CAboutDlg about(QStringLiteral("1.0.0.1"));
    EXPECT_EQ(about.VersionText().toStdString(), "Version 1.0.0.1");
    EXPECT_EQ(about.windowTitle().toStdString(), "About Tarvik plus");
}

}  // namespace
