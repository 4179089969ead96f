#pragma once

// The real program on a bus of its own: a private dbus-daemon per test, so
// nothing depends on (or disturbs) the session the tests run in.

#include "CAutomationBusObject.h"
#include "ScratchFolder.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

inline constexpr int StartLimitMs = 30000;

// The program of this build: beside the build folder's app/, which is two
// levels above this test.
inline QString Program()
{
    const char* dir = std::getenv("TARVIK_BINARY_DIR");
    const QString root =
        dir ? QString::fromUtf8(dir) : QCoreApplication::applicationDirPath() + QStringLiteral("/../..");
    return QFileInfo(root + QStringLiteral("/app/tarvik-plus")).canonicalFilePath();
}

// Skips a case where the program of this build or dbus-daemon is missing.
class ProgramRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (Program().isEmpty() || !QFileInfo::exists(Program()))
            GTEST_SKIP() << "tarvik-plus is not built.";
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed.";
    }
};

// Ends a process of ours: asked first, killed when it does not end in time.
inline void EndProcess(QProcess& process, int limitMs)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(limitMs))
        process.kill();
    process.waitForFinished(limitMs);
}

// A blocking call of the program's object on `connection`.
inline QDBusMessage CallProgram(const QDBusConnection& connection, const QString& interface,
                                const QString& member, const QVariantList& args = {}, int timeoutMs = 5000)
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(QLatin1String(CAutomationBusObject::ServiceName),
                                       QLatin1String(CAutomationBusObject::ObjectPath), interface, member);
    message.setArguments(args);
    return connection.call(message, QDBus::Block, timeoutMs);
}

// Folders, stores with a calibration, and the environment a program run gets.
struct ProgramHome {
    ScratchFolder scratch;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    ProgramHome()
    {
        // The store is named after the executable; a calibration keeps the
        // start free of the missing-calibration box.
        scratch.Write("machine/Zelvorix/tarvik-plus.ini", "[Calibration]\nRefFrq=24000000.0\n");
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), Path("user"));
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), Path("machine"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), Path("data"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Path("runtime"));
        env.insert(QStringLiteral("TARVIK_PORT_BACKEND"), QStringLiteral("simulator"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        std::filesystem::create_directories(scratch / "runtime");
        std::filesystem::permissions(scratch / "runtime", std::filesystem::perms::owner_all);
    }
    QString Path(const char* name) const { return QString::fromStdString((scratch / name).string()); }
    // The environment of a run whose session bus is at `address`.
    QProcessEnvironment WithBus(const QString& address) const
    {
        QProcessEnvironment withBus = env;
        withBus.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        return withBus;
    }
    // A session bus address where no bus listens.
    QString NoBus() const { return QStringLiteral("unix:path=") + Path("no-bus"); }
};

// A dbus-daemon of the session kind, ended with the object. It starts
// services only from the home's own registrations: files that other runs
// left in the machine's folders must not answer for the program under test.
class PrivateBus {
public:
    // `listen`: the daemon's listen address; a private folder by default.
    bool Start(const ProgramHome& home, const std::string& listen = {})
    {
        const std::filesystem::path config = home.scratch.Write(
            "bus.conf", "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                        "<busconfig>\n"
                        "  <type>session</type>\n"
                        "  <listen>" +
                            (listen.empty() ? "unix:dir=" + (home.scratch / "runtime").string() : listen) +
                            "</listen>\n"
                            "  <servicedir>" +
                            (home.scratch / "data/dbus-1/services").string() +
                            "</servicedir>\n"
                            "  <policy context=\"default\">\n"
                            "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                            "    <allow eavesdrop=\"true\"/>\n"
                            "    <allow own=\"*\"/>\n"
                            "  </policy>\n"
                            "</busconfig>\n");
        m_daemon.setProgram(QStringLiteral("dbus-daemon"));
        m_daemon.setArguments({QStringLiteral("--config-file=") + QString::fromStdString(config.string()),
                               QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        const QProcessEnvironment& env = home.env;
        m_daemon.setProcessEnvironment(env);
        m_daemon.setProcessChannelMode(QProcess::SeparateChannels);
        m_daemon.start();
        if (!m_daemon.waitForStarted(StartLimitMs))
            return false;
        while (!m_daemon.canReadLine())
            if (!m_daemon.waitForReadyRead(StartLimitMs))
                return false;
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        static int serial = 0;
        m_name = QStringLiteral("private-bus-%1").arg(++serial);
        return Bus().isConnected();
    }
    ~PrivateBus() { Stop(); }
    // Ends the daemon: the bus goes away under its clients.
    void Stop()
    {
        QDBusConnection::disconnectFromBus(m_name);
        EndProcess(m_daemon, 5000);
    }

    QDBusConnection Bus() const { return QDBusConnection::connectToBus(m_address, m_name); }
    const QString& Address() const { return m_address; }

    bool WaitForOwner(bool owned) const
    {
        return QTest::qWaitFor(
            [&] {
                return Bus()
                           .interface()
                           ->isServiceRegistered(QLatin1String(CAutomationBusObject::ServiceName))
                           .value() == owned;
            },
            StartLimitMs);
    }

    QDBusMessage Call(const QString& interface, const QString& member, const QVariantList& args = {},
                      int timeoutMs = 5000) const
    {
        return CallProgram(Bus(), interface, member, args, timeoutMs);
    }
    QVariant Get(const char* name, int timeoutMs = 5000) const
    {
        const QDBusMessage reply =
            Call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                 {QLatin1String(CAutomationBusObject::Interface), QLatin1String(name)}, timeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage)
            ADD_FAILURE() << name << ": " << reply.errorMessage().toStdString();
        return reply.arguments().isEmpty() ? QVariant()
                                           : qvariant_cast<QDBusVariant>(reply.arguments().front()).variant();
    }
    bool Set(const char* name, const QVariant& value) const
    {
        return Call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                    {QLatin1String(CAutomationBusObject::Interface), QLatin1String(name),
                     QVariant::fromValue(QDBusVariant(value))})
                   .type() == QDBusMessage::ReplyMessage;
    }
    QVariant Method(const char* name, const QVariantList& args = {}) const
    {
        const QDBusMessage reply =
            Call(QLatin1String(CAutomationBusObject::Interface), QLatin1String(name), args);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
            << name << ": " << reply.errorMessage().toStdString();
        return reply.arguments().isEmpty() ? QVariant() : reply.arguments().front();
    }

private:
    QProcess m_daemon;
    QString m_address;
    QString m_name;
};
