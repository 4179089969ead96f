/*
 * Decides from the start request and the SCPI section of the settings store whether a SCPI server
 * runs, and starts it over a proxy for either the dialog or a headless model. Configure merges the
 * two sources, with the request winning, and rejects the whole setup on any bad listen address or
 * network. Start and StartHeadless both lead into Serve, which builds the identity, starts the
 * server and keeps it only if it started. Problems are printed to stderr through Say.
 */
#include "CScpiFront.h"

#include "CRegistry.h"
#include "CTarvikApp.h"
#include "CTarvikAppAutoProxy.h"

#include <QSysInfo>

#include <cstdio>
#include <sstream>

namespace {

constexpr const char* kSection = "SCPI";

void Say(const std::string& text)
{
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

// Networks in a setting: separated by blanks or commas.
std::vector<std::string> Words(std::string text)
{
    // Commas become blanks, so a setting of a, b c splits into a, b and c. An empty setting gives
    // no networks.
    for (char& c : text)
        if (c == ',')
            c = ' ';
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

}  // namespace

CScpiFront::CScpiFront(Request request, std::shared_ptr<CSettingsStore> store, const IWallClock& wallClock)
    : m_request(std::move(request)), m_store(std::move(store)), m_wallClock(wallClock)
{}

CScpiFront::~CScpiFront() = default;

// Runs the parser only for its error text and drops the parsed value.
std::string CScpiFront::CheckListen(const std::string& text)
{
    std::string error;
    CScpiServer::ParseListen(text, error);
    return error;
}

std::string CScpiFront::CheckAllow(const std::string& text)
{
    std::string error;
    CScpiServer::ParseAllow(text, error);
    return error;
}

std::optional<CScpiServer::Config> CScpiFront::Configure()
{
    CRegistry registry(m_store);
    std::string listen = m_request.listen;
    if (listen.empty())
        listen = registry.GetString(kSection, "Listen", "");
    // No listen address from either source means SCPI was not asked for, and that case stays
    // silent. A bad address is reported.
    if (listen.empty())
        return std::nullopt;  // not asked for
    std::string error;
    const auto endpoint = CScpiServer::ParseListen(listen, error);
    if (!endpoint) {
        Say("SCPI is not served: " + error);
        return std::nullopt;
    }
    CScpiServer::Config config;
    config.address = endpoint->first;
    config.port = endpoint->second;
    const std::vector<std::string> allow =
        m_request.allow.empty() ? Words(registry.GetString(kSection, "Allow", "")) : m_request.allow;
    for (const std::string& network : allow) {
        const auto subnet = CScpiServer::ParseAllow(network, error);
        if (!subnet) {
            Say("SCPI is not served: " + error);
            return std::nullopt;
        }
        config.allow.push_back(*subnet);
    }
    config.idleSeconds = registry.GetInt(kSection, "IdleTimeout", CScpiServer::DefaultIdleSeconds);
    // A negative stored timeout falls back to the default; zero is kept.
    if (config.idleSeconds < 0)
        config.idleSeconds = CScpiServer::DefaultIdleSeconds;
    const std::string folder = registry.GetString(kSection, "SaveFolder", "");
    if (!folder.empty())
        config.saveFolder = folder;
    return config;
}

void CScpiFront::Start(CTarvikAppDlg& dialog)
{
    Serve(std::make_unique<CTarvikAppAutoProxy>(&dialog, m_wallClock));
}

void CScpiFront::StartHeadless(CTarvik& model)
{
    Serve(std::make_unique<CTarvikAppAutoProxy>(model, m_wallClock));
}

void CScpiFront::Serve(std::unique_ptr<CTarvikAppAutoProxy> proxy)
{
    // Any earlier server is dropped first, so a failed configuration or start leaves none running.
    m_server.reset();
    std::optional<CScpiServer::Config> config = Configure();
    if (!config)
        return;
    CScpiDispatcher::Identity identity;
    identity.serial = QSysInfo::machineHostName().toStdString();
    identity.version = CTarvikApp::GetProductVersion();
    // The address is copied here because config is moved into the server below.
    const QHostAddress address = config->address;
    auto server = std::make_unique<CScpiServer>(std::move(proxy), std::move(*config), identity, Say);
    const std::string problem = server->Start();
    if (!problem.empty()) {
        Say("SCPI is not served: " + problem);
        return;
    }
    m_server = std::move(server);
    Say("SCPI served on " + address.toString().toStdString() + ":" + std::to_string(m_server->Port()) +
        " (no authentication or encryption)");
}
