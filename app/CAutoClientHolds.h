#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QHash>
#include <QObject>
#include <QString>

class CTarvikAppAutoProxy;

// The holds that bus clients have on the application, by their unique bus
// name. A client that leaves the bus without letting go is let go of by
// the service, so a crashed client never pins the program open.
class CAutoClientHolds final : public QObject {
    Q_OBJECT
public:
    CAutoClientHolds(const QDBusConnection& connection, CTarvikAppAutoProxy& proxy,
                     QObject* parent = nullptr);
    ~CAutoClientHolds() override;

    void Attach(const QString& client);
    // False when the client held nothing.
    bool Release(const QString& client);
    // Lets go of every hold of the client (it left the bus).
    void ReleaseAll(const QString& client);

    int Holds(const QString& client) const { return m_holds.value(client); }
    int Clients() const { return static_cast<int>(m_holds.size()); }

private:
    QDBusConnection m_connection;
    CTarvikAppAutoProxy& m_proxy;
    QDBusServiceWatcher m_watcher;
    QHash<QString, int> m_holds;
};
