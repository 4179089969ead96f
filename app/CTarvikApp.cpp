/*
 * Runs the program's start-up. It names the settings store, and on "Install" runs the calibration
 * installer and exits with its result. Otherwise it reads the automation options, updates or
 * registers the automation server, and hands control to runMainWindow. ParseOption removes each
 * option it finds from m_commandLine, so later checks no longer see it.
 */
#include "CTarvikApp.h"

#include "CModuleVersion.h"
#include "CRegistry.h"
#include "IAutomationServer.h"

#include <cstdio>
#include <mutex>

CTarvikApp::CTarvikApp(std::string applicationName, std::string commandLine)
    : m_applicationName(std::move(applicationName)), m_commandLine(std::move(commandLine))
{}

CTarvikApp::~CTarvikApp() = default;

int CTarvikApp::InitInstance(const Startup& startup)
{
    // The settings store: company key and the executable's name.
    CRegistry::SetDefaultKeys(RegistryKey, m_applicationName);

    // An install run ends here, before the automation options are read. Its problems go to stderr
    // and the exit code is 0 on success, otherwise 1.
    if (startup.prompts != nullptr &&
        InstallCalibration(*startup.prompts, startup.automation, startup.store)) {
        const std::string problems = m_installReport->Describe();
        if (!problems.empty())
            std::fprintf(stderr, "%s", problems.c_str());
        return m_installReport->Succeeded() ? 0 : 1;
    }

    // Each option is removed when found, so test both.
    const bool embedding = ParseOption(m_commandLine, "Embedding");
    const bool automation = ParseOption(m_commandLine, "Automation");
    m_automated = embedding || automation;
    // Without an automation server, the options still set m_automated.
    if (startup.automation != nullptr) {
        if (m_automated)
            startup.automation->RegisterRunning();
        else
            startup.automation->UpdateRegistration();
    }

    // With no runMainWindow, start-up ends with exit code 0.
    return startup.runMainWindow ? startup.runMainWindow(*this) : 0;
}

bool CTarvikApp::InstallCalibration(IUserPrompts& prompts, IAutomationServer* automation,
                                    std::shared_ptr<CSettingsStore> store)
{
    if (!ParseOption(m_commandLine, "Install"))
        return false;
    if (automation != nullptr)
        automation->UpdateRegistration();
    CCalibrationInstaller installer(prompts, std::move(store));
    m_installReport = installer.Run();
    return true;
}

bool CTarvikApp::ParseOption(std::string& commandLine, std::string_view option)
{
    if (option.empty())
        return false;
    // Only '-' or '/' can start an option; the first one followed by the option's characters is
    // taken.
    for (std::size_t i = 0; i < commandLine.size(); ++i) {
        if (commandLine[i] != '-' && commandLine[i] != '/')
            continue;
        if (commandLine.compare(i + 1, option.size(), option) == 0 &&
            i + 1 + option.size() <= commandLine.size()) {
            // Erases the introducing character and the option's characters. "x /Installer" with
            // option "Install" leaves "x er".
            commandLine.erase(i, option.size() + 1);
            return true;
        }
    }
    return false;
}

std::string CTarvikApp::ApplicationNameFromPath(std::string_view path)
{
    const std::size_t slash = path.find_last_of('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    // A leading dot is kept, so ".hidden" stays whole. "/opt/app/tarvik.bin" gives "tarvik".
    if (dot != std::string_view::npos && dot > 0)
        name = name.substr(0, dot);
    return std::string(name);
}

std::string CTarvikApp::GetProductVersion()
{
    static std::once_flag once;
    static std::string version;
    // The version block is read only once, even with several callers. If it cannot be read, the
    // result stays an empty string for the rest of the run.
    std::call_once(once, [] {
        CModuleVersion module;
        if (module.GetFileVersionInfo(nullptr))
            version = module.GetValue("ProductVersion");
    });
    return version;
}
