#pragma once

#include "CLink.h"
#include "EventRecord.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

// Publish and subscribe: a list of links in subscription order. Notify
// calls each link with an EventRecord* as its parameter.
//
// Threads: notifications run on the notifier's thread. Observers that own
// widgets must marshal a copy of the data to their own thread; the data
// pointer is valid only during the call. The list itself is guarded, so
// links may be added and removed from any thread and from inside a
// callback. When Unsubscribe returns on a thread other than the one that is
// calling the link, that link is no longer being called and will not be
// called again (so its receiver may be destroyed); a callback therefore must
// not wait for a thread that is unsubscribing it.
//
// Notification visits links by position: the count is taken once, and the
// link at position i is looked up afresh for each i. A link added during a
// notification is not called by it; removing a link shifts the later ones
// down, so the link right behind a removed one misses that notification.
class CObservable {
public:
    static constexpr std::uint32_t kDestroyEvent = 1;

    explicit CObservable(bool notifyOnDestroy = false);
    // Removes every link from the head; with notify-on-destroy set, each
    // removed link is called once with (kDestroyEvent, null, this).
    virtual ~CObservable();

    CObservable(const CObservable&) = delete;
    CObservable& operator=(const CObservable&) = delete;

    // Appends the link at the tail and returns its position (0-based). The
    // same link may be subscribed twice and is then called twice.
    std::size_t Subscribe(const CLink& link);
    // Removes the first link equal to `link`; false if there was none.
    bool Unsubscribe(const CLink& link);
    // Calls every callable link with the record (eventId, data, this).
    void Notify(std::uint32_t eventId, const void* data = nullptr);

    std::size_t GetCount() const;
    bool GetNotifyOnDestroy() const { return m_notifyOnDestroy; }

private:
    struct InFlight {
        std::thread::id thread;
        CLink link;
    };

    void CallLink(const CLink& link, EventRecord& record);

    const bool m_notifyOnDestroy;
    mutable std::mutex m_mutex;
    std::condition_variable m_callDone;
    std::vector<CLink> m_links;
    std::vector<InFlight> m_inFlight;
};
