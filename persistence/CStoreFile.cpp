#include "CStoreFile.h"

#include "CAtomicFile.h"
#include "CStoreText.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes the lock file (and so drops the flock) when the update ends. Read
// access is enough for flock(), so any user who may write the store can lock.
class LockFile {
public:
    explicit LockFile(const std::string& path, mode_t mode)
        : m_fd(::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, mode))
    {
        if (m_fd < 0)
            return;
        int rc;
        do {
            rc = ::flock(m_fd, LOCK_EX);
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
    : m_path(std::move(path)), m_private(privateFolder)
{}

void CStoreFile::Configure(CSimpleIniA& ini)
{
    ini.SetUnicode(false);
    ini.SetMultiKey(true);
    ini.SetMultiLine(false);
    ini.SetSpaces(false);
    ini.SetQuotes(false);
}

CStoreFile::Status CStoreFile::Load(CSimpleIniA& ini) const
{
    ini.Reset();
    Configure(ini);
    std::string data;
    switch (CAtomicFile::Read(m_path, data)) {
    case CAtomicFile::ReadStatus::Missing:
        return Status::Missing;
    case CAtomicFile::ReadStatus::Failed:
        return Status::Unreadable;
    case CAtomicFile::ReadStatus::Ok:
        break;
    }
    // The parser stops at a NUL byte; such a file would lose data on rewrite.
    if (CStoreText::LooksBinary(data))
        return Status::Unreadable;
    if (ini.LoadData(data) < 0) {
        ini.Reset();
        return Status::Unreadable;
    }
    return Status::Ok;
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

bool CStoreFile::Update(const std::function<bool(CSimpleIniA&)>& change) const
{
    const auto slash = m_path.rfind('/');
    if (slash == std::string::npos || slash == 0 || !MakeFolders(m_path.substr(0, slash)))
        return false;

    LockFile lock(m_path + ".lock", m_private ? 0600 : 0644);
    if (!lock.Locked())
        return false;

    CSimpleIniA ini;
    if (Load(ini) == Status::Unreadable)
        return false;
    // A store made read-only stays as it is, though its folder is writable.
    if (::access(m_path.c_str(), F_OK) == 0 && ::access(m_path.c_str(), W_OK) != 0)
        return false;
    if (!change(ini))
        return false;

    std::string data;
    if (ini.Save(data, true) < 0)
        return false;
    const mode_t mode = CAtomicFile::ModeOf(m_path, m_private ? 0600 : 0644);
    return CAtomicFile::Replace(m_path, data, mode);
}
