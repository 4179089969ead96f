#pragma once

// Start-up hooks of the automation server: how the program offers its
// instrument to other programs. The application calls exactly one of the
// two registration hooks at start.
class IAutomationServer {
public:
    virtual ~IAutomationServer() = default;

    // Launched for a client (-Embedding or -Automation): offer the running
    // program's automation object so the client can connect.
    virtual void RegisterRunning() = 0;
    // Ordinary start and install run: refresh the system's registration of
    // the automation service.
    virtual void UpdateRegistration() = 0;
};

// No automation: both hooks do nothing.
class CNullAutomationServer final : public IAutomationServer {
public:
    void RegisterRunning() override {}
    void UpdateRegistration() override {}
};
