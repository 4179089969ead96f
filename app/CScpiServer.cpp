/*
 * Wraps a QTcpServer for SCPI clients. Start applies the allow-list rule and listens.
 * OnNewConnection admits or refuses each pending socket and makes a CScpiConnection child for each
 * admitted one. OnClosed releases that client's lock and forgets it. All connections share one
 * dispatcher and one lock, and every model event from the proxy is passed to each connection.
 */
#include "CScpiServer.h"

#include "CScpiConnection.h"
#include "CTarvikAppAutoProxy.h"
#include "NumberText.h"

#include <QTcpSocket>

#include <algorithm>

namespace {

QHostAddress Plain(const QHostAddress& address)
{
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4) : address;
}

std::string Text(const QHostAddress& address)
{
    return address.toString().toStdString();
}

}  // namespace

std::optional<std::pair<QHostAddress, quint16>> CScpiServer::ParseListen(const std::string& text,
                                                                         std::string& error)
{
    std::string host;
    std::string port = text;
    // Brackets allow IPv6 hosts that contain colons: "[::1]:5025" gives host "::1". Otherwise the
    // last colon splits host from port. Text without a colon is a bare port on loopback.
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find("]:");
        if (close == std::string::npos) {
            error = "\"" + text + "\" is not [ADDRESS]:PORT";
            return std::nullopt;
        }
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else if (const std::size_t colon = text.rfind(':'); colon != std::string::npos) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    const std::optional<std::int32_t> number = NumberText::ParseInt32(port);
    // The digit check also refuses any non-digit, such as a sign, whatever ParseInt32 made of the
    // text.
    if (!number || *number < 0 || *number > 65535 ||
        port.find_first_not_of("0123456789") != std::string::npos) {
        error = "\"" + port + "\" is not a port number (0 to 65535)";
        return std::nullopt;
    }
    QHostAddress address(QHostAddress::LocalHost);
    if (!host.empty() && !address.setAddress(QString::fromStdString(host))) {
        error = "\"" + host + "\" is not an IP address";
        return std::nullopt;
    }
    return std::make_pair(address, static_cast<quint16>(*number));
}

std::optional<CScpiServer::Subnet> CScpiServer::ParseAllow(const std::string& text, std::string& error)
{
    const Subnet subnet = QHostAddress::parseSubnet(QString::fromStdString(text));
    // Text without a '/' is refused even when parseSubnet read a network from it.
    if (subnet.first.isNull() || text.find('/') == std::string::npos) {
        error = "\"" + text + "\" is not a network (e.g. 192.168.10.0/24)";
        return std::nullopt;
    }
    return subnet;
}

CScpiServer::CScpiServer(std::unique_ptr<CTarvikAppAutoProxy> proxy, Config config,
                         CScpiDispatcher::Identity identity, Log log)
    : m_proxy(std::move(proxy)), m_config(std::move(config)), m_log(std::move(log)),
      m_dispatcher(*m_proxy, m_lock, std::move(identity), CScpiSaveFolder(m_config.saveFolder))
{
    connect(&m_server, &QTcpServer::newConnection, this, &CScpiServer::OnNewConnection);
    // The end of a sweep or search releases the clients that wait for it.
    m_proxy->SetEventListener([this](const ModelEvent&) {
        for (CScpiConnection* connection : m_connections)
            connection->OperationChanged();
    });
}

CScpiServer::~CScpiServer()
{
    // The listener is cleared first so a late model event cannot reach connections that are being
    // deleted.
    m_proxy->SetEventListener({});
    m_server.close();
    for (CScpiConnection* connection : m_connections) {
        // Disconnecting first keeps a closed signal from reaching OnClosed, which would erase from
        // m_connections during this loop.
        disconnect(connection, nullptr, this, nullptr);
        delete connection;
    }
}

std::string CScpiServer::Start()
{
    // Loopback needs no list, and Allowed admits loopback peers whatever the list holds.
    if (!m_config.address.isLoopback() && m_config.allow.empty())
        return "listening on " + Text(m_config.address) +
               " needs the client networks it may serve (--scpi-allow 192.168.10.0/24)";
    if (!m_server.listen(m_config.address, m_config.port))
        return "cannot listen on " + Text(m_config.address) + ":" + std::to_string(m_config.port) + ": " +
               m_server.errorString().toStdString();
    m_server.setMaxPendingConnections(MaxClients);
    return {};
}

bool CScpiServer::Allowed(const QHostAddress& peer) const
{
    const QHostAddress plain = Plain(peer);
    if (plain.isLoopback())
        return true;
    return std::any_of(m_config.allow.begin(), m_config.allow.end(),
                       [&](const Subnet& subnet) { return plain.isInSubnet(subnet.first, subnet.second); });
}

void CScpiServer::OnNewConnection()
{
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        const QHostAddress peer = Plain(socket->peerAddress());
        const std::string name = Text(peer) + ":" + std::to_string(socket->peerPort());
        std::string refusal;
        // The allow list is checked before the client count. MaxClients counts live connections,
        // so a slot frees as soon as OnClosed erases one.
        if (!Allowed(peer))
            refusal = "not in the allow list";
        else if (m_connections.size() >= static_cast<std::size_t>(MaxClients))
            refusal = "already " + std::to_string(MaxClients) + " clients";
        if (!refusal.empty()) {
            if (m_log)
                m_log("SCPI: refused a connection from " + name + " (" + refusal + ")");
            // A refused socket is still pending and ours, so it is aborted and deleted here.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto* connection =
            new CScpiConnection(socket, m_nextId++, name, m_dispatcher, m_config.idleSeconds * 1000, m_log);
        connection->setParent(this);
        connect(connection, &CScpiConnection::closed, this, &CScpiServer::OnClosed);
        m_connections.push_back(connection);
    }
}

void CScpiServer::OnClosed(CScpiConnection* connection)
{
    // Release does nothing unless this client holds the lock. deleteLater is used because this
    // runs from the connection's own closed signal.
    m_lock.Release(connection->Session().Id());
    std::erase(m_connections, connection);
    connection->deleteLater();
}
