#pragma once

#include "CScpiDispatcher.h"
#include "CScpiLock.h"

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class CScpiConnection;
class CTarvikAppAutoProxy;

// The instrument as a SCPI instrument on a raw TCP socket (port 5025 by
// convention), on the owner thread, never blocking it. Off unless asked;
// loopback unless an address is named, and any other address only with an
// allow list of client networks: a peer outside it is refused and logged.
// Many clients at once, at most MaxClients; one may hold the instrument for
// changes (SYSTem:LOCK), and lets go when it disconnects.
class CScpiServer final : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxClients = 32;
    static constexpr quint16 DefaultPort = 5025;
    static constexpr int DefaultIdleSeconds = 600;

    using Log = std::function<void(const std::string&)>;
    using Subnet = std::pair<QHostAddress, int>;

    struct Config {
        QHostAddress address = QHostAddress(QHostAddress::LocalHost);
        quint16 port = DefaultPort;
        std::vector<Subnet> allow;
        int idleSeconds = DefaultIdleSeconds;  // 0: never
        std::optional<std::filesystem::path> saveFolder;
    };

    // "[ADDRESS:]PORT" ("5025", "127.0.0.1:5025", "[::1]:5025"); nullopt
    // and `error` set when it is none.
    static std::optional<std::pair<QHostAddress, quint16>> ParseListen(const std::string& text,
                                                                       std::string& error);
    // "192.168.10.0/24" or an IPv6 network.
    static std::optional<Subnet> ParseAllow(const std::string& text, std::string& error);

    // `proxy` (the server's own, it becomes the owner) reaches the model.
    CScpiServer(std::unique_ptr<CTarvikAppAutoProxy> proxy, Config config, CScpiDispatcher::Identity identity,
                Log log);
    ~CScpiServer() override;

    // Listens; the reason when it cannot (empty when listening).
    std::string Start();
    quint16 Port() const { return m_server.serverPort(); }
    std::size_t ClientCount() const { return m_connections.size(); }
    bool Allowed(const QHostAddress& peer) const;

private:
    void OnNewConnection();
    void OnClosed(CScpiConnection* connection);

    std::unique_ptr<CTarvikAppAutoProxy> m_proxy;
    Config m_config;
    Log m_log;
    CScpiLock m_lock;
    CScpiDispatcher m_dispatcher;
    QTcpServer m_server;
    std::vector<CScpiConnection*> m_connections;  // children of this object
    int m_nextId = 1;
};
