/*
 * Tests the automation server's life cycle on the AutomationRig fixture. It covers what every
 * member answers once the main dialog is gone, how Attach and Release holds from several bus
 * clients drive the application lock and the dialog's proxy, how a hold blocks closing the window,
 * and how a server behaves with no bus or when another instance owns the name. Members are reached
 * through rig->Invoke by DISPID and flag, or through Method and Get by name. appLock's count and
 * lock state show the holds.
 */
#include "AutomationRig.h"

#include "CAutoClientHolds.h"
#include "CAutoDispatchTable.h"
#include "CAutomationBusObject.h"
#include "CDBusAutomationServer.h"
#include "CTarvikAppAutoProxy.h"

#include <QDBusConnectionInterface>
#include <QTest>

#include <array>

namespace {

using Table = CAutoDispatchTable;

// Wraps the value as qint16, so its meta type matches members of type Short. A plain int would
// fail the meta type check.
QVariant Short(int value)
{
    return QVariant::fromValue(static_cast<qint16>(value));
}

// What every member gives once the main dialog has gone, by DISPID.
std::array<QVariant, Table::HistoricalMemberCount + 1> NoModelValues()
{
    // Index 0 is a blank QVariant, so each DISPID from 1 to HistoricalMemberCount is its own
    // index. The trailing comments mark the DISPID ranges.
    const QVariant f = false;
    const QVariant t = true;
    const QVariant zero = 0.0;
    return {QVariant(), zero,
            zero,       Short(0),
            t,          Short(0),
            Short(0),   Short(0),
            Short(0),   t,
            t,  // 1-10
            zero,       zero,
            zero,       zero,
            zero,       zero,
            f,          f,
            Short(0),   zero,  // 11-20
            Short(0),   zero,
            zero,       t,
            f,          f,
            Short(0),   zero,
            zero,       Short(0),  // 21-30
            f,          t,
            t,          zero,
            zero,       zero,  // 31-36
            f,          Table::Empty(),
            f,          t,
            f,          Table::Empty(),
            f,          zero};  // 37-44
}

// An argument of the right type for each parameter.
QVariantList ArgumentsFor(const Table::Member& member)
{
    QVariantList args;
    // String parameters get a configuration name, and every other parameter gets Short(0).
    for (const Table::Param& p : member.params)
        args.push_back(p.type == Table::Type::String ? QVariant(QStringLiteral("Tarvik-LastConfig"))
                                                     : Short(0));
    return args;
}

void ExpectNoModelValues(const AutomationRig& rig, const char* when)
{
    const auto expected = NoModelValues();
    for (const Table::Member& m : Table::Members()) {
        // Properties are read with a get and methods are called, each with arguments of the right
        // type.
        const int flags = m.kind == Table::Kind::Property ? Table::FlagPropertyGet : Table::FlagMethod;
        const QDBusMessage reply = rig.Invoke(m.dispid, flags, ArgumentsFor(m));
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << when << ": " << m.name;
        const QVariant value = AutomationRig::Value(reply);
        // Members up to the historical count take their value from the array. Later ones take it
        // from the table.
        const QVariant expect =
            m.dispid <= Table::HistoricalMemberCount ? expected[m.dispid] : Table::NoModelValue(m);
        // Tuple and dict results need only a reply. All others must match in both meta type and
        // value, so a double 0.0 does not pass for Short(0).
        if (m.type != Table::Type::Tuple && m.type != Table::Type::Dict) {
            EXPECT_EQ(value.metaType(), expect.metaType()) << when << ": " << m.name;
            EXPECT_EQ(value, expect) << when << ": " << m.name;
        }
        // Each writable property gets a value of its type: true for Bool, Short(1) for Short,
        // otherwise 1.0. It must still reply.
        if (m.kind == Table::Kind::Property && m.access != Table::Access::ReadOnly) {
            // Writes are taken and do nothing.
            const QVariant write = m.type == Table::Type::Bool    ? QVariant(true)
                                   : m.type == Table::Type::Short ? Short(1)
                                                                  : QVariant(1.0);
            EXPECT_EQ(rig.Invoke(m.dispid, Table::FlagPropertyPut, {write}).type(),
                      QDBusMessage::ReplyMessage)
                << when << ": " << m.name;
        }
    }
    // The edge cases named for this state.
    EXPECT_EQ(rig.Get(QStringLiteral("PLLCenterFrq")), QVariant(0.0)) << when;
    EXPECT_EQ(rig.Get(QStringLiteral("InputAutoGain")), QVariant(true)) << when;
    EXPECT_EQ(rig.Get(QStringLiteral("IsLocked")), QVariant(false)) << when;
}

TEST_F(AutomationBusTest, NoModelValuesOnceTheDialogHasGone)
{
    // The dialog goes before any Attach, so no proxy was ever handed to it.
    rig->dialog.reset();
    ExpectNoModelValues(*rig, "no client held the application");
}

TEST_F(AutomationBusTest, NoModelValuesWhenTheDialogGoesWhileHeld)
{
    ASSERT_EQ(rig->Method(QStringLiteral("Attach")).type(), QDBusMessage::ReplyMessage);
    // After Attach the dialog and the server share one proxy. Resetting the dialog must clear the
    // proxy's dialog pointer.
    ASSERT_EQ(rig->dialog->GetAutoProxy(), rig->server.Proxy());
    rig->dialog.reset();
    EXPECT_EQ(rig->server.Proxy()->GetDialog(), nullptr);
    ExpectNoModelValues(*rig, "a client held the application");
}

TEST_F(AutomationBusTest, HeldApplicationCannotExit)
{
    rig->dialog->show();
    ASSERT_EQ(rig->Method(QStringLiteral("Attach")).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(rig->appLock.IsLocked());
    EXPECT_NE(rig->dialog->GetAutoProxy(), nullptr);

    // The close box and Escape both refuse, once each.
    rig->dialog->close();
    // close and reject each show one prompt, recorded in rig->prompts, and the window stays
    // visible.
    rig->dialog->reject();
    EXPECT_TRUE(rig->dialog->isVisible());
    EXPECT_EQ(rig->prompts.messages,
              QStringList({QStringLiteral("Cannot exit"), QStringLiteral("Cannot exit")}));

    // After Release the lock and the proxy are gone, and close succeeds without another prompt, so
    // the count stays at 2.
    ASSERT_EQ(rig->Method(QStringLiteral("Release")).type(), QDBusMessage::ReplyMessage);
    EXPECT_FALSE(rig->appLock.IsLocked());
    EXPECT_EQ(rig->dialog->GetAutoProxy(), nullptr);
    rig->dialog->close();
    EXPECT_FALSE(rig->dialog->isVisible());
    EXPECT_EQ(rig->prompts.messages.size(), 2);
}

TEST_F(AutomationBusTest, HoldsAreCountedPerClientAndReleaseWithoutAttachIsIgnored)
{
    // A Release with no Attach before it must leave the count at 0, not below.
    rig->Method(QStringLiteral("Release"));
    EXPECT_EQ(rig->appLock.Count(), 0);

    QString second;
    {
        // A second connection has its own unique name and sends to the server's unique name
        // directly.
        QDBusConnection connection = AutomationRig::Connect("second");
        second = connection.name();
        const QDBusMessage attach =
            QDBusMessage::createMethodCall(rig->serviceBus.baseService(), QLatin1String(AutomationRig::Path),
                                           QLatin1String(AutomationRig::Interface), QStringLiteral("Attach"));
        ASSERT_EQ(connection.call(attach, QDBus::BlockWithGui).type(), QDBusMessage::ReplyMessage);
    }
    // Two more Attach calls come from the rig's own client. That gives 3 holds in the lock but 2
    // clients.
    rig->Method(QStringLiteral("Attach"));
    rig->Method(QStringLiteral("Attach"));
    EXPECT_EQ(rig->appLock.Count(), 3);
    EXPECT_EQ(rig->server.BusObject()->Holds().Clients(), 2);

    rig->Method(QStringLiteral("Release"));
    EXPECT_EQ(rig->appLock.Count(), 2);

    // The second client leaves without letting go: the service lets go.
    QDBusConnection::disconnectFromBus(second);
    // The disconnect reaches the server later, as a bus signal. The test waits up to 5 s for the
    // second client's single hold to be dropped.
    EXPECT_TRUE(QTest::qWaitFor([&] { return rig->appLock.Count() == 1; }, 5000));
    EXPECT_EQ(rig->server.BusObject()->Holds().Clients(), 1);
    EXPECT_TRUE(rig->appLock.IsLocked());

    rig->Method(QStringLiteral("Release"));
    EXPECT_FALSE(rig->appLock.IsLocked());
    EXPECT_EQ(rig->dialog->GetAutoProxy(), nullptr);
}

TEST_F(AutomationBusTest, StoppingTheServerLetsGoOfEveryHold)
{
    rig->Method(QStringLiteral("Attach"));
    rig->Method(QStringLiteral("Attach"));
    ASSERT_EQ(rig->appLock.Count(), 2);
    // Stop drops both holds at once, clears the dialog's proxy, and lets the dialog exit.
    rig->server.Stop();
    EXPECT_EQ(rig->appLock.Count(), 0);
    EXPECT_EQ(rig->dialog->GetAutoProxy(), nullptr);
    EXPECT_TRUE(rig->dialog->CanExit());
}

}  // namespace

namespace {

TEST_F(AutomationBusTest, WithoutABusTheServerSaysSoAndServesNothing)
{
    // A named connection to a socket path that does not exist in the rig's store cannot connect.
    const QDBusConnection dead = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=") + QString::fromStdString((rig->store / "no-bus").string()),
        QStringLiteral("automation-dead"));
    ASSERT_FALSE(dead.isConnected());
    CManualTimerService timers(rig->clock);
    CDBusAutomationServer server(&rig->appLock, timers, rig->clock, rig->wallClock);
    // Start returns the problem as text, here the no-bus message, and leaves no proxy behind.
    EXPECT_EQ(server.Start(rig->dialog.get(), dead), QString::fromUtf8(CDBusAutomationServer::NoBusText));
    EXPECT_FALSE(server.IsServing());
    EXPECT_EQ(server.Proxy(), nullptr);
    // Removes the named connection from Qt's registry of connections.
    QDBusConnection::disconnectFromBus(QStringLiteral("automation-dead"));
}

TEST_F(AutomationBusTest, OneInstanceOwnsTheBusName)
{
    const QString name = QLatin1String(CAutomationBusObject::ServiceName);
    // The name may already be owned on a shared session bus. In that case the test cannot check
    // ownership and skips.
    if (rig->clientBus.interface()->isServiceRegistered(name).value())
        GTEST_SKIP() << "Another program owns " << name.toStdString() << " on this bus.";
    QDBusConnection firstBus = AutomationRig::Connect("first-instance");
    QDBusConnection otherBus = AutomationRig::Connect("other-instance");
    {
        CManualTimerService firstTimers(rig->clock);
        CDBusAutomationServer first(&rig->appLock, firstTimers, rig->clock, rig->wallClock);
        // An empty result from Start means it serves.
        const QString problem = first.Start(rig->dialog.get(), firstBus, true);
        // Other programs on this bus may take the name between the check
        // above and the claim.
        if (problem == QString::fromUtf8(CDBusAutomationServer::NameTakenText) &&
            rig->clientBus.interface()->serviceOwner(name).value() != firstBus.baseService())
            GTEST_SKIP() << "Another program took " << name.toStdString() << " on this bus.";
        ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
        EXPECT_TRUE(rig->clientBus.interface()->isServiceRegistered(name).value());

        CManualTimerService secondTimers(rig->clock);
        CDBusAutomationServer second(&rig->appLock, secondTimers, rig->clock, rig->wallClock);
        // While the first holds the name, the second gets the name-taken text and does not serve.
        EXPECT_EQ(second.Start(rig->dialog.get(), otherBus, true),
                  QString::fromUtf8(CDBusAutomationServer::NameTakenText));
        EXPECT_FALSE(second.IsServing());

        // Clients reach the first by the name.
        QDBusMessage get = QDBusMessage::createMethodCall(name, QLatin1String(AutomationRig::Path),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get.setArguments({QLatin1String(AutomationRig::Interface), QStringLiteral("IsConnected")});
        // Addressed by the well-known name, the call reaches whichever connection owns it, here
        // the first.
        const QDBusMessage reply = rig->clientBus.call(get, QDBus::BlockWithGui, 5000);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }
    // The name goes with the instance that owned it.
    EXPECT_FALSE(rig->clientBus.interface()->isServiceRegistered(name).value());
    // The servers were destroyed at the end of the block, so the name was already free when
    // checked. The connections are closed afterwards.
    QDBusConnection::disconnectFromBus(firstBus.name());
    QDBusConnection::disconnectFromBus(otherBus.name());
}

}  // namespace
