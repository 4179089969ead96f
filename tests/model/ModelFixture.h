#pragma once

#include "CManualClock.h"
#include "CManualPeriodicEvent.h"
#include "CManualTimerService.h"
#include "CSimulatedBox.h"
#include "CSteadyDelay.h"
#include "CTarvik.h"
#include "EventLog.h"
#include "RegisterRecorder.h"
#include "TempStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

// A model on the simulated box (LPT1 only), a manual clock driving its
// timers, a recorder decoding the wire, an event log, and private stores.
class ModelRig {
public:
    static CSimConfig QuietBox()
    {
        CSimConfig config;
        config.noise = 0.0;
        return config;
    }

    explicit ModelRig(const CSimConfig& config = QuietBox())
        : box(config, &clock), wire(box), model(wire, delay, timers, sweepEvent)
    {
        model.SetSettingsStore(TempStore::MakeSettingsStore());
        events.Attach(model);
    }

    ~ModelRig() { events.Detach(model); }

    ModelRig(const ModelRig&) = delete;
    ModelRig& operator=(const ModelRig&) = delete;

    // Opens LPT1 with the box and lets the first status check pass.
    void OpenAndSettle()
    {
        ASSERT_TRUE(model.OpenPort("1"));
        ASSERT_TRUE(model.IsBoxDetected());
        clock.Advance(static_cast<std::uint64_t>(model.GetCheckRate()));
        events.Clear();
        wire.Clear();
    }

    // The box's tuning word for `hz` and the frequency it stands for.
    static std::uint32_t Word(double hz, double ref = 24000000.0)
    {
        return static_cast<std::uint32_t>(std::floor(hz * 4294967296.0 / ref + 0.5));
    }
    static double Quantised(double hz, double ref = 24000000.0)
    {
        return static_cast<std::int32_t>(Word(hz, ref)) * ref / 4294967296.0;
    }

    TempStore store;
    CManualClock clock;
    CManualTimerService timers{clock};
    CManualPeriodicEvent sweepEvent{clock};
    CSimulatedBox box;
    RegisterRecorder wire;
    CSteadyDelay delay;
    CTarvik model;
    EventLog events;
};

class ModelFixture : public ::testing::Test, public ModelRig {
protected:
    ModelFixture() = default;
    explicit ModelFixture(const CSimConfig& config) : ModelRig(config) {}
};
