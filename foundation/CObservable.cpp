#include "CObservable.h"

#include <algorithm>

CObservable::CObservable(bool notifyOnDestroy) : m_notifyOnDestroy(notifyOnDestroy) {}

CObservable::~CObservable()
{
    // Remove from the head, one at a time, so a subscriber that unsubscribes
    // another one from its destroy callback is honoured.
    for (;;) {
        CLink link;
        {
            std::lock_guard lock(m_mutex);
            if (m_links.empty())
                break;
            link = m_links.front();
            m_links.erase(m_links.begin());
        }
        if (m_notifyOnDestroy) {
            EventRecord record{kDestroyEvent, nullptr, this};
            link.Call(&record);
        }
    }
}

std::size_t CObservable::Subscribe(const CLink& link)
{
    std::lock_guard lock(m_mutex);
    m_links.push_back(link);
    return m_links.size() - 1;
}

bool CObservable::Unsubscribe(const CLink& link)
{
    std::unique_lock lock(m_mutex);
    auto it = std::find(m_links.begin(), m_links.end(), link);
    if (it == m_links.end())
        return false;
    m_links.erase(it);
    // Another thread may be inside this link's callback right now; once we
    // return, the receiver may go away, so wait for that call to end.
    const auto self = std::this_thread::get_id();
    m_callDone.wait(lock, [&] {
        return std::none_of(m_inFlight.begin(), m_inFlight.end(),
                            [&](const InFlight& call) { return call.link == link && call.thread != self; });
    });
    return true;
}

void CObservable::Notify(std::uint32_t eventId, const void* data)
{
    EventRecord record{eventId, data, this};
    std::size_t count;
    {
        std::lock_guard lock(m_mutex);
        count = m_links.size();
    }
    // Visit by position, looking each one up afresh: callbacks may add and
    // remove links, and a copy is called so the list may change under it.
    for (std::size_t i = 0; i < count; ++i) {
        CLink link;
        {
            std::lock_guard lock(m_mutex);
            if (i >= m_links.size())
                break;
            link = m_links[i];
            if (!link.IsCallable())
                continue;
            m_inFlight.push_back({std::this_thread::get_id(), link});
        }
        CallLink(link, record);
    }
}

void CObservable::CallLink(const CLink& link, EventRecord& record)
{
    struct Done {
        CObservable& self;
        const CLink& link;
        ~Done()
        {
            std::lock_guard lock(self.m_mutex);
            const auto thread = std::this_thread::get_id();
            auto it =
                std::find_if(self.m_inFlight.rbegin(), self.m_inFlight.rend(), [&](const InFlight& call) {
                    return call.thread == thread && call.link == link;
                });
            if (it != self.m_inFlight.rend())
                self.m_inFlight.erase(std::next(it).base());
            self.m_callDone.notify_all();
        }
    } done{*this, link};
    link.Call(&record);
}

std::size_t CObservable::GetCount() const
{
    std::lock_guard lock(m_mutex);
    return m_links.size();
}
