#include "CAutomationBusObject.h"

#include "CAutoClientHolds.h"
#include "CAutoDispatchTable.h"
#include "CTarvikAppAutoProxy.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QFile>

// The description is compiled into the program; a static library must ask
// for its resources by name, from the global namespace.
static void InitAutomationResources()
{
    Q_INIT_RESOURCE(automation);
}

namespace {

using Table = CAutoDispatchTable;
using Error = Table::Error;

constexpr const char* PropertiesInterface = "org.freedesktop.DBus.Properties";
constexpr const char* InvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";
constexpr const char* UnknownMethod = "org.freedesktop.DBus.Error.UnknownMethod";
constexpr const char* UnknownProperty = "org.freedesktop.DBus.Error.UnknownProperty";
constexpr const char* UnknownInterface = "org.freedesktop.DBus.Error.UnknownInterface";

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
    case Error::None:
    case Error::MemberNotFound:
        break;
    }
    return QString::fromLatin1(CAutomationBusObject::DispatchErrorPrefix) + QLatin1String(name);
}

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
    case Error::None:
    case Error::MemberNotFound:
        break;
    }
    return QStringLiteral("Member not found.");
}

// A received value without its variant wrappers.
QVariant Unwrap(QVariant value)
{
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

QVariant AsVariant(const QVariant& value)
{
    return QVariant::fromValue(QDBusVariant(value));
}

bool IsInterface(const QString& name, const char* expected)
{
    return name.isEmpty() || name == QLatin1String(expected);
}

const Table::Member* FindTyped(const QString& name, Table::Kind kind)
{
    const QByteArray utf8 = name.toUtf8();
    const std::string_view wanted(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    for (const Table::Member& member : Table::Members())
        if (member.kind == kind && member.name == wanted)
            return &member;
    return nullptr;
}

}  // namespace

CAutomationBusObject::CAutomationBusObject(const QDBusConnection& connection, CTarvikAppAutoProxy& proxy,
                                           QObject* parent)
    : QDBusVirtualObject(parent), m_connection(connection), m_proxy(proxy),
      m_holds(std::make_unique<CAutoClientHolds>(connection, proxy))
{}

CAutomationBusObject::~CAutomationBusObject()
{
    Unregister();
}

bool CAutomationBusObject::Register()
{
    if (m_registered)
        return true;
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
    static const QString text = [] {
        InitAutomationResources();
        QFile file(QStringLiteral(":/automation/com.zelvorix.Tarvikplus.xml"));
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(file.readAll());
    }();
    return text;
}

QString CAutomationBusObject::introspect(const QString&) const
{
    // The bus library wraps the interfaces in the node element itself.
    const QString document = Description();
    const qsizetype node = document.indexOf(QLatin1String("<node"));
    const qsizetype start = node < 0 ? -1 : document.indexOf(QLatin1Char('>'), node);
    const qsizetype end = document.lastIndexOf(QLatin1String("</node>"));
    if (start < 0 || end < start)
        return QString();
    return document.mid(start + 1, end - start - 1);
}

bool CAutomationBusObject::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    const QString interface = message.interface();
    if (interface == QLatin1String(PropertiesInterface))
        return HandleProperties(message, connection);
    if (interface == QLatin1String(Interface))
        return HandleInterface(message, connection);
    if (interface == QLatin1String(DispatchInterface))
        return HandleDispatch(message, connection);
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

    if (member == QLatin1String("GetAll")) {
        if (message.signature() != QLatin1String("s"))
            return reply(
                message.createErrorReply(QLatin1String(InvalidArgs), QStringLiteral("Expected (s).")));
        if (!IsInterface(args[0].toString(), Interface))
            return reply(message.createErrorReply(QLatin1String(UnknownInterface), args[0].toString()));
        QVariantMap values;
        for (const Table::Member& m : Table::Members())
            if (m.kind == Table::Kind::Property)
                values.insert(QString::fromUtf8(m.name.data(), static_cast<qsizetype>(m.name.size())),
                              m_proxy.Invoke(m.dispid, Table::FlagPropertyGet, {}).value);
        return reply(message.createReply(QVariant::fromValue(values)));
    }

    const bool isGet = member == QLatin1String("Get");
    const bool isSet = member == QLatin1String("Set");
    if (!isGet && !isSet)
        return false;
    if (message.signature() != QLatin1String(isGet ? "ss" : "ssv"))
        return reply(message.createErrorReply(
            QLatin1String(InvalidArgs),
            QStringLiteral("Expected (%1).").arg(QLatin1String(isGet ? "ss" : "ssv"))));
    if (!IsInterface(args[0].toString(), Interface))
        return reply(message.createErrorReply(QLatin1String(UnknownInterface), args[0].toString()));
    const Table::Member* property = FindTyped(args[1].toString(), Table::Kind::Property);
    if (property == nullptr)
        return reply(message.createErrorReply(QLatin1String(UnknownProperty), args[1].toString()));

    if (isGet)
        return reply(message.createReply(
            AsVariant(m_proxy.Invoke(property->dispid, Table::FlagPropertyGet, {}).value)));
    const CTarvikAppAutoProxy::Result result =
        m_proxy.Invoke(property->dispid, Table::FlagPropertyPut, {Unwrap(args[2])});
    if (result.error != Error::None)
        return reply(message.createErrorReply(QLatin1String(InvalidArgs), ErrorText(result.error)));
    return reply(message.createReply());
}

bool CAutomationBusObject::HandleInterface(const QDBusMessage& message, const QDBusConnection& connection)
{
    const QString member = message.member();
    if (member == QLatin1String("Attach") || member == QLatin1String("Release")) {
        if (member == QLatin1String("Attach"))
            m_holds->Attach(message.service());
        else
            m_holds->Release(message.service());
        connection.send(message.createReply());
        return true;
    }

    const Table::Member* method = FindTyped(member, Table::Kind::Method);
    if (method == nullptr) {
        if (!message.interface().isEmpty())
            connection.send(message.createErrorReply(QLatin1String(UnknownMethod), member));
        return !message.interface().isEmpty();
    }
    const CTarvikAppAutoProxy::Result result =
        m_proxy.Invoke(method->dispid, Table::FlagMethod, UnwrapAll(message.arguments()));
    if (result.error != Error::None)
        connection.send(message.createErrorReply(QLatin1String(InvalidArgs), ErrorText(result.error)));
    else if (method->type == Table::Type::Void)
        connection.send(message.createReply());
    else
        connection.send(message.createReply(result.value));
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
        if (message.signature() != QLatin1String("s"))
            return fail(Error::BadParamCount);
        const QByteArray name = args[0].toString().toUtf8();
        const Table::Member* found =
            Table::FindByName(std::string_view(name.constData(), static_cast<std::size_t>(name.size())));
        if (found == nullptr)
            return fail(Error::UnknownName);
        connection.send(message.createReply(QVariant(found->dispid)));
        return true;
    }
    if (member == QLatin1String("Invoke")) {
        if (message.signature() != QLatin1String("iiav"))
            return fail(Error::BadParamCount);
        const QVariantList callArgs = UnwrapAll(qdbus_cast<QVariantList>(args[2]));
        const CTarvikAppAutoProxy::Result result = m_proxy.Invoke(args[0].toInt(), args[1].toInt(), callArgs);
        if (result.error != Error::None)
            return fail(result.error);
        connection.send(message.createReply(AsVariant(result.value)));
        return true;
    }
    if (member == QLatin1String("GetTypeInfo"))
        return fail(Error::NoTypeInfo);
    if (!message.interface().isEmpty()) {
        connection.send(message.createErrorReply(QLatin1String(UnknownMethod), member));
        return true;
    }
    return false;
}
