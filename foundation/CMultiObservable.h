#pragma once

#include "CObservable.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

// One observer list per event key. A key's handler is created on its first
// subscription and stays until the multi-observable is destroyed, even when
// its list runs empty. Same threading rules as CObservable.
class CMultiObservable {
public:
    // The list of one key; it never notifies on destroy.
    class CEventHandler : public CObservable {
    public:
        CEventHandler() : CObservable(false) {}
    };

    CMultiObservable() = default;
    // Deletes every handler; their lists are emptied silently.
    virtual ~CMultiObservable();

    CMultiObservable(const CMultiObservable&) = delete;
    CMultiObservable& operator=(const CMultiObservable&) = delete;

    // Subscribes the link to the key's handler, creating the handler if
    // needed; returns the link's position in that handler's list.
    std::size_t Subscribe(std::uint32_t key, const CLink& link);
    // False when the key has no handler or the link is not in it.
    bool Unsubscribe(std::uint32_t key, const CLink& link);
    // Notifies the key's handler (if any) with event id = key.
    void Notify(std::uint32_t key, const void* data = nullptr);
    // Notifies the key's handler (if any) with the given event id.
    void Notify(std::uint32_t key, std::uint32_t eventId, const void* data);

    // The key's handler, or null when the key was never subscribed.
    CEventHandler* GetHandler(std::uint32_t key) const;

private:
    mutable std::mutex m_mutex;
    std::unordered_map<std::uint32_t, std::unique_ptr<CEventHandler>> m_handlers;
};
