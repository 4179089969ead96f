/*
 * Serves the automation object on the bus by passing every request through the dispatch table to
 * the proxy. handleMessage sorts method calls by interface: property Get, Set and GetAll, typed
 * method calls with Attach and Release, and the late-bound GetIDsOfNames, Invoke and GetTypeInfo
 * calls. All three paths reach the same CTarvikAppAutoProxy::Invoke with a DISPID and a flag, and
 * turn its Result into a reply or a bus error. The change-signal helper calls back into this
 * object through its sink interface. A timer batches recorder samples into signals, and every
 * signal is dropped while the object path is not registered.
 */
#include "CAutomationBusObject.h"

#include "AutoIntrospection.h"
#include "CAutoClientHolds.h"
#include "CAutoDispatchTable.h"
#include "CTarvik.h"
#include "CTarvikAppAutoProxy.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QList>
#include <QTimer>

#include <vector>

namespace {

using Table = CAutoDispatchTable;
using Error = Table::Error;
using Result = CTarvikAppAutoProxy::Result;

constexpr const char* PropertiesInterface = "org.freedesktop.DBus.Properties";
constexpr const char* InvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";
constexpr const char* PropertyReadOnly = "org.freedesktop.DBus.Error.PropertyReadOnly";
constexpr const char* UnknownMethod = "org.freedesktop.DBus.Error.UnknownMethod";
constexpr const char* UnknownProperty = "org.freedesktop.DBus.Error.UnknownProperty";
constexpr const char* UnknownInterface = "org.freedesktop.DBus.Error.UnknownInterface";

// Builds the late-bound error name from the dispatch prefix, so Overflow becomes
// "com.zelvorix.Dispatch.Error.Overflow". Any error not listed, None included, reads as
// MemberNotFound. ErrorReply handles Refused, Busy and ReadOnly before it gets here.
QString DispatchErrorName(Error error)
{
    const char* name = "MemberNotFound";
    switch (error) {
    case Error::UnknownName:
        name = "UnknownName";
        break;
    case Error::BadParamCount:
        name = "BadParamCount";
        break;
    case Error::TypeMismatch:
        name = "TypeMismatch";
        break;
    case Error::Overflow:
        name = "Overflow";
        break;
    case Error::NoTypeInfo:
        name = "NoTypeInfo";
        break;
    default:
        break;
    }
    return QString::fromLatin1(CAutomationBusObject::DispatchErrorPrefix) + QLatin1String(name);
}

// The human-readable text paired with DispatchErrorName; it falls back to the MemberNotFound text
// in the same cases.
QString ErrorText(Error error)
{
    switch (error) {
    case Error::UnknownName:
        return QStringLiteral("Unknown name.");
    case Error::BadParamCount:
        return QStringLiteral("Invalid number of parameters.");
    case Error::TypeMismatch:
        return QStringLiteral("Type mismatch.");
    case Error::Overflow:
        return QStringLiteral("Out of present range.");
    case Error::NoTypeInfo:
        return QStringLiteral("No type information is available.");
    default:
        break;
    }
    return QStringLiteral("Member not found.");
}

// Takes an explicit length because a string_view need not end in a null byte.
QString NameOf(std::string_view name)
{
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

// The error reply for a failed request. Refusals of a value read the same
// on both interfaces; the late-bound interface names its own errors.
QDBusMessage ErrorReply(const QDBusMessage& message, const Result& result, std::string_view member,
                        bool lateBound)
{
    // The model's own reason is the message text for all three refusal kinds.
    const QString reason = QString::fromStdString(result.reason);
    switch (result.error) {
    case Error::Refused:
        return message.createErrorReply(QLatin1String(InvalidArgs), reason);
    case Error::Busy:
        return message.createErrorReply(QLatin1String(CAutomationBusObject::BusyError), reason);
    case Error::ReadOnly:
        return message.createErrorReply(QLatin1String(PropertyReadOnly), reason);
    default:
        break;
    }
    // Only the late-bound path uses the dispatch error names; the typed path reports everything
    // else as InvalidArgs, with the member's name in front of the text, as in "<name>: Type
    // mismatch.".
    if (lateBound)
        return message.createErrorReply(DispatchErrorName(result.error), ErrorText(result.error));
    return message.createErrorReply(QLatin1String(InvalidArgs),
                                    NameOf(member) + QStringLiteral(": ") + ErrorText(result.error));
}

// A received value without its variant wrappers.
QVariant Unwrap(QVariant value)
{
    // Loops because a variant can arrive wrapped more than once: a QDBusVariant holding a
    // QDBusVariant holding a double comes out as the plain double the table's Coerce expects.
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

QVariantList UnwrapAll(const QVariantList& values)
{
    QVariantList plain;
    plain.reserve(values.size());
    for (const QVariant& value : values)
        plain.push_back(Unwrap(value));
    return plain;
}

// Wraps a result so that it goes out with the "v" signature that Get and Invoke replies declare.
QVariant AsVariant(const QVariant& value)
{
    return QVariant::fromValue(QDBusVariant(value));
}

bool IsInterface(const QString& name, const char* expected)
{
    // A request that leaves the interface argument empty counts as addressed to this interface.
    return name.isEmpty() || name == QLatin1String(expected);
}

const Table::Member* FindTyped(const QString& name, Table::Kind kind, bool* alias)
{
    // The byte array must outlive the FindExact call, because the string_view handed to it points
    // into it; the returned pointer refers to the table, not to these bytes.
    const QByteArray utf8 = name.toUtf8();
    return Table::FindExact(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())), kind,
                            alias);
}

// A value read under the published spelling takes the published type.
QVariant Spelled(const Table::Member& member, bool alias, const QVariant& value)
{
    // When Coerce cannot convert to the published type, the value goes out in the dispatch type
    // unchanged.
    return alias ? Table::Coerce(value, member.aliasType).value_or(value) : value;
}

}  // namespace

CAutomationBusObject::CAutomationBusObject(const QDBusConnection& connection, CTarvikAppAutoProxy& proxy,
                                           ITimerService& timers, const IClock& clock, QObject* parent)
    : QDBusVirtualObject(parent), m_connection(connection), m_proxy(proxy),
      m_holds(std::make_unique<CAutoClientHolds>(connection, proxy))
{
    // The object passes itself as the sink, so the helper can only be built here, once the base
    // classes exist.
    CAutoChangeSignals::ISink& sink = *this;
    m_signals = std::make_unique<CAutoChangeSignals>(proxy, timers, clock, sink);
    // Model events reach the change-signal helper through the proxy; the destructor clears this
    // listener before the helper is freed.
    m_proxy.SetEventListener([this](const ModelEvent& event) { m_signals->OnModelEvent(event); });
    m_recorderBeat = new QTimer(this);
    connect(m_recorderBeat, &QTimer::timeout, this, &CAutomationBusObject::SendRecorderSamples);
    // The recorder batches run on the same minimum interval the change signals keep.
    m_recorderBeat->start(static_cast<int>(CAutoChangeSignals::MinIntervalMs));
}

void CAutomationBusObject::SendRecorderSamples()
{
    const CTarvik* model = m_proxy.Model();
    // Without a model, a recorder ring or a registered path there is nothing to send, and the read
    // position stays as it was.
    const CSampleRing* ring = model ? model->GetRecorderRing() : nullptr;
    if (ring == nullptr || !m_registered)
        return;
    const RecorderStatus status = model->GetRecorderStatus();
    const bool recording = status.state == RecorderState::Recording;
    // A stopped-to-recording transition restarts numbering; without the reset, samples of the new
    // recording below the old position would never be sent.
    if (recording && !m_wasRecording)
        m_recorderNext = 0;  // a new recording numbers from 0 again
    m_wasRecording = recording;
    if (ring->Count() <= m_recorderNext)
        return;
    std::vector<RecorderSample> samples;
    // Copies at most 65536 samples per tick. The returned index of the first copied sample can be
    // later than m_recorderNext if the ring no longer holds the older ones, so the next position
    // is computed from it rather than from the old one.
    const std::uint64_t first = ring->CopyFrom(m_recorderNext, std::size_t{1} << 16, samples);
    const auto n = static_cast<qsizetype>(samples.size());
    // Splits the samples into four parallel double arrays, one per field, and sends them with the
    // index of the first sample and the rate.
    QList<double> shift(n), amplitude(n), locked(n), state(n);
    for (qsizetype i = 0; i < n; ++i) {
        const RecorderSample& s = samples[static_cast<std::size_t>(i)];
        shift[i] = s.shift;
        amplitude[i] = s.amplitude;
        locked[i] = s.locked;
        state[i] = static_cast<double>(s.state);
    }
    m_recorderNext = first + samples.size();
    Emit(QLatin1String(Interface), QStringLiteral("RecorderSamples"),
         {QVariant::fromValue(shift), QVariant::fromValue(amplitude), QVariant::fromValue(locked),
          QVariant::fromValue(state), QVariant::fromValue(static_cast<qint64>(first)), status.rate});
}

CAutomationBusObject::~CAutomationBusObject()
{
    // Teardown order matters: no model event may reach m_signals after it is freed, and the helper
    // goes before the path is unregistered.
    m_proxy.SetEventListener({});
    m_signals.reset();
    Unregister();
}

bool CAutomationBusObject::Register()
{
    // Calling it again while registered does nothing and reports success.
    if (m_registered)
        return true;
    // False when the path is already registered on this connection.
    m_registered = m_connection.registerVirtualObject(QLatin1String(ObjectPath), this);
    return m_registered;
}

void CAutomationBusObject::Unregister()
{
    if (!m_registered)
        return;
    m_connection.unregisterObject(QLatin1String(ObjectPath));
    m_registered = false;
}

QString CAutomationBusObject::Description()
{
    return AutoIntrospection::Document();
}

QString CAutomationBusObject::introspect(const QString&) const
{
    // Built once from the dispatch table and returned for any path argument.
    static const QString interfaces = AutoIntrospection::Interfaces();
    return interfaces;
}

bool CAutomationBusObject::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    // Signals, replies and errors addressed to the path are left to the bus library.
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    const QString interface = message.interface();
    if (interface == QLatin1String(PropertiesInterface))
        return HandleProperties(message, connection);
    if (interface == QLatin1String(Interface))
        return HandleInterface(message, connection);
    if (interface == QLatin1String(DispatchInterface))
        return HandleDispatch(message, connection);
    // A call with no interface is tried as a typed method first, and only an unknown name falls
    // through to the late-bound members.
    if (interface.isEmpty())
        return HandleInterface(message, connection) || HandleDispatch(message, connection);
    return false;
}

bool CAutomationBusObject::HandleProperties(const QDBusMessage& message, const QDBusConnection& connection)
{
    const QString member = message.member();
    const QVariantList args = message.arguments();
    auto reply = [&](const QDBusMessage& answer) {
        connection.send(answer);
        return true;
    };

    // Reads every property through the same get path as Get. A member's error is not reported; its
    // value is taken as returned.
    if (member == QLatin1String("GetAll")) {
        if (message.signature() != QLatin1String("s"))
            return reply(
                message.createErrorReply(QLatin1String(InvalidArgs), QStringLiteral("Expected (s).")));
        if (!IsInterface(args[0].toString(), Interface))
            return reply(message.createErrorReply(QLatin1String(UnknownInterface), args[0].toString()));
        QVariantMap values;
        for (const Table::Member& m : Table::Members()) {
            if (m.kind != Table::Kind::Property)
                continue;
            const QVariant value = m_proxy.Invoke(m.dispid, Table::FlagPropertyGet, {}).value;
            values.insert(NameOf(m.name), value);
            // A member with a published spelling appears twice, the second time converted to its
            // published type.
            if (!m.alias.empty())
                values.insert(NameOf(m.alias), Spelled(m, true, value));
        }
        return reply(message.createReply(QVariant::fromValue(values)));
    }

    const bool isGet = member == QLatin1String("Get");
    const bool isSet = member == QLatin1String("Set");
    if (!isGet && !isSet)
        return false;
    // Checking the signature first also guarantees that args holds the two or three entries
    // indexed below.
    if (message.signature() != QLatin1String(isGet ? "ss" : "ssv"))
        return reply(message.createErrorReply(
            QLatin1String(InvalidArgs),
            QStringLiteral("Expected (%1).").arg(QLatin1String(isGet ? "ss" : "ssv"))));
    if (!IsInterface(args[0].toString(), Interface))
        return reply(message.createErrorReply(QLatin1String(UnknownInterface), args[0].toString()));
    bool alias = false;
    const Table::Member* property = FindTyped(args[1].toString(), Table::Kind::Property, &alias);
    if (property == nullptr)
        return reply(message.createErrorReply(QLatin1String(UnknownProperty), args[1].toString()));

    if (isGet)
        return reply(message.createReply(AsVariant(
            Spelled(*property, alias, m_proxy.Invoke(property->dispid, Table::FlagPropertyGet, {}).value))));
    // The value arrives inside a "v" and is unwrapped before conversion. A failure names the
    // spelling the client used.
    const Result result = m_proxy.Invoke(property->dispid, Table::FlagPropertyPut, {Unwrap(args[2])});
    if (result.error != Error::None)
        return reply(ErrorReply(message, result, alias ? property->alias : property->name, false));
    // The reply goes out before the change signals are asked for.
    reply(message.createReply());
    // The display options change without a model event.
    m_signals->Changed();
    return true;
}

bool CAutomationBusObject::HandleInterface(const QDBusMessage& message, const QDBusConnection& connection)
{
    const QString member = message.member();
    // Client holds are keyed by the sender's bus name, and both calls answer with an empty reply.
    if (member == QLatin1String("Attach") || member == QLatin1String("Release")) {
        if (member == QLatin1String("Attach"))
            m_holds->Attach(message.service());
        else
            m_holds->Release(message.service());
        connection.send(message.createReply());
        return true;
    }

    bool alias = false;
    const Table::Member* method = FindTyped(member, Table::Kind::Method, &alias);
    if (method == nullptr) {
        // With an interface named, an unknown method gets UnknownMethod. Without one, false lets
        // handleMessage try the late-bound members.
        if (!message.interface().isEmpty())
            connection.send(message.createErrorReply(QLatin1String(UnknownMethod), member));
        return !message.interface().isEmpty();
    }
    const Result result = m_proxy.Invoke(method->dispid, Table::FlagMethod, UnwrapAll(message.arguments()));
    if (result.error != Error::None)
        connection.send(ErrorReply(message, result, alias ? method->alias : method->name, false));
    else if (method->type == Table::Type::Void)
        connection.send(message.createReply());
    else if (method->type == Table::Type::Tuple)
        connection.send(message.createReply(result.value.toList()));
    else
        connection.send(message.createReply(Spelled(*method, alias, result.value)));
    return true;
}

bool CAutomationBusObject::HandleDispatch(const QDBusMessage& message, const QDBusConnection& connection)
{
    const QString member = message.member();
    const QVariantList args = message.arguments();
    auto fail = [&](Error error) {
        connection.send(message.createErrorReply(DispatchErrorName(error), ErrorText(error)));
        return true;
    };

    if (member == QLatin1String("GetIDsOfNames")) {
        // A wrong argument signature is reported as a wrong parameter count.
        if (message.signature() != QLatin1String("s"))
            return fail(Error::BadParamCount);
        const QByteArray name = args[0].toString().toUtf8();
        const Table::Member* found =
            Table::FindByName(std::string_view(name.constData(), static_cast<std::size_t>(name.size())));
        if (found == nullptr)
            return fail(Error::UnknownName);
        // The DISPID goes back as an int32.
        connection.send(message.createReply(QVariant(found->dispid)));
        return true;
    }
    if (member == QLatin1String("Invoke")) {
        // Invoke takes the DISPID, the flags and an array of variants as its arguments.
        if (message.signature() != QLatin1String("iiav"))
            return fail(Error::BadParamCount);
        const QVariantList callArgs = UnwrapAll(qdbus_cast<QVariantList>(args[2]));
        const Result result = m_proxy.Invoke(args[0].toInt(), args[1].toInt(), callArgs);
        if (result.error != Error::None) {
            const Table::Member* target = Table::FindById(args[0].toInt());
            // The late-bound error reply does not use the member's name; the look-up only supplies
            // it when the DISPID is known.
            connection.send(ErrorReply(message, result, target ? target->name : std::string_view(), true));
            return true;
        }
        // Every successful Invoke returns one variant, whatever the flags.
        connection.send(message.createReply(AsVariant(result.value)));
        // Only a put can change a property without a model event.
        if ((args[1].toInt() & Table::FlagPropertyPut) != 0)
            m_signals->Changed();
        return true;
    }
    // Always refused: no type information is served.
    if (member == QLatin1String("GetTypeInfo"))
        return fail(Error::NoTypeInfo);
    if (!message.interface().isEmpty()) {
        connection.send(message.createErrorReply(QLatin1String(UnknownMethod), member));
        return true;
    }
    // Unknown names with no interface are left unhandled.
    return false;
}

void CAutomationBusObject::PropertiesChanged(const QVariantMap& changed)
{
    // The invalidated list is always empty, because changed values are sent in full.
    Emit(QLatin1String(PropertiesInterface), QStringLiteral("PropertiesChanged"),
         {QLatin1String(Interface), QVariant::fromValue(changed), QVariant::fromValue(QStringList())});
}

void CAutomationBusObject::Progress(const QString& job, quint32 done, quint32 total, double remainingSeconds)
{
    Emit(QLatin1String(Interface), QStringLiteral("Progress"),
         {job, QVariant::fromValue(done), QVariant::fromValue(total), remainingSeconds});
}

void CAutomationBusObject::Finished(const QString& job, qint32 result, const QString& reason)
{
    Emit(QLatin1String(Interface), QStringLiteral("Finished"), {job, QVariant::fromValue(result), reason});
}

void CAutomationBusObject::Emit(const QString& interface, const QString& name, const QVariantList& args)
{
    // Signals are dropped, not queued, while the object path is not registered.
    if (!m_registered)
        return;
    QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(ObjectPath), interface, name);
    signal.setArguments(args);
    m_connection.send(signal);
}
