/*
 * Runs the desktop program and a bus client in one process for the automation tests.
 * RecordingPrompts keeps the messages the dialog would show. AutomationRig builds the settings,
 * the dialog and its model on a simulated box, starts CDBusAutomationServer on one session-bus
 * connection, and calls it from another, with helpers for properties, methods and the dispatch
 * interface. AutomationBusTest wraps the rig as a gtest fixture. The settings environment is set
 * before the dialog exists, and the server is stopped before the dialog and the connections go.
 */
#pragma once

#include "CAppLock.h"
#include "CAutomationBusObject.h"
#include "CDBusAutomationServer.h"
#include "CManualClock.h"
#include "CManualPeriodicEvent.h"
#include "CManualTimerService.h"
#include "CManualWallClock.h"
#include "CRegistry.h"
#include "CSettingsStore.h"
#include "CSimulatedBox.h"
#include "CSteadyDelay.h"
#include "CTarvik.h"
#include "CTarvikAppDlg.h"
#include "IUserPrompts.h"
#include "RunClockUntil.h"
#include "ScratchFolder.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

// Prompts that only remember what they were asked to show.
class RecordingPrompts final : public IUserPrompts {
public:
    // Records the text only; the parent widget and the icon are ignored.
    void ShowMessage(QWidget*, const QString& text, Icon) override { messages.push_back(text); }
    // Returns an empty name, the value a cancelled save dialog gives.
    QString GetSaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }

    QStringList messages;
};

// The desktop program in one process on a manual clock: a main dialog on
// the simulated box, the automation server on a private connection of the
// session bus, and a client on another connection. Clients call with
// BlockWithGui so that the service, on this same thread, can answer.
class AutomationRig {
public:
    // The names tests use to address calls at the served object.
    static constexpr const char* Path = CAutomationBusObject::ObjectPath;
    static constexpr const char* Interface = CAutomationBusObject::Interface;
    static constexpr const char* Dispatch = CAutomationBusObject::DispatchInterface;

    // Members are built in declaration order, not in this list's order. The box runs on the manual
    // clock, the zero delay keeps waits from stalling, and each connection gets a distinct name
    // from Connect.
    AutomationRig()
        : box(CSimConfig{}, &clock), delay(std::chrono::nanoseconds{0}), timers(clock), sweepEvent(clock),
          serviceBus(Connect("service")), clientBus(Connect("client"))
    {
        // Points the user and machine settings folders into the scratch folder and seeds the
        // machine file with a reference frequency, all before MakeDialog creates the settings
        // store.
        store.SetEnv("XDG_CONFIG_HOME", (store / "user").string());
        store.SetEnv("XDG_CONFIG_DIRS", (store / "machine").string());
        store.Write("machine/Zelvorix/Tarvik plus.ini", "[Calibration]\nRefFrq=24000000.0\n");
        CRegistry::SetDefaultKeys("Zelvorix", "Tarvik plus");
        MakeDialog();
        // An empty text means the server started. A reason is reported as a test failure, but the
        // rig is still built.
        const QString problem = server.Start(dialog.get(), serviceBus, false);
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
    }

    ~AutomationRig()
    {
        // The server stops before the dialog it serves is destroyed. The named connections close
        // last, so each rig begins with fresh connections.
        server.Stop();
        dialog.reset();
        QDBusConnection::disconnectFromBus(serviceBus.name());
        QDBusConnection::disconnectFromBus(clientBus.name());
    }

    AutomationRig(const AutomationRig&) = delete;
    AutomationRig& operator=(const AutomationRig&) = delete;

    // The fixture checks this before building a rig, since every call goes over the session bus.
    static bool HaveSessionBus() { return std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr; }

    // A further connection to the session bus (a second client).
    static QDBusConnection Connect(const char* role)
    {
        // The counter is shared by every call in the process, so names stay unique across rigs,
        // e.g. automation-service-1, automation-client-2, then automation-service-3.
        static int serial = 0;
        return QDBusConnection::connectToBus(
            QDBusConnection::SessionBus,
            QStringLiteral("automation-%1-%2").arg(QLatin1String(role)).arg(++serial));
    }

    // Null once the dialog is gone, since the dialog owns the model.
    CTarvik* Model() const { return dialog ? dialog->GetModel() : nullptr; }

    QDBusMessage Call(const QString& interface, const QString& member, const QVariantList& args = {},
                      QDBusConnection* from = nullptr) const
    {
        // Addressed to the unique name of the service connection, so no well-known bus name is
        // needed.
        QDBusMessage message =
            QDBusMessage::createMethodCall(serviceBus.baseService(), QLatin1String(Path), interface, member);
        message.setArguments(args);
        // BlockWithGui keeps the event loop running while the reply is awaited, so the service on
        // this same thread can answer. The call gives up after 5000 ms. Passing `from` lets a test
        // call as a second client.
        return (from ? *from : clientBus).call(message, QDBus::BlockWithGui, 5000);
    }

    // Reads a property through the standard Properties interface. An error reply or an empty one
    // gives an invalid QVariant, so tests can compare against an expected value directly.
    QVariant Get(const QString& name) const
    {
        const QDBusMessage reply = Call(QStringLiteral("org.freedesktop.DBus.Properties"),
                                        QStringLiteral("Get"), {QLatin1String(Interface), name});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        // The reply carries the value wrapped in a D-Bus variant, which is unwrapped here.
        return qvariant_cast<QDBusVariant>(reply.arguments().front()).variant();
    }

    // Wraps the value in a D-Bus variant, the form Properties.Set takes as its third argument. The
    // reply is returned so tests can check it for an error.
    QDBusMessage Set(const QString& name, const QVariant& value) const
    {
        return Call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                    {QLatin1String(Interface), name, QVariant::fromValue(QDBusVariant(value))});
    }

    QDBusMessage Method(const QString& name, const QVariantList& args = {}) const
    {
        return Call(QLatin1String(Interface), name, args);
    }

    // Calls the dispatch interface's Invoke with a member number, the flags, and the arguments
    // packed as an array of variants (signature av).
    QDBusMessage Invoke(int dispid, int flags, const QVariantList& args = {}) const
    {
        QDBusArgument array;
        array.beginArray(QMetaType::fromType<QDBusVariant>());
        for (const QVariant& arg : args)
            array << QDBusVariant(arg);
        array.endArray();
        return Call(QLatin1String(Dispatch), QStringLiteral("Invoke"),
                    {dispid, flags, QVariant::fromValue(array)});
    }

    // The value of a successful Invoke.
    static QVariant Value(const QDBusMessage& reply)
    {
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        const QVariant value = qvariant_cast<QDBusVariant>(reply.arguments().front()).variant();
        // "Nothing" arrives as an array of variants still to be read.
        if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
            const QDBusArgument argument = qvariant_cast<QDBusArgument>(value);
            // Only an av array is unpacked into a QVariantList; any other structure is returned as
            // a QDBusArgument.
            if (argument.currentSignature() == QLatin1String("av"))
                return QVariant::fromValue(qdbus_cast<QVariantList>(argument));
        }
        return value;
    }

    // Advances the manual clock in 5 ms steps until `done` holds.
    template <class Done>
    bool RunUntil(Done done, std::uint64_t limitMs)
    {
        // The clock stops at limitMs, and the result tells whether `done` held in time.
        return RunClockUntil(clock, limitMs, done);
    }

    ScratchFolder store;
    CManualClock clock;
    CSimulatedBox box;
    CSteadyDelay delay;
    CManualTimerService timers;
    CManualTimerService signalTimers{clock};  // the automation signals' own
    CManualWallClock wallClock;               // stamps sweeps
    // Drives the model's sweep steps as the manual clock advances.
    CManualPeriodicEvent sweepEvent;
    RecordingPrompts prompts;
    CAppLock appLock;
    // The dialog's own timers, kept apart from the model's and the signals' timers.
    CManualTimerService windowTimers{clock};
    std::unique_ptr<CTarvikAppDlg> dialog;
    QDBusConnection serviceBus;
    QDBusConnection clientBus;
    // Declared last, so it is built after the clocks and timers it uses and destroyed before them.
    CDBusAutomationServer server{&appLock, signalTimers, clock, wallClock};

private:
    // The dialog builds the model itself through this factory, on the rig's box, delay, timers and
    // sweep event. The model and the dialog share one settings store.
    void MakeDialog()
    {
        auto settings = std::make_shared<CSettingsStore>("Zelvorix", "Tarvik plus");
        CTarvikAppDlg::Services services;
        services.createModel = [this, settings] {
            auto model = std::make_unique<CTarvik>(box, delay, timers, sweepEvent);
            model->SetSettingsStore(settings);
            return model;
        };
        services.prompts = &prompts;
        services.timers = &windowTimers;
        services.store = settings;
        services.appLock = &appLock;
        services.productVersion = [] { return QStringLiteral("1.0.0.1"); };
        dialog = std::make_unique<CTarvikAppDlg>(services);
    }
};

// Fixture for tests that need the session bus; skipped without one.
class AutomationBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp, so no rig is built and the test body does not run.
        if (!AutomationRig::HaveSessionBus())
            GTEST_SKIP() << "No session bus (DBUS_SESSION_BUS_ADDRESS is unset); run under dbus-run-session.";
        rig = std::make_unique<AutomationRig>();
    }
    // Destroys the rig, and with it the server and its connections, before the next test builds
    // its own.
    void TearDown() override { rig.reset(); }

    std::unique_ptr<AutomationRig> rig;
};
