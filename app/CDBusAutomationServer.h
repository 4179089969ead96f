#pragma once

#include "CActivationFile.h"
#include "IAutomationServer.h"

#include <QDBusConnection>
#include <QString>

#include <memory>
#include <optional>

class CAppLock;
class CAutomationBusObject;
class CTarvikAppAutoProxy;
class CTarvikAppDlg;

// The automation server on the user's session bus: writes the activation
// file (the registration), and while the main window runs, offers its
// model as the automation object under the bus name. One running instance
// owns the name; every client attaches to it.
class CDBusAutomationServer final : public IAutomationServer {
public:
    // User: the ordinary start registers for the current user; System: the
    // install run registers for every user.
    enum class Scope {
        User,
        System
    };

    static constexpr const char* NoBusText = "Automation is not available: no session bus.";
    static constexpr const char* NameTakenText = "Automation is served by another running Tarvik plus.";

    explicit CDBusAutomationServer(CAppLock* appLock, Scope scope = Scope::User);
    ~CDBusAutomationServer() override;
    CDBusAutomationServer(const CDBusAutomationServer&) = delete;
    CDBusAutomationServer& operator=(const CDBusAutomationServer&) = delete;

    // IAutomationServer.
    void RegisterRunning() override;
    void UpdateRegistration() override;

    // Offers `dialog`'s model on `connection` (the session bus unless told
    // otherwise), claiming the bus name when `claimName`. Returns the text
    // for the dialog's message line when automation is not available
    // (also printed on standard error), empty when serving.
    QString Start(CTarvikAppDlg* dialog, std::optional<QDBusConnection> connection = std::nullopt,
                  bool claimName = true);
    void Stop();
    bool IsServing() const { return m_serving; }

    bool WasLaunchedForClient() const { return m_launched; }
    const std::optional<CActivationFile::Result>& Registration() const { return m_registration; }
    CTarvikAppAutoProxy* Proxy() const { return m_proxy.get(); }
    CAutomationBusObject* BusObject() const { return m_busObject.get(); }

private:
    QString Unavailable(const char* text);

    CAppLock* m_appLock;
    Scope m_scope;
    bool m_launched = false;
    bool m_serving = false;
    bool m_ownsName = false;
    std::optional<CActivationFile::Result> m_registration;
    std::optional<QDBusConnection> m_connection;
    std::unique_ptr<CTarvikAppAutoProxy> m_proxy;
    std::unique_ptr<CAutomationBusObject> m_busObject;  // after the proxy: goes first
};
