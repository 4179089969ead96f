#include "CRealUserFileRights.h"

#include <sys/fsuid.h>
#include <unistd.h>

CRealUserFileRights::CRealUserFileRights()
{
    const uid_t realUid = ::getuid();
    const gid_t realGid = ::getgid();
    if (realUid == ::geteuid() && realGid == ::getegid())
        return;
    // The file-system ids belong to the calling thread: other threads keep
    // their rights. setfsuid returns the previous id and reports no error,
    // so the switch is checked by asking again.
    m_savedGid = static_cast<gid_t>(::setfsgid(realGid));
    m_savedUid = static_cast<uid_t>(::setfsuid(realUid));
    m_switched = true;
    m_valid = static_cast<uid_t>(::setfsuid(realUid)) == realUid &&
              static_cast<gid_t>(::setfsgid(realGid)) == realGid;
}

CRealUserFileRights::~CRealUserFileRights()
{
    if (!m_switched)
        return;
    ::setfsuid(m_savedUid);
    ::setfsgid(m_savedGid);
}
