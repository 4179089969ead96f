#include "CDBusAutomationServer.h"

#include "CAutomationBusObject.h"
#include "CTarvikAppAutoProxy.h"

#include <QDBusConnectionInterface>

#include <cstdio>

CDBusAutomationServer::CDBusAutomationServer(CAppLock* appLock, Scope scope)
    : m_appLock(appLock), m_scope(scope)
{}

CDBusAutomationServer::~CDBusAutomationServer()
{
    Stop();
}

void CDBusAutomationServer::RegisterRunning()
{
    m_launched = true;
}

void CDBusAutomationServer::UpdateRegistration()
{
    const std::string executable = CActivationFile::ExecutablePath();
    std::optional<std::filesystem::path> directory;
    if (m_scope == Scope::System)
        directory = CActivationFile::SystemDirectory(executable);
    else
        directory = CActivationFile::UserDirectory();
    if (!directory) {
        m_registration = CActivationFile::Result{false, {}, "no home folder to register in"};
    } else {
        m_registration = CActivationFile::Write(*directory, executable);
    }
    if (!m_registration->ok)
        std::fprintf(stderr, "Cannot register the automation service (%s): %s\n",
                     m_registration->file.c_str(), m_registration->error.c_str());
}

QString CDBusAutomationServer::Unavailable(const char* text)
{
    std::fprintf(stderr, "%s\n", text);
    return QString::fromUtf8(text);
}

QString CDBusAutomationServer::Start(CTarvikAppDlg* dialog, std::optional<QDBusConnection> connection,
                                     bool claimName)
{
    Stop();
    QDBusConnection bus = connection ? *connection : QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return Unavailable(NoBusText);

    m_connection = bus;
    m_proxy = std::make_unique<CTarvikAppAutoProxy>(dialog, m_appLock);
    m_busObject = std::make_unique<CAutomationBusObject>(bus, *m_proxy);
    if (!m_busObject->Register()) {
        Stop();
        return Unavailable(NameTakenText);
    }
    if (claimName) {
        // No queueing: a second instance must not take over later.
        QDBusConnectionInterface* daemon = bus.interface();
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
            daemon != nullptr ? daemon->registerService(QLatin1String(CAutomationBusObject::ServiceName),
                                                        QDBusConnectionInterface::DontQueueService,
                                                        QDBusConnectionInterface::DontAllowReplacement)
                              : QDBusReply<QDBusConnectionInterface::RegisterServiceReply>();
        if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
            Stop();
            return Unavailable(NameTakenText);
        }
        m_ownsName = true;
    }
    m_serving = true;
    return QString();
}

void CDBusAutomationServer::Stop()
{
    if (m_ownsName && m_connection && m_connection->interface() != nullptr)
        m_connection->interface()->unregisterService(QLatin1String(CAutomationBusObject::ServiceName));
    m_ownsName = false;
    m_serving = false;
    m_busObject.reset();
    m_proxy.reset();
    m_connection.reset();
}
