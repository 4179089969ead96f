/*
 * Keeps a per-client count of the holds that bus clients place on the application proxy, and
 * matches every change of a count with one Hold or LetGo on the proxy. Attach adds a hold and
 * starts watching the client's bus name on its first hold. Release returns one hold. ReleaseAll is
 * wired to the watcher's unregistration signal and returns all of a client's holds at once. The
 * destructor does the same for every client still holding.
 */
#include "CAutoClientHolds.h"

#include "CTarvikAppAutoProxy.h"

#include <QDBusConnectionInterface>

CAutoClientHolds::CAutoClientHolds(const QDBusConnection& connection, CTarvikAppAutoProxy& proxy,
                                   QObject* parent)
    : QObject(parent), m_connection(connection), m_proxy(proxy)
{
    m_watcher.setConnection(m_connection);
    m_watcher.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(&m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, &CAutoClientHolds::ReleaseAll);
}

CAutoClientHolds::~CAutoClientHolds()
{
    // The keys are copied first because ReleaseAll erases entries from m_holds while the loop
    // runs.
    const QStringList clients = m_holds.keys();
    for (const QString& client : clients)
        ReleaseAll(client);
}

void CAutoClientHolds::Attach(const QString& client)
{
    if (client.isEmpty())
        return;
    const bool first = !m_holds.contains(client);
    // A repeated Attach by the same client counts again, with one Hold per count, so ReleaseAll's
    // loop lets go exactly as many times as Attach held.
    ++m_holds[client];
    m_proxy.Hold();
    if (!first)
        return;
    m_watcher.addWatchedService(client);
    // A client that left before the watch was in place would never be
    // reported: ask the bus once.
    QDBusConnectionInterface* bus = m_connection.interface();
    if (bus != nullptr) {
        const QDBusReply<bool> registered = bus->isServiceRegistered(client);
        if (registered.isValid() && !registered.value())
            ReleaseAll(client);
    }
}

bool CAutoClientHolds::Release(const QString& client)
{
    auto it = m_holds.find(client);
    if (it == m_holds.end())
        return false;
    m_proxy.LetGo();
    // The watch ends with the last hold; a later Attach from the same name starts it again.
    if (--it.value() == 0) {
        m_holds.erase(it);
        m_watcher.removeWatchedService(client);
    }
    return true;
}

void CAutoClientHolds::ReleaseAll(const QString& client)
{
    auto it = m_holds.find(client);
    if (it == m_holds.end())
        return;
    for (int i = 0; i < it.value(); ++i)
        m_proxy.LetGo();
    m_holds.erase(it);
    m_watcher.removeWatchedService(client);
}
