#pragma once

#include "CLink.h"
#include "CObservable.h"
#include "CTarvik.h"
#include "EventRecord.h"

#include <cstdint>
#include <mutex>
#include <vector>

// Subscribes to a model and records every event with its code (change code
// or search result; 0 for events without one).
class EventLog {
public:
    struct Entry {
        std::uint32_t id;
        std::int32_t code;
        bool operator==(const Entry&) const = default;
    };

    void Attach(CObservable& model) { model.Subscribe(CLink::To<&EventLog::OnEvent>(this)); }
    void Detach(CObservable& model) { model.Unsubscribe(CLink::To<&EventLog::OnEvent>(this)); }

    int OnEvent(const EventRecord& event)
    {
        std::int32_t code = 0;
        if ((event.id == CTarvik::EventChange || event.id == CTarvik::EventSearchFinished) && event.data)
            code = *static_cast<const std::int32_t*>(event.data);
        std::lock_guard lock(m_mutex);
        m_entries.push_back(Entry{event.id, code});
        return 0;
    }

    std::vector<Entry> Entries() const
    {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }

    // The change codes of the EventChange entries, in order.
    std::vector<std::int32_t> Changes() const
    {
        std::vector<std::int32_t> out;
        for (const Entry& e : Entries())
            if (e.id == CTarvik::EventChange)
                out.push_back(e.code);
        return out;
    }

    int Count(std::int32_t changeCode) const
    {
        int n = 0;
        for (std::int32_t c : Changes())
            n += c == changeCode;
        return n;
    }

    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_entries.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
};
