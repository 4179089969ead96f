/*
 * Checks main-window behaviour beyond the model: Escape must not close it, every control needs a
 * tooltip, combo entries must fit, and a running sweep must be shown through the progress bar and
 * message line.
 */
#include "DesktopFixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QtTest/QTest>

namespace {

class MainWindowPolish : public DesktopFixture {};

TEST_F(MainWindowPolish, EscapeDoesNotCloseTheMainWindow)
{
    CTarvikAppDlg& dlg = Open();
    dlg.show();
    QTest::keyClick(&dlg, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dlg.isVisible());
    // A result of 0 shows that Escape did not even reject the dialog.
    EXPECT_EQ(dlg.result(), 0);
    // The close box still ends it.
    EXPECT_TRUE(dlg.close());
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(MainWindowPolish, EveryControlHasATooltipAndItsTextFits)
{
    CTarvikAppDlg& dlg = Open();
    dlg.show();
    QCoreApplication::processEvents();
    std::vector<QWidget*> controls;
    for (QWidget* w : dlg.findChildren<QWidget*>()) {
        // The line edit inside an editable combo is skipped, since the combo carries the tooltip;
        // Qt's internal qt_ widgets are skipped too.
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                             (qobject_cast<QLineEdit*>(w) && !qobject_cast<QComboBox*>(w->parentWidget())) ||
                             qobject_cast<QPlainTextEdit*>(w);
        if (control && !w->objectName().startsWith("qt_"))
            controls.push_back(w);
    }
    ASSERT_GT(controls.size(), 15u);
    for (QWidget* w : controls) {
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_FALSE(w->toolTip().isEmpty());
    }
    // No list entry is cut off: "< 310mV" among the input ranges.
    for (QComboBox* combo : dlg.findChildren<QComboBox*>()) {
        SCOPED_TRACE(combo->objectName().toStdString());
        // A size hint no wider than the combo means its longest entry shows in full.
        EXPECT_LE(combo->sizeHint().width(), combo->width());
    }
}

TEST_F(MainWindowPolish, MessageLineFollowsARunningSweep)
{
    CTarvikAppDlg& dlg = Open();
    dlg.show();
    Model().SetOpMode(CTarvik::ModeConstantAmplitude);
    // A 1000 Hz span in 10 Hz steps gives 101 samples (both ends included). At 20 ms each, that is
    // 2.02 s, shown as "2 s left".
    Model().SetSearchEndFrq(Model().GetSearchStartFrq() + 1000.0);
    Model().SetSearchStepFrq(10.0);
    Model().SetSearchStepTime(20);
    QProgressBar* bar = Find<QProgressBar>("IDC_BUSYPROGRESS");
    EXPECT_TRUE(bar->isHidden());
    ASSERT_EQ(Model().StartFreqSweep(), 1);
    Advance(0);
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->maximum(), 101);
    EXPECT_TRUE(dlg.Message().startsWith("Sweep: sample 0 of 101, 2 s left")) << dlg.Message().toStdString();
    Model().AbortFreqSweep();
    // The abort is given up to 500 simulated ms to clear busy before the bar must be hidden.
    for (int i = 0; i < 10 && Model().IsBusy(); ++i)
        Advance(50);
    Advance(0);
    EXPECT_TRUE(bar->isHidden());
}

}  // namespace
