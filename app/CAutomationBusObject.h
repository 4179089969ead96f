#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QString>

#include <memory>

class CAutoClientHolds;
class CTarvikAppAutoProxy;
class QDBusMessage;

// The automation object on the bus: one object path that answers
//  - com.zelvorix.ITarvikplus: every property (org.freedesktop.DBus.Properties)
//    and method of the dispatch table under its name, plus Attach/Release;
//  - com.zelvorix.Dispatch: GetIDsOfNames, Invoke and GetTypeInfo, the
//    late-bound path;
//  - introspection from the published description (res/).
// Every request goes through the dispatch table to the proxy.
class CAutomationBusObject final : public QDBusVirtualObject {
    Q_OBJECT
public:
    static constexpr const char* ServiceName = "com.zelvorix.Tarvikplus";
    static constexpr const char* ObjectPath = "/com/zelvorix/Tarvikplus";
    static constexpr const char* Interface = "com.zelvorix.ITarvikplus";
    static constexpr const char* DispatchInterface = "com.zelvorix.Dispatch";
    static constexpr const char* DispatchErrorPrefix = "com.zelvorix.Dispatch.Error.";

    CAutomationBusObject(const QDBusConnection& connection, CTarvikAppAutoProxy& proxy,
                         QObject* parent = nullptr);
    ~CAutomationBusObject() override;

    // Registers the object path (not the bus name); false when taken.
    bool Register();
    void Unregister();

    CAutoClientHolds& Holds() { return *m_holds; }

    // The published description: the introspection document of res/.
    static QString Description();

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    bool HandleProperties(const QDBusMessage& message, const QDBusConnection& connection);
    bool HandleInterface(const QDBusMessage& message, const QDBusConnection& connection);
    bool HandleDispatch(const QDBusMessage& message, const QDBusConnection& connection);

    QDBusConnection m_connection;
    CTarvikAppAutoProxy& m_proxy;
    std::unique_ptr<CAutoClientHolds> m_holds;
    bool m_registered = false;
};
