#pragma once

#include "CScpiServer.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class CSettingsStore;
class CTarvik;
class CTarvikAppDlg;
class IWallClock;

// The SCPI face as main wires it: what the command line asks (--scpi,
// --scpi-allow) over the settings in [SCPI] (Listen, Allow, IdleTimeout in
// seconds, SaveFolder), and the server over the window's or the headless
// model. Off unless one of them names where to listen. What it does or why
// it cannot is said on standard error.
class CScpiFront {
public:
    struct Request {
        std::string listen;              // "[ADDRESS:]PORT"; empty: the setting's
        std::vector<std::string> allow;  // networks; empty: the setting's
    };

    CScpiFront(Request request, std::shared_ptr<CSettingsStore> store, const IWallClock& wallClock);
    ~CScpiFront();

    // The reason a request cannot be served (empty when it can), checked
    // on the command line before anything starts.
    static std::string CheckListen(const std::string& text);
    static std::string CheckAllow(const std::string& text);

    void Start(CTarvikAppDlg& dialog);
    void StartHeadless(CTarvik& model);
    void Stop() { m_server.reset(); }
    CScpiServer* Server() const { return m_server.get(); }

private:
    void Serve(std::unique_ptr<CTarvikAppAutoProxy> proxy);
    std::optional<CScpiServer::Config> Configure();

    Request m_request;
    std::shared_ptr<CSettingsStore> m_store;
    const IWallClock& m_wallClock;
    std::unique_ptr<CScpiServer> m_server;
};
