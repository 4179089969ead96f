/*
 * Implements the two-scope settings front end: each public getter and setter forwards to a private
 * helper that takes the scope, and every helper checks the section and value names with CStoreText
 * before it touches a store. Reads go through ReadText, which turns the store's lookup result into
 * m_lastError and hands the text to the number parsers. The user-scope getters then test
 * m_lastError to decide whether to retry in the machine scope. Writes turn numbers into text and
 * either pass a one-change list to the store or, between BeginBatch and CommitBatch, queue it for
 * its scope. Store() returns the store handed in at construction, or builds one for the current
 * names and paths and caches it.
 */
#include "CRegistry.h"

#include "CStoreText.h"
#include "NumberText.h"

#include <cerrno>
#include <cmath>
#include <mutex>

namespace {

// Guards the process-wide default names, which SetDefaultKeys writes and the default constructor
// copies.
std::mutex g_defaultsMutex;
std::string g_defaultCompany;
std::string g_defaultApplication;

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

CRegistry::CRegistry(std::shared_ptr<CSettingsStore> store) : m_handed(std::move(store))
{
    // A null store leaves both names empty, and Store() then builds a store of its own.
    if (m_handed) {
        m_company = m_handed->Company();
        m_application = m_handed->Application();
    }
}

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
    // Renaming away from the handed store's name drops that store, so Store() builds its own for
    // the new names; setting the same name keeps it.
    if (m_handed && m_handed->Company() != company)
        m_handed.reset();
}
const std::string& CRegistry::GetCompanyName() const
{
    return m_company;
}
void CRegistry::SetApplicationName(const std::string& application)
{
    m_application = application;
    if (m_handed && m_handed->Application() != application)
        m_handed.reset();
}
const std::string& CRegistry::GetApplicationName() const
{
    return m_application;
}
std::int32_t CRegistry::GetLastError() const
{
    return m_lastError;
}

std::shared_ptr<CSettingsStore> CRegistry::Store() const
{
    if (m_handed)
        return m_handed;
    // The paths are recomputed from the environment on every call, so a changed XDG variable or a
    // changed name replaces the cached store at the next call. A caller still holding the old
    // shared_ptr keeps that store alive.
    const CSettingsStore::Paths paths = CSettingsStore::PathsFor(m_company, m_application);
    if (!m_own || m_own->GetPaths() != paths || m_own->Company() != m_company ||
        m_own->Application() != m_application)
        m_own = std::make_shared<CSettingsStore>(m_company, m_application, paths);
    return m_own;
}

std::string CRegistry::GetUserStorePath() const
{
    return Store()->Path(CSettingsStore::Scope::User);
}
std::string CRegistry::GetMachineStorePath() const
{
    return Store()->Path(CSettingsStore::Scope::Machine);
}

CSettingsStore::Scope CRegistry::StoreScope(Scope scope)
{
    return scope == Scope::User ? CSettingsStore::Scope::User : CSettingsStore::Scope::Machine;
}

bool CRegistry::ReadText(Scope scope, const std::string& section, const std::string& name, std::string& text)
{
    // Names are checked before any file access; a refused name reports EINVAL, the same as a store
    // without a usable path.
    if (!CStoreText::IsValidSection(section) || !CStoreText::IsValidName(name)) {
        m_lastError = EINVAL;
        return false;
    }
    switch (Store()->Read(StoreScope(scope), section, name, text)) {
    case CSettingsStore::Lookup::Found:
        m_lastError = 0;
        return true;
    case CSettingsStore::Lookup::Missing:
        m_lastError = ENOENT;
        return false;
    case CSettingsStore::Lookup::Unreadable:
        m_lastError = EIO;
        return false;
    case CSettingsStore::Lookup::Refused:
        break;
    }
    // Reached for Lookup::Refused, which breaks out of the switch above.
    m_lastError = EINVAL;
    return false;
}

std::int32_t CRegistry::ReadInt(Scope scope, const std::string& section, const std::string& name,
                                std::int32_t def)
{
    std::string text;
    if (!ReadText(scope, section, name, text))
        return def;
    // A value that exists but is not int32 text, such as "12abc", sets EILSEQ so callers can tell
    // it from a missing value; the default is still returned.
    const std::optional<std::int32_t> value = NumberText::ParseInt32(text);
    if (!value) {
        m_lastError = EILSEQ;
        return def;
    }
    return *value;
}

std::string CRegistry::ReadString(Scope scope, const std::string& section, const std::string& name,
                                  const std::string& def)
{
    std::string text;
    // The default is returned for every failure, and m_lastError, set by ReadText, tells the
    // reasons apart.
    return ReadText(scope, section, name, text) ? text : def;
}

double CRegistry::ReadDouble(Scope scope, const std::string& section, const std::string& name, double def)
{
    std::string text;
    if (!ReadText(scope, section, name, text))
        return def;
    const std::optional<double> value = NumberText::ParseDouble(text);
    if (!value) {
        m_lastError = EILSEQ;
        return def;
    }
    return *value;
}

bool CRegistry::Write(Scope scope, const std::string& section, const std::string& name, const char* text)
{
    // Unlike reads, a refused name here leaves m_lastError unchanged; writes report only through
    // the return value.
    if (!CStoreText::IsValidSection(section) || !CStoreText::IsValidName(name))
        return false;
    // A null text leaves the change without text, which the store applies as a delete.
    CSettingsStore::Change change{section, name, std::nullopt};
    if (text)
        change.text = std::string(text);
    // Queued changes are only applied at CommitBatch, so true here does not mean the value will
    // reach the file.
    if (m_batching) {
        (scope == Scope::User ? m_userBatch : m_machineBatch).push_back(std::move(change));
        return true;
    }
    // Outside a batch each write is its own one-change batch, with its own lock and file
    // replacement.
    return Store()->Write(StoreScope(scope), {change});
}

bool CRegistry::WriteInt(Scope scope, const std::string& section, const std::string& name, std::int32_t value)
{
    return Write(scope, section, name, NumberText::Integer(value).c_str());
}

bool CRegistry::WriteDouble(Scope scope, const std::string& section, const std::string& name, double value)
{
    // Refused before any text is formed, so nothing is queued even while batching.
    if (!std::isfinite(value))
        return false;
    // Twelve digits after the point give 13 significant digits in the stored text.
    return Write(scope, section, name, NumberText::Scientific(value, 12).c_str());
}

bool CRegistry::Exists(Scope scope, const std::string& section, const std::string& name)
{
    if (!CStoreText::IsValidSection(section) || !CStoreText::IsValidName(name))
        return false;
    std::string text;
    // Exists reads the store directly, so it leaves m_lastError unchanged and treats an unreadable
    // store as not holding the value.
    return Store()->Read(StoreScope(scope), section, name, text) == CSettingsStore::Lookup::Found;
}

void CRegistry::BeginBatch()
{
    // Starting a batch discards any writes still queued by an uncommitted one.
    CancelBatch();
    m_batching = true;
}

void CRegistry::CancelBatch()
{
    m_batching = false;
    m_userBatch.clear();
    m_machineBatch.clear();
}

CRegistry::BatchResult CRegistry::CommitBatch()
{
    BatchResult result;
    // The store is fetched once, so both scopes go to the same store even if the environment
    // changes between the two writes.
    const std::shared_ptr<CSettingsStore> store = Store();
    // The scopes are written separately: the user write can succeed while the machine write fails,
    // and nothing is rolled back.
    result.userWritten = store->Write(CSettingsStore::Scope::User, m_userBatch, &result.userProblem);
    result.machineWritten =
        store->Write(CSettingsStore::Scope::Machine, m_machineBatch, &result.machineProblem);
    // The batch ends and its changes are dropped whatever the outcome, so the caller must queue
    // failed changes again.
    CancelBatch();
    return result;
}

std::int32_t CRegistry::GetInt(const std::string& section, const std::string& name, std::int32_t def)
{
    const std::int32_t value = ReadInt(Scope::User, section, name, def);
    // Only a full success in the user scope stops the fallback. A missing value, an unreadable
    // file or EILSEQ there all retry in the machine scope, and m_lastError ends as that read's
    // status. For example, user "abc" and machine "7" give 7 with error 0.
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
    // The plain setters write only the user scope, never the machine scope the getters fall back
    // to.
    return WriteInt(Scope::User, section, name, value);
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
    return WriteDouble(Scope::User, section, name, value);
}

bool CRegistry::ValueExists(const std::string& section, const std::string& name)
{
    // Checks only the user scope, with no machine fallback, unlike the getters.
    return Exists(Scope::User, section, name);
}

std::int32_t CRegistry::GetMachineInt(const std::string& section, const std::string& name, std::int32_t def)
{
    // The machine result and its status are final; nothing is retried.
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
    return WriteInt(Scope::Machine, section, name, value);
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
    return WriteDouble(Scope::Machine, section, name, value);
}

bool CRegistry::MachineValueExists(const std::string& section, const std::string& name)
{
    return Exists(Scope::Machine, section, name);
}
