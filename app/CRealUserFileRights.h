#pragma once

#include <sys/types.h>

// While alive, the calling thread opens files with the rights of the real
// user and group instead of extra effective ones (a set-user-id program):
// a path that a client names is then written only where the user who runs
// the program may write. Does nothing when the two already agree.
class CRealUserFileRights {
public:
    CRealUserFileRights();
    ~CRealUserFileRights();
    CRealUserFileRights(const CRealUserFileRights&) = delete;
    CRealUserFileRights& operator=(const CRealUserFileRights&) = delete;

    // False when the switch could not be made (files must not be written).
    bool IsValid() const { return m_valid; }
    // Whether the rights were switched.
    bool IsSwitched() const { return m_switched; }

private:
    bool m_valid = true;
    bool m_switched = false;
    uid_t m_savedUid = 0;
    gid_t m_savedGid = 0;
};
