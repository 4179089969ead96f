/*
 * Wires a CTarvik model to a simulated box through a counting port. The model's sweep, sampling
 * and write events and its timers all run on one manual clock, so time moves only when a test
 * calls clock.Advance. The constructor hands the sampling and write events and the clock to the
 * model as its recorder services. OpenLocked then opens the port, tunes to the box's resonance and
 * gives the loop time to lock. Tests read port.operations before and after a piece of work to see
 * how many port accesses it cost.
 */
#pragma once

#include "CManualClock.h"
#include "CManualPeriodicEvent.h"
#include "CManualTimerService.h"
#include "CSimConfig.h"
#include "CSimulatedBox.h"
#include "CSteadyDelay.h"
#include "CTarvik.h"
#include "IPortIO.h"

#include <cstdint>
#include <string>

// Counts the port operations (writes and reads) that reach the box.
class CountingPort : public IPortIO {
public:
    explicit CountingPort(IPortIO& inner) : m_inner(inner) {}
    std::uint16_t GetLptBaseAddress(int n) override { return m_inner.GetLptBaseAddress(n); }
    bool GrantPortAccess(std::uint16_t first, std::uint16_t last) override
    {
        return m_inner.GrantPortAccess(first, last);
    }
    bool RevokePortAccess(std::uint16_t first, std::uint16_t last) override
    {
        return m_inner.RevokePortAccess(first, last);
    }
    // Only writes and word reads count as operations. Base-address lookups and access grants pass
    // through uncounted, so the total measures only traffic that reaches the box.
    void WritePort(std::uint16_t port, std::uint8_t value) override
    {
        ++operations;
        m_inner.WritePort(port, value);
    }
    std::uint16_t ReadPortWord(std::uint16_t port) override
    {
        ++operations;
        return m_inner.ReadPortWord(port);
    }
    std::string Name() const override { return m_inner.Name(); }

    // Running total since construction; tests take the difference around the work they measure.
    std::uint64_t operations = 0;

private:
    IPortIO& m_inner;
};

// A model on the simulated box with its recorder, all on one manual clock.
struct RecorderRig {
    // Members are built in declaration order, so clock exists before the box and events take it,
    // and box exists before port wraps it. The model is given port rather than box, so every model
    // access is counted. Reordering the fields would hand constructors objects not yet built.
    explicit RecorderRig(const CSimConfig& config = CSimConfig{})
        : box(config, &clock), port(box), timers(clock), sweepEvent(clock), sampleEvent(clock),
          writeEvent(clock), model(port, delay, timers, sweepEvent)
    {
        model.SetRecorderServices(sampleEvent, writeEvent, clock);
    }

    // Opens LPT1 with the loop on the resonance and lets it lock.
    bool OpenLocked()
    {
        // Fails both when the port cannot be opened and when no box is detected on it.
        if (!model.OpenPort("1") || !model.IsBoxDetected())
            return false;
        model.SetCenterFrq(box.Config().f0);
        model.SetOpMode(0);
        // The loop gets 500 ms of manual clock time to lock before GetLocked is asked.
        clock.Advance(500);
        return model.GetLocked() == 1;
    }

    CManualClock clock;
    CSimulatedBox box;
    CountingPort port;
    CSteadyDelay delay;
    CManualTimerService timers;
    CManualPeriodicEvent sweepEvent;
    CManualPeriodicEvent sampleEvent;
    CManualPeriodicEvent writeEvent;
    CTarvik model;
};
