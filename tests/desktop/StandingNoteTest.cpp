#include "DesktopFixture.h"

namespace {

// A window whose automation lost its bus says so on the message line, and
// keeps saying so while status messages come and go.
TEST_F(DesktopFixture, AStandingNoteStaysBeforeEveryStatusMessage)
{
    CTarvikAppDlg& dlg = Open();
    Advance(1000);
    const QString routine = dlg.Message();
    ASSERT_FALSE(routine.isEmpty());

    dlg.SetStandingNote(QStringLiteral("Automation stopped: the session bus has gone."));
    EXPECT_EQ(dlg.Message(), QStringLiteral("Automation stopped: the session bus has gone. ") + routine);
    Box().Unplug();  // a status change rewrites the message line
    Advance(1000);
    EXPECT_TRUE(dlg.Message().startsWith(QStringLiteral("Automation stopped: the session bus has gone. ")))
        << dlg.Message().toStdString();
    EXPECT_NE(dlg.Message(), QStringLiteral("Automation stopped: the session bus has gone. ") + routine);

    dlg.SetStandingNote(QString());
    EXPECT_FALSE(dlg.Message().contains(QStringLiteral("Automation"))) << dlg.Message().toStdString();
}

}  // namespace
