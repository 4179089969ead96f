// Clients as they meet the service: listening to its signals, two at once
// (one sweeping, one reading), and one that vanishes in the middle of its
// sweep.
#include "AutomationRig.h"

#include <QDBusMetaType>
#include <QObject>
#include <QTest>

#include <vector>

namespace {

// Keeps every signal a client connection receives from the service.
class SignalRecorder : public QObject {
    Q_OBJECT
public:
    // Subscribes on the given connection to three signals from `service` at the rig's path:
    // PropertiesChanged on the standard Properties interface, and Progress and Finished on the
    // automation interface. All three go to OnSignal. `ok` is true only if all three subscriptions
    // succeed, and `&&` skips the later ones once one fails. Each test asserts `ok` first, so a
    // signal that was never received is not mistaken for a service fault.
    SignalRecorder(QDBusConnection bus, const QString& service) : m_bus(std::move(bus))
    {
        const QString path = QLatin1String(AutomationRig::Path);
        const QString iface = QLatin1String(AutomationRig::Interface);
        ok = m_bus.connect(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                           QStringLiteral("PropertiesChanged"), this, SLOT(OnSignal(QDBusMessage))) &&
             m_bus.connect(service, path, iface, QStringLiteral("Progress"), this,
                           SLOT(OnSignal(QDBusMessage))) &&
             m_bus.connect(service, path, iface, QStringLiteral("Finished"), this,
                           SLOT(OnSignal(QDBusMessage)));
    }

    // Returns copies of the received messages whose member matches, in arrival order. The result
    // is empty when none arrived, which is why callers check empty() before calling front().
    std::vector<QDBusMessage> Named(const char* member) const
    {
        std::vector<QDBusMessage> found;
        for (const QDBusMessage& m : received)
            if (m.member() == QLatin1String(member))
                found.push_back(m);
        return found;
    }
    // The last value of a property announced by PropertiesChanged.
    QVariant Announced(const char* property) const
    {
        QVariant value;
        // Scans every PropertiesChanged message, and later messages overwrite earlier ones, so the
        // result is the most recent value. If the property was never announced, the QVariant stays
        // invalid, and the waits below poll for that.
        for (const QDBusMessage& m : Named("PropertiesChanged")) {
            // PropertiesChanged carries the interface, a map of changed values and a list of
            // invalidated names. Argument 1 is that map.
            const QVariantMap changed = qdbus_cast<QVariantMap>(m.arguments().value(1));
            if (changed.contains(QLatin1String(property)))
                value = changed.value(QLatin1String(property));
        }
        return value;
    }

    // Set once by the constructor.
    bool ok = false;
    // Filled by OnSignal in delivery order. Nothing ever clears it.
    std::vector<QDBusMessage> received;

public slots:
    // Slots run on the event loop, so messages arrive only while a test spins it, for example
    // inside QTest::qWaitFor.
    void OnSignal(const QDBusMessage& message) { received.push_back(message); }

private:
    QDBusConnection m_bus;
};

// Makes the expected value a qint16, the same type the service uses for its short properties.
QVariant Short(int value)
{
    return QVariant::fromValue(static_cast<qint16>(value));
}

TEST_F(AutomationBusTest, AListeningClientSeesChangesProgressAndTheEnd)
{
    // Subscribes before the first change, so no announcement can be missed.
    SignalRecorder listener(rig->clientBus, rig->serviceBus.baseService());
    ASSERT_TRUE(listener.ok);
    rig->Set(QStringLiteral("PLLCenterFrq"), 130000.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return listener.Announced("PLLCenterFrq").isValid(); }, 5000));
    const QDBusMessage changed = listener.Named("PropertiesChanged").front();
    // The signature is the standard (interface, changes, invalidated) form of PropertiesChanged.
    EXPECT_EQ(changed.signature(), QStringLiteral("sa{sv}as"));
    EXPECT_EQ(changed.arguments().front().toString(), QLatin1String(AutomationRig::Interface));
    EXPECT_NEAR(listener.Announced("PLLCenterFrq").toDouble(), 130000.0, 0.01);
    // A display option has no model event; its write over the bus is told.
    rig->Set(QStringLiteral("ShowSearch"), false);
    // Gathered behind the first announcement: it goes out when the interval is up.
    rig->clock.Advance(CAutoChangeSignals::MinIntervalMs);
    EXPECT_TRUE(QTest::qWaitFor([&] { return listener.Announced("ShowSearch") == QVariant(false); }, 5000));

    // 150000 to 160000 in steps of 1000 gives 11 points, which is the value argument 2 of Progress
    // must carry.
    rig->Method(QStringLiteral("SetSearchRange"), {150000.0, 160000.0, 1000.0});
    rig->Set(QStringLiteral("SearchStepTime"), 0.02);
    ASSERT_EQ(rig->Method(QStringLiteral("FreqSweepStart")).arguments().value(0), QVariant(true));
    ASSERT_TRUE(rig->RunUntil([&] { return !rig->Model()->IsBusy(); }, 5000));
    // Finished may arrive after the model has gone idle, so it is awaited separately.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !listener.Named("Finished").empty(); }, 5000));

    const std::vector<QDBusMessage> progress = listener.Named("Progress");
    ASSERT_FALSE(progress.empty());
    // Progress carries a string tag, two uints and a double. Only the tag and argument 2 are
    // checked.
    EXPECT_EQ(progress.front().signature(), QStringLiteral("suud"));
    EXPECT_EQ(progress.front().arguments().value(0).toString(), QStringLiteral("sweep"));
    EXPECT_EQ(progress.front().arguments().value(2).toUInt(), 11u);
    const QDBusMessage finished = listener.Named("Finished").front();
    EXPECT_EQ(finished.signature(), QStringLiteral("sis"));
    // Finished carries the tag, the code 0 and a text.
    EXPECT_EQ(finished.arguments(), (QVariantList{QStringLiteral("sweep"), 0, QStringLiteral("completed")}));
}

TEST_F(AutomationBusTest, AClosedPortIsAnnounced)
{
    SignalRecorder listener(rig->clientBus, rig->serviceBus.baseService());
    ASSERT_TRUE(listener.ok);
    ASSERT_EQ(rig->Get(QStringLiteral("IsConnected")), QVariant(true));
    // Past any announcement still gathered from the start.
    rig->clock.Advance(CAutoChangeSignals::MinIntervalMs);
    // The port is closed on the model itself and not over the bus. So the announcement must come
    // from a model event.
    rig->Model()->ClosePort();
    EXPECT_TRUE(QTest::qWaitFor([&] { return listener.Announced("IsConnected") == QVariant(false); }, 5000));
    // The same event announces InstrConnected as the short 0, next to the bool IsConnected.
    EXPECT_EQ(listener.Announced("InstrConnected"), Short(0));
}

TEST_F(AutomationBusTest, OneClientSweepsWhileAnotherReads)
{
    QDBusConnection reader = AutomationRig::Connect("reader");
    SignalRecorder readerSignals(reader, rig->serviceBus.baseService());
    ASSERT_TRUE(readerSignals.ok);
    // A step of 500 over 150000 to 160000 gives 21 points, the count checked after the loop.
    rig->Method(QStringLiteral("SetSearchRange"), {150000.0, 160000.0, 500.0});
    rig->Set(QStringLiteral("SearchStepTime"), 0.02);
    ASSERT_EQ(rig->Method(QStringLiteral("FreqSweepStart")).arguments().value(0), QVariant(true));

    // The reader follows the sweep as it grows; every read is whole.
    uint seen = 0;
    // Each pass reads through the reader's connection, then advances the rig clock by 40 ms. That
    // is twice the 0.02 s step time, so the loop moves the sweep forward without waiting in real
    // time.
    while (rig->Model()->IsBusy()) {
        const QDBusMessage read =
            rig->Call(QLatin1String(AutomationRig::Interface), QStringLiteral("GetFreqSweep"), {}, &reader);
        ASSERT_EQ(read.type(), QDBusMessage::ReplyMessage);
        // Argument 5 is the sample count and argument 1 the list of values. They must agree, and
        // the count must never shrink, so no read sees an append half done.
        const uint count = read.arguments().value(5).toUInt();
        EXPECT_GE(count, seen);
        EXPECT_EQ(qdbus_cast<QList<double>>(read.arguments().value(1)).size(), static_cast<qsizetype>(count));
        seen = count;
        // Its writes wait for the sweep; its reads do not.
        const QDBusMessage set =
            rig->Call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                      {QLatin1String(AutomationRig::Interface), QStringLiteral("PLLCenterFrq"),
                       QVariant::fromValue(QDBusVariant(140000.0))},
                      &reader);
        // A property write from a second client during the sweep is refused with the busy error,
        // while the read above is served.
        EXPECT_EQ(set.errorName(), QLatin1String(CAutomationBusObject::BusyError));
        rig->clock.Advance(40);
    }
    EXPECT_GT(seen, 0u);
    EXPECT_EQ(rig->Model()->GetSweepCount(), 21u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !readerSignals.Named("Finished").empty(); }, 5000));
    EXPECT_EQ(readerSignals.Named("Finished").front().arguments().value(1), QVariant(0));
    // Closes the named connection opened by Connect.
    QDBusConnection::disconnectFromBus(reader.name());
}

TEST_F(AutomationBusTest, AClientThatVanishesMidSweepLeavesTheServiceWhole)
{
    SignalRecorder watcher(rig->clientBus, rig->serviceBus.baseService());
    ASSERT_TRUE(watcher.ok);
    const std::uint8_t mode = rig->Model()->GetOpMode();
    {
        // The scope ends the QDBusConnection object right after its connection is closed.
        QDBusConnection gone = AutomationRig::Connect("gone");
        auto call = [&](const char* member, const QVariantList& args = {}) {
            return rig->Call(QLatin1String(AutomationRig::Interface), QLatin1String(member), args, &gone);
        };
        // Attach takes the hold that rig->appLock counts. Later the test waits for that count to
        // return to 0.
        ASSERT_EQ(call("Attach").type(), QDBusMessage::ReplyMessage);
        // 150000 to 160000 in steps of 1000 gives 11 points, checked once the sweep ends.
        call("SetSearchRange", {150000.0, 160000.0, 1000.0});
        ASSERT_EQ(call("FreqSweepStart").arguments().value(0), QVariant(true));
        // The clock is advanced so the sweep is under way when the client disappears.
        rig->clock.Advance(60);
        QDBusConnection::disconnectFromBus(gone.name());
    }
    // Its hold goes with it; the sweep runs to its end and is announced.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig->appLock.Count() == 0; }, 5000));
    ASSERT_TRUE(rig->RunUntil([&] { return !rig->Model()->IsBusy(); }, 5000));
    EXPECT_EQ(rig->Model()->GetSweepCount(), 11u);
    // The operating mode read before the sweep must be back once the sweep ends.
    EXPECT_EQ(rig->Model()->GetOpMode(), mode) << "the sweep gave back what it borrowed";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.Named("Finished").empty(); }, 5000));

    // The next client is served as usual.
    EXPECT_EQ(rig->Set(QStringLiteral("OperatingMode"), Short(1)).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(rig->Method(QStringLiteral("FreqSweepStart")).arguments().value(0), QVariant(true));
    rig->Method(QStringLiteral("FreqSweepAbort"));
}

}  // namespace

#include "ClientsTest.moc"
