// The recorder's members over the bus: the model's refusal reaches the
// client with its reason.
#include "AutomationRig.h"

#include <gtest/gtest.h>

#include <QDBusMessage>

namespace {

TEST_F(AutomationBusTest, RecordingRefusalsNameTheReason)
{
    // A rate of 1e6 samples/s is far above the ceiling, so the call fails with InvalidArgs and its
    // text quotes 2600 samples/s.
    const QDBusMessage tooFast = rig->Method(QStringLiteral("StartRecording"), {1e6, 1.0, QString()});
    EXPECT_EQ(tooFast.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
    EXPECT_TRUE(tooFast.errorMessage().contains(QStringLiteral("at most 2600 samples/s")))
        << tooFast.errorMessage().toStdString();
    const QDBusMessage negative = rig->Method(QStringLiteral("StartRecording"), {100.0, -1.0, QString()});
    EXPECT_TRUE(negative.errorMessage().contains(QStringLiteral("duration")))
        << negative.errorMessage().toStdString();
    // The ceiling in the error text matches the one read back from the RecordingMaxRate property.
    EXPECT_EQ(rig->Get(QStringLiteral("RecordingMaxRate")).toDouble(), 2600.0);
}

}  // namespace
