#include "CStoreFile.h"

#include "CAtomicFile.h"
#include "CStoreText.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes the lock file (and so drops the flock) when the update ends. Read
// access is enough for flock(), so any user who may write the store can lock.
class LockFile {
public:
    enum class Wait {
        Block,
        DontBlock
    };
    LockFile(const std::string& path, mode_t mode, Wait wait)
        : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_CREAT, mode))
    {
        if (m_fd < 0)
            return;
        const int operation = LOCK_EX | (wait == Wait::DontBlock ? LOCK_NB : 0);
        int rc;
        do {
            rc = ::flock(m_fd, operation);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~LockFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    bool Locked() const { return m_fd >= 0; }

private:
    int m_fd;
};

}  // namespace

CStoreFile::CStoreFile(std::string path, bool privateFolder)
    : m_path(std::move(path)), m_private(privateFolder), m_ini(std::make_unique<CSimpleIniA>())
{
    Configure(*m_ini);
}

CStoreFile::~CStoreFile() = default;

void CStoreFile::Configure(CSimpleIniA& ini)
{
    ini.SetUnicode(false);
    ini.SetMultiKey(true);
    ini.SetMultiLine(false);
    ini.SetSpaces(false);
    ini.SetQuotes(false);
}

std::optional<CStoreFile::Identity> CStoreFile::IdentityOf(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    Identity id;
    id.device = info.st_dev;
    id.inode = info.st_ino;
    id.size = info.st_size;
    id.modifiedNs = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
    id.changedNs = static_cast<long long>(info.st_ctim.tv_sec) * 1000000000LL + info.st_ctim.tv_nsec;
    return id;
}

CStoreFile::Status CStoreFile::Load(const std::string& path, CSimpleIniA& ini, std::string& problem)
{
    ini.Reset();
    Configure(ini);
    problem.clear();
    std::string data;
    switch (CAtomicFile::Read(path, data, CAtomicFile::MaxReadSize, &problem)) {
    case CAtomicFile::ReadStatus::Missing:
        return Status::Missing;
    case CAtomicFile::ReadStatus::Failed:
        return Status::Unreadable;
    case CAtomicFile::ReadStatus::Ok:
        break;
    }
    // The parser stops at a NUL byte; such a file would lose data on rewrite.
    if (CStoreText::LooksBinary(data)) {
        problem = "holds binary bytes, not text";
        return Status::Unreadable;
    }
    if (ini.LoadData(data) < 0) {
        ini.Reset();
        problem = "cannot be parsed";
        return Status::Unreadable;
    }
    return Status::Ok;
}

CStoreFile::Status CStoreFile::Refresh()
{
    const std::optional<Identity> now = IdentityOf(m_path);
    if (m_cached && now == m_identity)
        return m_status;
    // The identity is taken before reading: a change during the read shows
    // at the next refresh.
    m_identity = now;
    m_cached = true;
    m_status = Load(m_path, *m_ini, m_problem);
    // A file that vanished between stat and read, or a refused path.
    if (m_status == Status::Missing)
        m_identity.reset();
    return m_status;
}

const char* CStoreFile::Find(const std::string& section, const std::string& name) const
{
    if (m_status != Status::Ok)
        return nullptr;
    return m_ini->GetValue(section.c_str(), name.c_str(), nullptr);
}

std::vector<std::string> CStoreFile::Sections() const
{
    std::vector<std::string> sections;
    if (m_status != Status::Ok)
        return sections;
    CSimpleIniA::TNamesDepend all;
    m_ini->GetAllSections(all);
    all.sort(CSimpleIniA::Entry::LoadOrder());
    for (const CSimpleIniA::Entry& entry : all)
        sections.emplace_back(entry.pItem);
    return sections;
}

std::vector<std::string> CStoreFile::Names(const std::string& section) const
{
    std::vector<std::string> names;
    if (m_status != Status::Ok)
        return names;
    CSimpleIniA::TNamesDepend all;
    m_ini->GetAllKeys(section.c_str(), all);
    all.sort(CSimpleIniA::Entry::LoadOrder());
    for (const CSimpleIniA::Entry& entry : all)
        names.emplace_back(entry.pItem);
    return names;
}

bool CStoreFile::MakeFolders(const std::string& folder) const
{
    const mode_t mode = m_private ? 0700 : 0755;
    std::string path;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        const std::size_t next = folder.find('/', pos + 1);
        path = folder.substr(0, next);
        pos = next;
        if (path.empty())
            continue;
        if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST)
            return false;
    }
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool CStoreFile::Apply(const std::vector<Change>& changes, std::string& problem)
{
    problem.clear();
    const auto slash = m_path.rfind('/');
    if (slash == std::string::npos || slash == 0) {
        problem = "is not a valid store path";
        return false;
    }
    if (!MakeFolders(m_path.substr(0, slash))) {
        problem = std::string("its folder cannot be created: ") + std::strerror(errno);
        return false;
    }

    LockFile lock(m_path + ".lock", m_private ? 0600 : 0644, LockFile::Wait::Block);
    if (!lock.Locked()) {
        problem = std::string("cannot be locked: ") + std::strerror(errno);
        return false;
    }

    // Under the lock the file is read afresh: another process may have
    // written it since the cached copy was taken.
    m_cached = false;
    if (Refresh() == Status::Unreadable) {
        problem = m_problem + "; it is left as it is";
        return false;
    }
    // A store made read-only stays as it is, though its folder is writable.
    if (m_status == Status::Ok && ::access(m_path.c_str(), W_OK) != 0) {
        problem = std::string("cannot be written: ") + std::strerror(errno);
        return false;
    }
    CSimpleIniA& ini = *m_ini;
    for (const Change& change : changes) {
        bool applied = false;
        if (change.stored)
            applied = ini.SetValue(change.section.c_str(), change.name.c_str(), change.stored->c_str(),
                                   nullptr, true) >= 0;
        else
            applied = ini.Delete(change.section.c_str(), change.name.c_str(), false);
        if (!applied) {
            m_cached = false;  // the copy holds part of a batch that was not written
            problem = change.stored ? "refused the value " + change.name
                                    : "has no value " + change.name + " to delete";
            return false;
        }
    }

    std::string data;
    const mode_t mode = CAtomicFile::ModeOf(m_path, m_private ? 0600 : 0644);
    const bool written = ini.Save(data, true) >= 0 && CAtomicFile::Replace(m_path, data, mode);
    if (!written)
        problem = std::string("cannot be written: ") + std::strerror(errno);
    // The next read takes the identity of whatever is on disk now.
    m_cached = false;
    m_status = Status::Ok;
    return written;
}

int CStoreFile::RemoveStaleTemporaries()
{
    const auto slash = m_path.rfind('/');
    if (slash == std::string::npos)
        return 0;
    const std::string folder = slash == 0 ? "/" : m_path.substr(0, slash);
    const std::string base = m_path.substr(slash + 1);
    const auto temporaries = [&] {
        std::vector<std::string> found;
        if (DIR* dir = ::opendir(folder.c_str())) {
            while (const dirent* entry = ::readdir(dir)) {
                if (CAtomicFile::IsTemporaryName(entry->d_name, base))
                    found.push_back(folder + "/" + entry->d_name);
            }
            ::closedir(dir);
        }
        return found;
    };
    // Nothing to do (and no lock file made) in the usual case.
    if (temporaries().empty())
        return 0;
    // A save holds the lock from creating its temporary file to renaming
    // it; while the lock is free, every temporary file is a crash's leftover.
    LockFile lock(m_path + ".lock", m_private ? 0600 : 0644, LockFile::Wait::DontBlock);
    if (!lock.Locked())
        return 0;
    int removed = 0;
    for (const std::string& path : temporaries()) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::unlink(path.c_str()) == 0)
            ++removed;
    }
    return removed;
}
