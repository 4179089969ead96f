#pragma once

#include "CAutoChangeSignals.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QString>

#include <cstdint>
#include <memory>

class CAutoClientHolds;
class CTarvikAppAutoProxy;
class IClock;
class ITimerService;
class QDBusMessage;
class QTimer;

// The automation object on the bus: one object path that answers
//  - com.zelvorix.ITarvikplus: every property (org.freedesktop.DBus.Properties)
//    and method of the dispatch table under each name it is served by, plus
//    Attach/Release; the signals Progress, Finished and RecorderSamples
//    (at most 20 batches a second while a recording runs), and
//    PropertiesChanged on org.freedesktop.DBus.Properties;
//  - com.zelvorix.Dispatch: GetIDsOfNames, Invoke and GetTypeInfo, the
//    late-bound path;
//  - introspection made from the dispatch table.
// Every request goes through the dispatch table to the proxy.
class CAutomationBusObject final : public QDBusVirtualObject, private CAutoChangeSignals::ISink {
    Q_OBJECT
public:
    static constexpr const char* ServiceName = "com.zelvorix.Tarvikplus";
    static constexpr const char* ObjectPath = "/com/zelvorix/Tarvikplus";
    static constexpr const char* Interface = "com.zelvorix.ITarvikplus";
    static constexpr const char* DispatchInterface = "com.zelvorix.Dispatch";
    static constexpr const char* DispatchErrorPrefix = "com.zelvorix.Dispatch.Error.";
    // A member that would change the instrument while a sweep or search runs.
    static constexpr const char* BusyError = "com.zelvorix.Tarvikplus.Error.Busy";

    // `timers` (this object's own: it becomes their owner) and `clock`
    // pace the signals; both outlive the object.
    CAutomationBusObject(const QDBusConnection& connection, CTarvikAppAutoProxy& proxy, ITimerService& timers,
                         const IClock& clock, QObject* parent = nullptr);
    ~CAutomationBusObject() override;

    // Registers the object path (not the bus name); false when taken.
    bool Register();
    void Unregister();

    CAutoClientHolds& Holds() { return *m_holds; }

    // The published description, made from the dispatch table.
    static QString Description();

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    bool HandleProperties(const QDBusMessage& message, const QDBusConnection& connection);
    bool HandleInterface(const QDBusMessage& message, const QDBusConnection& connection);
    bool HandleDispatch(const QDBusMessage& message, const QDBusConnection& connection);

    // CAutoChangeSignals::ISink.
    void PropertiesChanged(const QVariantMap& changed) override;
    void Progress(const QString& job, quint32 done, quint32 total, double remainingSeconds) override;
    void Finished(const QString& job, qint32 result, const QString& reason) override;
    void Emit(const QString& interface, const QString& name, const QVariantList& args);
    // The recorder's batch: the samples since the last one, for live views.
    void SendRecorderSamples();

    QDBusConnection m_connection;
    CTarvikAppAutoProxy& m_proxy;
    std::unique_ptr<CAutoClientHolds> m_holds;
    std::unique_ptr<CAutoChangeSignals> m_signals;
    bool m_registered = false;
    QTimer* m_recorderBeat = nullptr;
    std::uint64_t m_recorderNext = 0;  // the next sample a batch carries
    bool m_wasRecording = false;
};
