#pragma once

#include "CActivationFile.h"
#include "IAutomationServer.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class CAppLock;
class CAutomationBusObject;
class IClock;
class ITimerService;
class IWallClock;
class CTarvik;
class CTarvikAppAutoProxy;
class CTarvikAppDlg;

// The automation server on the user's session bus: offers the instrument
// (the main window's model, or the headless server's model) as the
// automation object under the bus name. One running instance owns the name;
// every client attaches to it. The activation file (the registration) is
// written only once the name is owned, so the bus never starts a second
// instance for a client that asked while this one was starting.
//
// A connection of its own is watched: when the bus goes away the server
// stops serving and says so through the loss handler; with retrying on, it
// connects again every RetryMs and serves again when a bus is back.
class CDBusAutomationServer final : public QObject, public IAutomationServer {
    Q_OBJECT
public:
    // User: the ordinary start registers for the current user; System: the
    // install run registers for every user.
    enum class Scope {
        User,
        System
    };

    static constexpr const char* NoBusText = "Automation is not available: no session bus.";
    static constexpr const char* NameTakenText = "Automation is served by another running Tarvik plus.";
    static constexpr const char* BusLostText = "Automation stopped: the session bus has gone.";
    static constexpr const char* ServingAgainText = "Automation is served again.";
    static constexpr int WatchMs = 200;
    static constexpr int RetryMs = 2000;

    // Where the activation file goes, worked out by main from the
    // environment (CActivationFile::UserDirectory or SystemDirectory for
    // the scope), and the program the bus is to start. No folder: no home
    // folder to register in.
    struct RegistrationPlace {
        Scope scope = Scope::User;
        std::optional<std::filesystem::path> folder;
        std::string executable;
    };

    // `signalTimers` (the server's own) and `clock` pace the automation
    // object's signals, `wallClock` stamps sweeps; all outlive the server.
    CDBusAutomationServer(CAppLock* appLock, ITimerService& signalTimers, const IClock& clock,
                          const IWallClock& wallClock, RegistrationPlace place);
    // A user-scope server with no folder to register in.
    CDBusAutomationServer(CAppLock* appLock, ITimerService& signalTimers, const IClock& clock,
                          const IWallClock& wallClock);
    ~CDBusAutomationServer() override;
    CDBusAutomationServer(const CDBusAutomationServer&) = delete;
    CDBusAutomationServer& operator=(const CDBusAutomationServer&) = delete;

    // IAutomationServer. The install run writes its registration at once;
    // an ordinary start writes it when the name is first owned.
    void RegisterRunning() override;
    void UpdateRegistration() override;
    // Writes the activation file now (into the registration's folder).
    void WriteRegistration();

    // Offers `dialog`'s model on `connection` (the session bus unless told
    // otherwise), claiming the bus name when `claimName`. Returns the text
    // for the dialog's message line when automation is not available
    // (also printed on standard error), empty when serving.
    QString Start(CTarvikAppDlg* dialog, std::optional<QDBusConnection> connection = std::nullopt,
                  bool claimName = true);
    // The same for the headless server: the model without a window.
    QString StartHeadless(CTarvik* model, std::optional<QDBusConnection> connection = std::nullopt);
    void Stop();
    bool IsServing() const { return m_serving; }

    // Called with BusLostText when a served bus goes away, and with
    // ServingAgainText when retrying brought the service back.
    void SetStateHandler(std::function<void(const QString& text)> handler) { m_onState = std::move(handler); }
    // After a loss (or a start without a bus), connect again every RetryMs
    // until serving again.
    void SetRetry(bool retry) { m_retry = retry; }

    bool WasLaunchedForClient() const { return m_launched; }
    const std::optional<CActivationFile::Result>& Registration() const { return m_registration; }
    CTarvikAppAutoProxy* Proxy() const { return m_proxy.get(); }
    CAutomationBusObject* BusObject() const { return m_busObject.get(); }

private:
    QString Serve(std::optional<QDBusConnection> connection, bool claimName);
    QString Unavailable(const char* text);
    void CheckBus();
    void Retry();
    void DropConnection();

    CAppLock* m_appLock;
    ITimerService& m_signalTimers;
    const IClock& m_clock;
    const IWallClock& m_wallClock;
    RegistrationPlace m_registrationPlace;
    bool m_launched = false;
    bool m_registerWhenOwned = false;
    bool m_serving = false;
    bool m_ownsName = false;
    bool m_retry = false;
    // What is offered: a window's model or a headless model.
    QPointer<CTarvikAppDlg> m_dialog;
    CTarvik* m_model = nullptr;
    std::optional<CActivationFile::Result> m_registration;
    std::optional<QDBusConnection> m_connection;
    QString m_ownConnectionName;  // set when the connection is this object's own
    std::unique_ptr<CTarvikAppAutoProxy> m_proxy;
    std::unique_ptr<CAutomationBusObject> m_busObject;  // after the proxy: goes first
    std::function<void(const QString&)> m_onState;
    QTimer m_watch;
    QTimer m_retryTimer;
};
