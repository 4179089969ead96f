/*
 * Start and StartHeadless record what is offered and then call Serve, which connects, builds the
 * proxy and bus object, registers the object, optionally claims the bus name and starts the watch
 * timer. Stop undoes this in reverse and is called before every new start, so only one set of bus
 * objects exists at a time. CheckBus runs every WatchMs and, once the connection is lost, stops
 * serving while keeping the dialog or model. Retry then probes the bus every RetryMs and restarts
 * when it is back. The activation file is written at once for System scope, and for User scope
 * after the first successful name claim.
 */
#include "CDBusAutomationServer.h"

#include "CAutomationBusObject.h"
#include "CTarvikAppAutoProxy.h"
#include "CTarvikAppDlg.h"

#include <QDBusConnectionInterface>

#include <cstdio>

CDBusAutomationServer::CDBusAutomationServer(CAppLock* appLock, ITimerService& signalTimers,
                                             const IClock& clock, const IWallClock& wallClock,
                                             RegistrationPlace place)
    : m_appLock(appLock), m_signalTimers(signalTimers), m_clock(clock), m_wallClock(wallClock),
      m_registrationPlace(std::move(place))
{
    m_watch.setInterval(WatchMs);
    connect(&m_watch, &QTimer::timeout, this, &CDBusAutomationServer::CheckBus);
    m_retryTimer.setInterval(RetryMs);
    connect(&m_retryTimer, &QTimer::timeout, this, &CDBusAutomationServer::Retry);
}

CDBusAutomationServer::CDBusAutomationServer(CAppLock* appLock, ITimerService& signalTimers,
                                             const IClock& clock, const IWallClock& wallClock)
    : CDBusAutomationServer(appLock, signalTimers, clock, wallClock, RegistrationPlace{})
{}

CDBusAutomationServer::~CDBusAutomationServer()
{
    Stop();
}

void CDBusAutomationServer::RegisterRunning()
{
    // Only records the fact; WasLaunchedForClient reports it.
    m_launched = true;
}

void CDBusAutomationServer::UpdateRegistration()
{
    // For User scope the flag is consumed in Serve, so the file is written once, after the first
    // successful claim of the name.
    if (m_registrationPlace.scope == Scope::System)
        WriteRegistration();
    else
        m_registerWhenOwned = true;
}

void CDBusAutomationServer::WriteRegistration()
{
    const std::optional<std::filesystem::path>& folder = m_registrationPlace.folder;
    // Without a folder no write is tried; the failure is still printed and kept in Registration().
    if (!folder)
        m_registration = CActivationFile::Result{false, {}, "no home folder to register in"};
    else
        m_registration = CActivationFile::Write(*folder, m_registrationPlace.executable);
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
    m_dialog = dialog;
    // Clearing the model means the proxy is given the dialog only.
    m_model = nullptr;
    return Serve(std::move(connection), claimName);
}

QString CDBusAutomationServer::StartHeadless(CTarvik* model, std::optional<QDBusConnection> connection)
{
    Stop();
    m_dialog = nullptr;
    m_model = model;
    return Serve(std::move(connection), true);
}

QString CDBusAutomationServer::Serve(std::optional<QDBusConnection> connection, bool claimName)
{
    if (connection) {
        // A caller's connection is used as is; m_ownConnectionName is left empty (Stop cleared
        // it), so DropConnection never disconnects it.
        m_connection = *connection;
    } else {
        // A connection of our own: the shared one cannot come back once its
        // bus has gone.
        static int serial = 0;
        // Each own connection gets a new name ("tarvik-automation-1", then "-2" after a restart),
        // because connectToBus with a name still in use returns that existing connection.
        m_ownConnectionName = QStringLiteral("tarvik-automation-%1").arg(++serial);
        m_connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_ownConnectionName);
    }
    if (!m_connection->isConnected()) {
        // Dropping the failed connection leaves nothing behind, and the own name is released.
        DropConnection();
        // No bus yet: one that comes is served as one that came back.
        if (m_retry)
            m_retryTimer.start();
        return Unavailable(NoBusText);
    }

    // The proxy comes before the bus object, which is constructed with a reference to it.
    m_proxy = std::make_unique<CTarvikAppAutoProxy>(m_dialog.data(), m_wallClock, m_appLock);
    m_proxy->SetModel(m_model);
    m_busObject = std::make_unique<CAutomationBusObject>(*m_connection, *m_proxy, m_signalTimers, m_clock);
    // A failed object registration is reported with the same text as a name taken by another
    // instance.
    if (!m_busObject->Register()) {
        Stop();
        return Unavailable(NameTakenText);
    }
    if (claimName) {
        // No queueing: a second instance must not take over later.
        QDBusConnectionInterface* daemon = m_connection->interface();
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
            daemon != nullptr ? daemon->registerService(QLatin1String(CAutomationBusObject::ServiceName),
                                                        QDBusConnectionInterface::DontQueueService,
                                                        QDBusConnectionInterface::DontAllowReplacement)
                              : QDBusReply<QDBusConnectionInterface::RegisterServiceReply>();
        // A missing daemon interface yields a default reply, which is invalid and so also counts
        // as the name being taken.
        if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
            Stop();
            return Unavailable(NameTakenText);
        }
        m_ownsName = true;
        if (m_registerWhenOwned) {
            m_registerWhenOwned = false;
            // Writing the deferred registration only now means a client that asked meanwhile was
            // not served by a second started instance.
            WriteRegistration();
        }
    }
    m_serving = true;
    m_watch.start();
    return QString();
}

void CDBusAutomationServer::Stop()
{
    m_watch.stop();
    m_retryTimer.stop();
    // The name is released only while the connection can still carry the request.
    if (m_ownsName && m_connection && m_connection->isConnected() && m_connection->interface() != nullptr)
        m_connection->interface()->unregisterService(QLatin1String(CAutomationBusObject::ServiceName));
    m_ownsName = false;
    m_serving = false;
    // The bus object goes before the proxy it refers to.
    m_busObject.reset();
    m_proxy.reset();
    DropConnection();
}

void CDBusAutomationServer::DropConnection()
{
    m_connection.reset();
    if (!m_ownConnectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_ownConnectionName);
    m_ownConnectionName.clear();
}

void CDBusAutomationServer::CheckBus()
{
    // Nothing happens while not serving or while the connection, own or given, is still up.
    if (!m_serving || (m_connection && m_connection->isConnected()))
        return;
    // Keep what is offered for the retry; Stop() forgets only the bus.
    const QPointer<CTarvikAppDlg> dialog = m_dialog;
    CTarvik* model = m_model;
    Stop();
    m_dialog = dialog;
    m_model = model;
    std::fprintf(stderr, "%s\n", BusLostText);
    if (m_retry)
        m_retryTimer.start();
    if (m_onState)
        m_onState(QString::fromUtf8(BusLostText));
}

void CDBusAutomationServer::Retry()
{
    // With the dialog gone (the QPointer is then null) and no model, there is nothing to offer
    // again, so retrying ends.
    if (!m_dialog && m_model == nullptr) {
        m_retryTimer.stop();
        return;
    }
    // Quietly: a missing bus is what we already know.
    static int serial = 0;
    const QString probeName = QStringLiteral("tarvik-automation-probe-%1").arg(++serial);
    // The probe uses its own name and is disconnected at once, so it leaves no connection, and
    // Start makes a fresh one.
    const bool busBack = QDBusConnection::connectToBus(QDBusConnection::SessionBus, probeName).isConnected();
    QDBusConnection::disconnectFromBus(probeName);
    if (!busBack)
        return;
    const QPointer<CTarvikAppDlg> dialog = m_dialog;
    CTarvik* model = m_model;
    const QString problem = dialog ? Start(dialog.data()) : StartHeadless(model);
    // The problem is told apart by its text: a lost bus keeps retrying.
    if (problem == QString::fromUtf8(NoBusText)) {
        m_retryTimer.start();  // the bus went again; Start() stopped the timer
        return;
    }
    // Start called Stop, so the retry timer is already stopped here.
    if (!problem.isEmpty()) {
        // Another instance serves now: nothing left to retry.
        if (m_onState)
            m_onState(problem);
        return;
    }
    std::fprintf(stderr, "%s\n", ServingAgainText);
    if (m_onState)
        m_onState(QString::fromUtf8(ServingAgainText));
}
