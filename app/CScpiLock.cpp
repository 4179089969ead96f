/*
 * Holds one owner by client id, with 0 meaning free. The owner retaking it succeeds.
 */
#include "CScpiLock.h"

bool CScpiLock::Take(int client, const std::string& peer)
{
    if (HeldByOther(client))
        return false;
    m_owner = client;
    m_ownerPeer = peer;
    return true;
}

void CScpiLock::Release(int client)
{
    if (m_owner != client)
        return;
    m_owner = 0;
    m_ownerPeer.clear();
}
