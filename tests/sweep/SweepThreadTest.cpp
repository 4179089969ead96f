#include <gtest/gtest.h>

#include "CLink.h"
#include "CManualClock.h"
#include "CManualTimerService.h"
#include "CPeriodicThread.h"
#include "CSimulatedBox.h"
#include "CSteadyDelay.h"
#include "CTarvik.h"
#include "SimRig.h"

#include <thread>

namespace {

// The sweep steps on a real thread (CPeriodicThread); the owner's timers
// stay on a manual clock. No timing is asserted: the tests wait for states,
// and ThreadSanitizer checks what the threads share.
struct ThreadRig {
    explicit ThreadRig(const CSimConfig& config)
        : box(config, &clock), timers(clock), model(box, delay, timers, thread)
    {
        model.Subscribe(CLink::To<&ModelEvents::OnEvent>(&events));
    }

    // Opens the box and sets the mode and a range of 10 ms steps.
    bool Open(unsigned mode, double start, double end, double step)
    {
        if (!model.OpenPort("1"))
            return false;
        model.SetOpMode(mode);
        SetSearchRange(model, start, end, step, 10);
        return true;
    }

    template <class Done>
    static void WaitFor(Done done)
    {
        while (!done())
            std::this_thread::yield();
    }

    CManualClock clock;
    CSimulatedBox box;
    CSteadyDelay delay;
    CManualTimerService timers;
    CPeriodicThread thread;
    ModelEvents events;
    CTarvik model;
};

CSimConfig Resonator()
{
    return SimRig::Config(155000.0, 250.0, 0.0005);
}

TEST(SweepThread, AbortFromTheOwnerThreadWhileStepsRun)
{
    ThreadRig rig(Resonator());
    ASSERT_TRUE(rig.Open(CTarvik::ModeConstantAmplitude, 140000.0, 170000.0, 30.0));
    ASSERT_EQ(rig.model.StartFreqSweep(), 1);

    // Read the published samples while the sweep thread writes them, and
    // drive the model from this thread meanwhile.
    const CSweepBuffer& buffer = rig.model.GetSweepBuffer();
    unsigned seen = 0;
    bool complete = true;
    while (seen < 3) {
        const unsigned n = buffer.Count();
        for (unsigned i = seen; i < n; ++i)
            complete = complete && buffer.Data()[3 * i] > 0.0 && buffer.Data()[3 * i + 2] >= 0.0;
        seen = n;
        rig.model.SetOutputGain(2);
        (void)rig.model.GetSweepCurrentFrq();
        (void)rig.model.GetPhaseShift();
        std::this_thread::yield();
    }
    EXPECT_TRUE(complete);

    rig.model.AbortFreqSweep();
    EXPECT_FALSE(rig.model.IsSearching());
    EXPECT_FALSE(rig.thread.IsRunning());
    EXPECT_EQ(rig.events.Count(CTarvik::EventSweepStopped), 1);
    // After the stop no step runs, so the count stays.
    const unsigned taken = rig.model.GetSweepCount();
    for (int i = 0; i < 100; ++i)
        std::this_thread::yield();
    EXPECT_EQ(rig.model.GetSweepCount(), taken);
    EXPECT_TRUE(rig.box.LoopClosed());
}

TEST(SweepThread, ClosePortStopsARunningSearchSweep)
{
    ThreadRig rig(Resonator());
    ASSERT_TRUE(rig.Open(CTarvik::ModeConstantExcitation, 140000.0, 170000.0, 30.0));
    ASSERT_EQ(rig.model.StartSearch(), 1);
    ThreadRig::WaitFor([&] { return rig.model.GetSweepCount() >= 2; });
    rig.model.ClosePort();
    EXPECT_FALSE(rig.thread.IsRunning());
    EXPECT_EQ(rig.events.SearchResult(), CTarvik::SearchAborted);
    EXPECT_EQ(rig.events.Count(CTarvik::EventSweepStopped), 1);
}

// The last step, on the sweep thread, hands the end back through timer 5;
// the owner thread then stops the sweep.
TEST(SweepThread, LastStepHandsBackToTheOwner)
{
    ThreadRig rig(Resonator());
    ASSERT_TRUE(rig.Open(CTarvik::ModeConstantAmplitude, 150000.0, 150100.0, 50.0));
    ASSERT_EQ(rig.model.StartFreqSweep(), 1);
    ThreadRig::WaitFor([&] { return rig.timers.IsArmed(CTarvik::TimerSweepEnd); });
    EXPECT_EQ(rig.model.GetSweepCount(), 3u);
    rig.clock.Advance(9);
    EXPECT_FALSE(rig.model.IsSearching());
    EXPECT_FALSE(rig.thread.IsRunning());
    EXPECT_EQ(rig.events.Count(CTarvik::EventSweepStopped), 1);
}

}  // namespace
