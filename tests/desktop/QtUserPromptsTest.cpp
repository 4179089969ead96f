#include "CQtUserPrompts.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Offscreen nobody can press OK: a box would wait for ever (the program
// once hung there at start-up). The text goes to standard error and the log.
TEST(QtUserPrompts, NoBoxWithoutAVisibleDisplay)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    CQtUserPrompts prompts;
    bool boxSeen = false;
    // Closes a box that should not be there, so a fault fails instead of hanging.
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            boxSeen = true;
            modal->close();
        }
    });
    guard.start(10);

    testing::internal::CaptureStderr();
    prompts.ShowMessage(nullptr, QStringLiteral("Can't find the instrument calibration"),
                        IUserPrompts::Icon::Exclamation);
    const QString file = prompts.GetSaveFileName(nullptr, QStringLiteral("/tmp"), QStringLiteral("*.csv"),
                                                 QStringLiteral("csv"));
    const std::string errors = testing::internal::GetCapturedStderr();

    EXPECT_FALSE(boxSeen);
    EXPECT_TRUE(file.isEmpty());
    EXPECT_EQ(errors, "Can't find the instrument calibration\n");
}

}  // namespace
