#include "CRegistry.h"

#include "CStoreFile.h"
#include "CStoreText.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <unistd.h>

namespace {

std::mutex g_defaultsMutex;
std::string g_defaultCompany;
std::string g_defaultApplication;

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string HomeFolder()
{
    std::string home = Environment("HOME");
    if (!home.empty())
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/";
}

// Relative paths in the XDG variables are invalid and ignored.
std::string UserConfigRoot()
{
    const std::string configHome = Environment("XDG_CONFIG_HOME");
    if (!configHome.empty() && configHome.front() == '/')
        return configHome;
    return HomeFolder() + "/.config";
}

std::string MachineConfigRoot()
{
    const std::string dirs = Environment("XDG_CONFIG_DIRS");
    const std::string first = dirs.substr(0, dirs.find(':'));
    if (!first.empty() && first.front() == '/')
        return first;
    return "/etc/xdg";
}

std::string FormatDouble(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.12e", value);
    return text;
}

// strtol of a platform whose long is 32 bits: out-of-range text saturates.
std::int32_t TextToInt(const std::string& text)
{
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

}  // namespace

CRegistry::CRegistry()
{
    std::lock_guard lock(g_defaultsMutex);
    m_company = g_defaultCompany;
    m_application = g_defaultApplication;
}

CRegistry::CRegistry(std::string company, std::string application)
    : m_company(std::move(company)), m_application(std::move(application))
{}

CRegistry::~CRegistry() = default;

void CRegistry::SetDefaultKeys(const std::string& company, const std::string& application)
{
    std::lock_guard lock(g_defaultsMutex);
    g_defaultCompany = company;
    g_defaultApplication = application;
}

void CRegistry::SetCompanyName(const std::string& company)
{
    m_company = company;
}
const std::string& CRegistry::GetCompanyName() const
{
    return m_company;
}
void CRegistry::SetApplicationName(const std::string& application)
{
    m_application = application;
}
const std::string& CRegistry::GetApplicationName() const
{
    return m_application;
}
std::int32_t CRegistry::GetLastError() const
{
    return m_lastError;
}

std::string CRegistry::GetUserStorePath() const
{
    return StorePath(Scope::User);
}
std::string CRegistry::GetMachineStorePath() const
{
    return StorePath(Scope::Machine);
}

std::string CRegistry::StorePath(Scope scope) const
{
    if (!CStoreText::IsValidPathPart(m_company) || !CStoreText::IsValidPathPart(m_application + ".ini"))
        return {};
    const std::string root = scope == Scope::User ? UserConfigRoot() : MachineConfigRoot();
    return root + "/" + m_company + "/" + m_application + ".ini";
}

bool CRegistry::ReadText(Scope scope, const std::string& section, const std::string& name, std::string& text)
{
    const std::string path = StorePath(scope);
    if (path.empty() || !CStoreText::IsValidSection(section) || !CStoreText::IsValidName(name)) {
        m_lastError = EINVAL;
        return false;
    }
    CSimpleIniA ini;
    switch (CStoreFile(path, scope == Scope::User).Load(ini)) {
    case CStoreFile::Status::Missing:
        m_lastError = ENOENT;
        return false;
    case CStoreFile::Status::Unreadable:
        m_lastError = EIO;
        return false;
    case CStoreFile::Status::Ok:
        break;
    }
    const char* stored = ini.GetValue(section.c_str(), name.c_str(), nullptr);
    if (!stored) {
        m_lastError = ENOENT;
        return false;
    }
    text = CStoreText::Decode(stored);
    m_lastError = 0;
    return true;
}

std::int32_t CRegistry::ReadInt(Scope scope, const std::string& section, const std::string& name,
                                std::int32_t def)
{
    std::string text;
    return ReadText(scope, section, name, text) ? TextToInt(text) : def;
}

std::string CRegistry::ReadString(Scope scope, const std::string& section, const std::string& name,
                                  const std::string& def)
{
    std::string text;
    return ReadText(scope, section, name, text) ? text : def;
}

double CRegistry::ReadDouble(Scope scope, const std::string& section, const std::string& name, double def)
{
    std::string text;
    return ReadText(scope, section, name, text) ? std::strtod(text.c_str(), nullptr) : def;
}

bool CRegistry::Write(Scope scope, const std::string& section, const std::string& name, const char* text)
{
    const std::string path = StorePath(scope);
    if (path.empty() || !CStoreText::IsValidSection(section) || !CStoreText::IsValidName(name))
        return false;
    const std::string stored = text ? CStoreText::Encode(text) : std::string();
    return CStoreFile(path, scope == Scope::User).Update([&](CSimpleIniA& ini) {
        if (!text)
            return ini.Delete(section.c_str(), name.c_str(), false);
        return ini.SetValue(section.c_str(), name.c_str(), stored.c_str(), nullptr, true) >= 0;
    });
}

bool CRegistry::Exists(Scope scope, const std::string& section, const std::string& name)
{
    const std::string path = StorePath(scope);
    if (path.empty() || !CStoreText::IsValidSection(section) || !CStoreText::IsValidName(name))
        return false;
    CSimpleIniA ini;
    if (CStoreFile(path, scope == Scope::User).Load(ini) != CStoreFile::Status::Ok)
        return false;
    return ini.GetValue(section.c_str(), name.c_str(), nullptr) != nullptr;
}

std::int32_t CRegistry::GetInt(const std::string& section, const std::string& name, std::int32_t def)
{
    const std::int32_t value = ReadInt(Scope::User, section, name, def);
    return m_lastError == 0 ? value : ReadInt(Scope::Machine, section, name, def);
}

std::string CRegistry::GetString(const std::string& section, const std::string& name, const std::string& def)
{
    std::string value = ReadString(Scope::User, section, name, def);
    return m_lastError == 0 ? value : ReadString(Scope::Machine, section, name, def);
}

double CRegistry::GetDouble(const std::string& section, const std::string& name, double def)
{
    const double value = ReadDouble(Scope::User, section, name, def);
    return m_lastError == 0 ? value : ReadDouble(Scope::Machine, section, name, def);
}

bool CRegistry::SetInt(const std::string& section, const std::string& name, std::int32_t value)
{
    return Write(Scope::User, section, name, std::to_string(value).c_str());
}

bool CRegistry::SetString(const std::string& section, const std::string& name, const char* text)
{
    return Write(Scope::User, section, name, text);
}

bool CRegistry::SetString(const std::string& section, const std::string& name, const std::string& text)
{
    return Write(Scope::User, section, name, text.c_str());
}

bool CRegistry::SetDouble(const std::string& section, const std::string& name, double value)
{
    return Write(Scope::User, section, name, FormatDouble(value).c_str());
}

bool CRegistry::ValueExists(const std::string& section, const std::string& name)
{
    return Exists(Scope::User, section, name);
}

std::int32_t CRegistry::GetMachineInt(const std::string& section, const std::string& name, std::int32_t def)
{
    return ReadInt(Scope::Machine, section, name, def);
}

std::string CRegistry::GetMachineString(const std::string& section, const std::string& name,
                                        const std::string& def)
{
    return ReadString(Scope::Machine, section, name, def);
}

double CRegistry::GetMachineDouble(const std::string& section, const std::string& name, double def)
{
    return ReadDouble(Scope::Machine, section, name, def);
}

bool CRegistry::SetMachineInt(const std::string& section, const std::string& name, std::int32_t value)
{
    return Write(Scope::Machine, section, name, std::to_string(value).c_str());
}

bool CRegistry::SetMachineString(const std::string& section, const std::string& name, const char* text)
{
    return Write(Scope::Machine, section, name, text);
}

bool CRegistry::SetMachineString(const std::string& section, const std::string& name, const std::string& text)
{
    return Write(Scope::Machine, section, name, text.c_str());
}

bool CRegistry::SetMachineDouble(const std::string& section, const std::string& name, double value)
{
    return Write(Scope::Machine, section, name, FormatDouble(value).c_str());
}

bool CRegistry::MachineValueExists(const std::string& section, const std::string& name)
{
    return Exists(Scope::Machine, section, name);
}
