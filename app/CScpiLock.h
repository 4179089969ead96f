#pragma once

#include <string>

// Which client holds the instrument for changes. While one holds it, the
// others may only query; with none holding it, anyone may change.
class CScpiLock {
public:
    // False when another client holds it.
    bool Take(int client, const std::string& peer);
    void Release(int client);
    bool HeldByOther(int client) const { return m_owner != 0 && m_owner != client; }
    bool HeldBy(int client) const { return m_owner != 0 && m_owner == client; }
    bool IsFree() const { return m_owner == 0; }
    const std::string& OwnerPeer() const { return m_ownerPeer; }

private:
    int m_owner = 0;
    std::string m_ownerPeer;
};
