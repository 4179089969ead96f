/*
 * Keeps one CEventHandler per key, made on its first subscription. The map is locked only to find
 * or create a handler, and the handler's own locking covers subscribing and notifying.
 */
#include "CMultiObservable.h"

CMultiObservable::~CMultiObservable()
{
    std::lock_guard lock(m_mutex);
    m_handlers.clear();
}

std::size_t CMultiObservable::Subscribe(std::uint32_t key, const CLink& link)
{
    CEventHandler* handler;
    {
        std::lock_guard lock(m_mutex);
        // operator[] inserts an empty pointer for a new key, which is filled on the next line.
        auto& slot = m_handlers[key];
        if (!slot)
            slot = std::make_unique<CEventHandler>();
        handler = slot.get();
    }
    // Handlers live until destruction, so the pointer stays valid unlocked.
    return handler->Subscribe(link);
}

bool CMultiObservable::Unsubscribe(std::uint32_t key, const CLink& link)
{
    CEventHandler* handler = GetHandler(key);
    return handler != nullptr && handler->Unsubscribe(link);
}

void CMultiObservable::Notify(std::uint32_t key, const void* data)
{
    Notify(key, key, data);
}

void CMultiObservable::Notify(std::uint32_t key, std::uint32_t eventId, const void* data)
{
    if (CEventHandler* handler = GetHandler(key))
        handler->Notify(eventId, data);
}

CMultiObservable::CEventHandler* CMultiObservable::GetHandler(std::uint32_t key) const
{
    std::lock_guard lock(m_mutex);
    // The lookup never creates a handler, so Unsubscribe and Notify leave unknown keys absent.
    auto it = m_handlers.find(key);
    return it == m_handlers.end() ? nullptr : it->second.get();
}
