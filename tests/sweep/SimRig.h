#pragma once

#include "CLink.h"
#include "CManualClock.h"
#include "CManualPeriodicEvent.h"
#include "CManualTimerService.h"
#include "CSimConfig.h"
#include "CSimulatedBox.h"
#include "CSteadyDelay.h"
#include "CTarvik.h"
#include "EventRecord.h"
#include "RunClockUntil.h"
#include "SearchRange.h"

#include <cstdint>
#include <mutex>
#include <vector>

// Records every event of a model: id, change code or search result, and
// the frequency of a progress event.
class ModelEvents {
public:
    struct Entry {
        std::uint32_t id;
        std::int32_t code;
        double frequency;
    };

    int OnEvent(const EventRecord& event)
    {
        Entry entry{event.id, 0, 0.0};
        if ((event.id == CTarvik::EventChange || event.id == CTarvik::EventSearchFinished) && event.data)
            entry.code = *static_cast<const std::int32_t*>(event.data);
        if (event.id == CTarvik::EventSearchProgress && event.data)
            entry.frequency = *static_cast<const double*>(event.data);
        std::lock_guard lock(m_mutex);
        m_entries.push_back(entry);
        return 0;
    }

    std::vector<Entry> Entries() const
    {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }
    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_entries.clear();
    }
    int Count(std::uint32_t id) const
    {
        int n = 0;
        for (const Entry& e : Entries())
            n += e.id == id;
        return n;
    }
    // Ids other than change events, in order.
    std::vector<std::uint32_t> Phases() const
    {
        std::vector<std::uint32_t> ids;
        for (const Entry& e : Entries())
            if (e.id != CTarvik::EventChange)
                ids.push_back(e.id);
        return ids;
    }
    // Result of the last finished search, -1 if none finished.
    std::int32_t SearchResult() const
    {
        std::int32_t result = -1;
        for (const Entry& e : Entries())
            if (e.id == CTarvik::EventSearchFinished)
                result = e.code;
        return result;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

// A model on the simulated box, everything on one manual clock.
struct SimRig {
    static CSimConfig Config(double f0, double q, double noise)
    {
        CSimConfig config;
        config.f0 = f0;
        config.q = q;
        config.noise = noise;
        return config;
    }

    explicit SimRig(const CSimConfig& config = CSimConfig{})
        : box(config, &clock), timers(clock), sweepEvent(clock), model(box, delay, timers, sweepEvent)
    {
        model.Subscribe(CLink::To<&ModelEvents::OnEvent>(&events));
    }

    bool Open() { return model.OpenPort("1") && model.IsBoxDetected(); }

    // Sets the search range in an order the setters accept from any range.
    void SetRange(double start, double end, double step, std::int32_t stepTimeMs)
    {
        SetSearchRange(model, start, end, step, stepTimeMs);
    }

    // Advances the clock until `done` holds, at most `limitMs`.
    template <class Done>
    bool RunUntil(Done done, std::uint64_t limitMs)
    {
        return RunClockUntil(clock, limitMs, done);
    }
    bool RunSearch(std::uint64_t limitMs)
    {
        return RunUntil([this] { return events.Count(CTarvik::EventSearchFinished) > 0; }, limitMs);
    }
    bool RunSweep(std::uint64_t limitMs)
    {
        return RunUntil([this] { return events.Count(CTarvik::EventSweepStopped) > 0; }, limitMs);
    }

    CManualClock clock;
    CSimulatedBox box;
    CSteadyDelay delay;
    CManualTimerService timers;
    CManualPeriodicEvent sweepEvent;
    ModelEvents events;  // outlives the model: it hears the model's end
    CTarvik model;
};
