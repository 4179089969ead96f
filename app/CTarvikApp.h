#pragma once

#include "CAppLock.h"
#include "CCalibrationInstaller.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class CSettingsStore;
class CTarvikAppDlg;
class IAutomationServer;
class IUserPrompts;

// The program's application object: names the settings store, handles the
// program's own option "Install" (the install run copies the calibration and
// ends without a window), starts the automation server, and runs the main
// window. main makes the one the program has and hands it on.
class CTarvikApp {
public:
    static constexpr const char* RegistryKey = "Zelvorix";
    static constexpr const char* ProfileName = "Zelvorix Tarvik plus";

    struct Startup {
        IUserPrompts* prompts = nullptr;          // the install run's warning
        IAutomationServer* automation = nullptr;  // may be null
        // The settings store of the run; the install run writes into it.
        std::shared_ptr<CSettingsStore> store;
        // Shows the main window until it closes; returns the exit code.
        std::function<int(CTarvikApp&)> runMainWindow;
    };

    // `applicationName`: the executable's base name; `commandLine`: the
    // program's Windows-style options ("-Install", "/Embedding", ...).
    CTarvikApp(std::string applicationName, std::string commandLine);
    ~CTarvikApp();
    CTarvikApp(const CTarvikApp&) = delete;
    CTarvikApp& operator=(const CTarvikApp&) = delete;

    // The start-up sequence; returns the process exit code.
    int InitInstance(const Startup& startup);

    // True when "Install" was on the command line and the install ran (its
    // report in InstallReport()); false for a normal start.
    bool InstallCalibration(IUserPrompts& prompts, IAutomationServer* automation,
                            std::shared_ptr<CSettingsStore> store);
    const std::optional<CCalibrationInstaller::Report>& InstallReport() const { return m_installReport; }

    // Finds "-<option>" or "/<option>" (case-sensitive, compared over the
    // option's length, so "/Installer" matches "Install") and removes the
    // introducing character and the option's characters from the line.
    static bool ParseOption(std::string& commandLine, std::string_view option);

    // The executable's file name without its directory and extension.
    static std::string ApplicationNameFromPath(std::string_view path);

    // "ProductVersion" of the program's version block, read once.
    static std::string GetProductVersion();

    const std::string& ApplicationName() const { return m_applicationName; }
    const std::string& CommandLine() const { return m_commandLine; }
    // Started by an automation client (-Embedding or -Automation).
    bool IsAutomated() const { return m_automated; }

    // The main window while it runs (null otherwise).
    void SetMainDialog(CTarvikAppDlg* dialog) { m_mainDialog = dialog; }
    CTarvikAppDlg* MainDialog() const { return m_mainDialog; }

    // Held by every automation client; the main window does not close
    // while it is held.
    CAppLock& AppLock() { return m_appLock; }

private:
    std::string m_applicationName;
    std::string m_commandLine;
    bool m_automated = false;
    std::optional<CCalibrationInstaller::Report> m_installReport;
    CTarvikAppDlg* m_mainDialog = nullptr;
    CAppLock m_appLock;
};
