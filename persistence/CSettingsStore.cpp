/*
 * Maps a company and application to a user and a machine INI path under the XDG variables, and
 * serializes all access to the two CStoreFile objects with one mutex. Read, Sections, Names and
 * Problem each refresh the file first, so changes made by other processes are picked up. Reads
 * decode the stored text, and Write encodes every change before it takes the lock. A scope whose
 * path is empty has no file and reads as Refused or as empty. TakeNewProblems keeps the path and
 * problem pairs already reported, so each unreadable state is announced once.
 */
#include "CSettingsStore.h"

#include "CStoreFile.h"
#include "CStoreText.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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
    // An empty HOME falls back to the password database entry, then to "/".
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/";
}

// Relative paths in the XDG variables are invalid and ignored.
std::string UserConfigRoot()
{
    std::string configHome = Environment("XDG_CONFIG_HOME");
    // A relative value is ignored, so XDG_CONFIG_HOME=config gives $HOME/.config.
    if (!configHome.empty() && configHome.front() == '/')
        return configHome;
    return HomeFolder() + "/.config";
}

std::string MachineConfigRoot()
{
    const std::string dirs = Environment("XDG_CONFIG_DIRS");
    // Only the first colon-separated entry is used: "/opt/xdg:/etc/xdg" gives "/opt/xdg", and with
    // no colon the whole value is kept.
    std::string first = dirs.substr(0, dirs.find(':'));
    if (!first.empty() && first.front() == '/')
        return first;
    return "/etc/xdg";
}

}  // namespace

CSettingsStore::Paths CSettingsStore::PathsFor(const std::string& company, const std::string& application)
{
    // The application is checked with ".ini" appended, the file's actual name; a refused name
    // gives two empty paths, which File() treats as no file.
    if (!CStoreText::IsValidPathPart(company) || !CStoreText::IsValidPathPart(application + ".ini"))
        return {};
    const std::string tail = "/" + company + "/" + application + ".ini";
    return Paths{UserConfigRoot() + tail, MachineConfigRoot() + tail};
}

CSettingsStore::CSettingsStore(const std::string& company, const std::string& application)
    : CSettingsStore(company, application, PathsFor(company, application))
{}

// m_paths is declared before m_user and m_machine, so it is initialized first and the file objects
// can be built from it. The user file gets 0700 folders and 0600 files, the machine file 0755 and
// 0644.
CSettingsStore::CSettingsStore(std::string company, std::string application, Paths paths)
    : m_company(std::move(company)), m_application(std::move(application)), m_paths(std::move(paths)),
      m_user(std::make_unique<CStoreFile>(m_paths.user, true)),
      m_machine(std::make_unique<CStoreFile>(m_paths.machine, false))
{}

CSettingsStore::~CSettingsStore() = default;

const std::string& CSettingsStore::Path(Scope scope) const
{
    return scope == Scope::User ? m_paths.user : m_paths.machine;
}

CStoreFile* CSettingsStore::File(Scope scope)
{
    // An empty path means the scope has no file, and callers report Refused or an empty result.
    if (Path(scope).empty())
        return nullptr;
    return scope == Scope::User ? m_user.get() : m_machine.get();
}

std::string CSettingsStore::Describe(const CStoreFile& file) const
{
    return file.Path() + ": " + file.Problem();
}

CSettingsStore::Lookup CSettingsStore::Read(Scope scope, const std::string& section, const std::string& name,
                                            std::string& text)
{
    std::lock_guard lock(m_mutex);
    CStoreFile* file = File(scope);
    if (file == nullptr)
        return Lookup::Refused;
    // Refresh reloads only when the file's identity has changed since the last load.
    switch (file->Refresh()) {
    case CStoreFile::Status::Missing:
        return Lookup::Missing;
    case CStoreFile::Status::Unreadable:
        return Lookup::Unreadable;
    case CStoreFile::Status::Ok:
        break;
    }
    // A readable file that lacks the section or value reports Missing, the same as no file at all.
    const char* stored = file->Find(section, name);
    if (stored == nullptr)
        return Lookup::Missing;
    text = CStoreText::Decode(stored);
    return Lookup::Found;
}

std::vector<std::string> CSettingsStore::Sections(Scope scope)
{
    std::lock_guard lock(m_mutex);
    CStoreFile* file = File(scope);
    if (file == nullptr || file->Refresh() != CStoreFile::Status::Ok)
        return {};
    return file->Sections();
}

std::vector<std::string> CSettingsStore::Names(Scope scope, const std::string& section)
{
    std::lock_guard lock(m_mutex);
    CStoreFile* file = File(scope);
    if (file == nullptr || file->Refresh() != CStoreFile::Status::Ok)
        return {};
    return file->Names(section);
}

std::string CSettingsStore::WriteProblem(Scope scope) const
{
    const std::string& file = Path(scope);
    if (file.empty())
        return "no file for these settings";
    std::string path = file;
    // Walks up from the store file to the first path that exists and tests write access there. For
    // /home/u/.config/co/app.ini when only /home/u/.config exists, that folder needs W_OK and
    // X_OK. The method takes no lock and uses no cached file state.
    for (;;) {
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0) {
            // The file itself, or the folder the missing part is made in.
            if (path != file && !S_ISDIR(info.st_mode))
                return path + ": " + std::strerror(ENOTDIR);
            if (::access(path.c_str(), path == file ? W_OK : W_OK | X_OK) == 0)
                return {};
            return path + ": " + std::strerror(errno);
        }
        const auto slash = path.rfind('/');
        // Reaching "/" with nothing found, or a path without a slash, ends the walk.
        if (slash == std::string::npos || path == "/")
            return file + ": no folder above it exists";
        // A path like "/etc" steps to "/" rather than to an empty string.
        path = slash == 0 ? std::string("/") : path.substr(0, slash);
    }
}

std::string CSettingsStore::Problem(Scope scope)
{
    std::lock_guard lock(m_mutex);
    CStoreFile* file = File(scope);
    // Only an unreadable file has a problem; a missing file or a scope without a path gives empty
    // text.
    if (file == nullptr || file->Refresh() != CStoreFile::Status::Unreadable)
        return {};
    return Describe(*file);
}

bool CSettingsStore::Write(Scope scope, const std::vector<Change>& changes, std::string* problem)
{
    // An empty batch returns before locking, so the file is not even looked at.
    if (changes.empty())
        return true;
    std::vector<CStoreFile::Change> stored;
    stored.reserve(changes.size());
    // Encoding needs no shared state, so it is done before the mutex is taken.
    for (const Change& change : changes) {
        std::optional<std::string> text;
        if (change.text)
            text = CStoreText::Encode(*change.text);
        stored.push_back(CStoreFile::Change{change.section, change.name, std::move(text)});
    }
    std::lock_guard lock(m_mutex);
    CStoreFile* file = File(scope);
    if (file == nullptr) {
        if (problem)
            *problem = "no usable store file for the names \"" + m_company + "\", \"" + m_application + "\"";
        return false;
    }
    std::string reason;
    // Apply creates the folders, takes the file lock, reloads and replaces the file; reason says
    // why it failed.
    const bool written = file->Apply(stored, reason);
    if (!written && problem)
        *problem = file->Path() + ": " + reason;
    return written;
}

std::vector<std::string> CSettingsStore::TakeNewProblems()
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> problems;
    // A scope without a path is skipped.
    for (CStoreFile* file : {File(Scope::User), File(Scope::Machine)}) {
        if (file == nullptr)
            continue;
        const bool unreadable = file->Refresh() == CStoreFile::Status::Unreadable;
        // A file that became readable may be reported again if it breaks.
        for (auto it = m_reported.lower_bound(file->Path() + "\n"); it != m_reported.end();) {
            // A file's entries sit together in the sorted set, starting at "<path>\n"; the scan
            // stops at the first entry for another path.
            if (it->compare(0, file->Path().size() + 1, file->Path() + "\n") != 0)
                break;
            // While the file stays unreadable its entries are kept, so the same problem is not
            // reported twice; a different problem text still makes a new entry.
            it = unreadable ? std::next(it) : m_reported.erase(it);
        }
        // insert().second is true only for a path and problem pair not yet in the set.
        if (unreadable && m_reported.insert(file->Path() + "\n" + file->Problem()).second)
            problems.push_back(Describe(*file) + "; its settings are not used and the file is left as it is");
    }
    return problems;
}

int CSettingsStore::RemoveStaleTemporaries()
{
    std::lock_guard lock(m_mutex);
    int removed = 0;
    // The count is summed over both scopes' folders.
    for (CStoreFile* file : {File(Scope::User), File(Scope::Machine)}) {
        if (file != nullptr)
            removed += file->RemoveStaleTemporaries();
    }
    return removed;
}
