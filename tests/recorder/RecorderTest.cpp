// The recorder on the simulated box and on scripted ticks, on manual clocks.
#include "CRecorder.h"
#include "RecorderRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using std::chrono::nanoseconds;

// One rate and what the model should say about it: taken is true when no refusal is expected, and
// reasonPart must appear in the text the model returns.
struct RateCase {
    double rate;
    bool taken;
    const char* reasonPart;
};

class RecorderRate : public testing::TestWithParam<RateCase> {};

TEST_P(RecorderRate, TheModelDecides)
{
    const RateCase c = GetParam();
    RecorderRig rig;
    const std::string reason = rig.model.RefuseRecordingRate(c.rate);
    // An empty reason means the rate is accepted.
    EXPECT_EQ(reason.empty(), c.taken) << reason;
    EXPECT_NE(reason.find(c.reasonPart), std::string::npos) << reason;
    // A refused rate must be refused the same way by StartRecording, with kind Invalid and the
    // same reason, and must leave the recorder Idle.
    if (!c.taken) {
        const CTarvik::Refusal refusal = rig.model.StartRecording(c.rate, 1.0, "");
        EXPECT_EQ(refusal.kind, CTarvik::Refusal::Kind::Invalid);
        EXPECT_EQ(refusal.reason, reason);
        EXPECT_EQ(rig.model.GetRecorderStatus().state, RecorderState::Idle);
    }
}

// The cases bracket the accepted range of 10 to 2600 samples per second from both sides, and add
// NaN and infinity.
INSTANTIATE_TEST_SUITE_P(Rates, RecorderRate,
                         testing::Values(RateCase{10.0, true, ""}, RateCase{2000.0, true, ""},
                                         RateCase{2600.0, true, ""}, RateCase{2700.0, false, "at most 2600"},
                                         RateCase{9.9, false, "at least 10"},
                                         RateCase{NAN, false, "not a finite number"},
                                         RateCase{INFINITY, false, "not a finite number"}));

// At 1000 samples per second for 0.01 s, ten samples are due, and 20 ms of clock covers them. The
// port operations since the start must then be exactly ten times kPortOperationsPerSample, so
// dividing by ten leaves no remainder.
TEST(Recorder, OneSampleTakesTheCountedPortOperations)
{
    RecorderRig rig;
    ASSERT_TRUE(rig.OpenLocked());
    const std::uint64_t before = rig.port.operations;
    ASSERT_EQ(rig.model.StartRecording(1000.0, 0.01, "").kind, CTarvik::Refusal::Kind::None);
    rig.clock.Advance(20);  // no status check falls in here
    EXPECT_EQ(rig.model.GetRecorderStatus().counts.taken, 10u);
    EXPECT_EQ((rig.port.operations - before) / 10, CRecorder::kPortOperationsPerSample);
    EXPECT_EQ((rig.port.operations - before) % 10, 0u);
}

// Rate 2000 for 1.5 s gives 3000 samples. Advancing 2000 ms lets the duration run out, so the
// recording ends as Finished.
TEST(Recorder, RecordsTheLockedLoopForItsDuration)
{
    RecorderRig rig;
    ASSERT_TRUE(rig.OpenLocked());
    ASSERT_EQ(rig.model.StartRecording(2000.0, 1.5, "").kind, CTarvik::Refusal::Kind::None);
    rig.clock.Advance(2000);
    const RecorderStatus status = rig.model.GetRecorderStatus();
    EXPECT_EQ(status.state, RecorderState::Finished);
    EXPECT_EQ(status.counts.samples, 3000u);
    EXPECT_EQ(status.counts.taken, 3000u);
    std::uint64_t first = 99;
    // first starts at 99 so the test sees it overwritten; the samples of the first recording are
    // numbered from 0.
    const auto samples = rig.model.GetRecentSamples(5000, first);
    ASSERT_EQ(samples.size(), 3000u);
    EXPECT_EQ(first, 0u);
    double shiftSum = 0.0;
    for (const RecorderSample& s : samples) {
        ASSERT_EQ(s.state, SampleState::Taken);
        EXPECT_EQ(s.locked, 1);
        EXPECT_TRUE(std::isnan(s.phase));  // closed loop: no phase
        // Locked on the simulated resonance, the amplitude stays within 0.05 of 0.5.
        EXPECT_NEAR(s.amplitude, 0.5, 0.05);
        shiftSum += s.shift;
    }
    // Locked on f0 the shift averages near 0, far below the lock range.
    EXPECT_LT(std::fabs(shiftSum / 3000.0), 1.0);
    // The converter is back on the shift: the status check reads a shift,
    // not the amplitude in disguise.
    rig.clock.Advance(2000);
    EXPECT_LT(std::fabs(rig.model.GetFrqShift()), 5.0);
}

// Lock-in mode fills the opposite fields to closed loop: the shift is NaN and the phase is finite.
// At 100 samples per second for 0.1 s, ten samples are recorded.
TEST(Recorder, LockInModeRecordsThePhase)
{
    RecorderRig rig;
    ASSERT_TRUE(rig.OpenLocked());
    rig.model.SetOpMode(CTarvik::ModeLockIn);
    // The mode change gets 100 ms to take effect before recording starts.
    rig.clock.Advance(100);
    ASSERT_EQ(rig.model.StartRecording(100.0, 0.1, "").kind, CTarvik::Refusal::Kind::None);
    rig.clock.Advance(200);
    std::uint64_t first = 0;
    const auto samples = rig.model.GetRecentSamples(100, first);
    ASSERT_EQ(samples.size(), 10u);
    for (const RecorderSample& s : samples) {
        EXPECT_TRUE(std::isnan(s.shift));
        EXPECT_TRUE(std::isfinite(s.phase));
        EXPECT_GT(s.amplitude, 0.0);
    }
}

// With duration 0 the recording runs until StopRecording. It starts before the sweep and is
// stopped after the loop has locked again.
TEST(Recorder, ASweepPausesItAndTheGapIsStored)
{
    RecorderRig rig;
    ASSERT_TRUE(rig.OpenLocked());
    ASSERT_EQ(rig.model.StartRecording(100.0, 0.0, "").kind, CTarvik::Refusal::Kind::None);
    rig.clock.Advance(100);
    // 154 kHz to 156 kHz in 100 Hz steps is 21 steps of 10 ms, about 210 ms. At 100 samples per
    // second that is about 21 slots, so at least 15 paused samples leaves a margin.
    rig.model.SetSearchRange(154000.0, 156000.0, 100.0);
    rig.model.SetSearchStepTime(10);
    ASSERT_EQ(rig.model.StartFreqSweep(), 1);
    rig.clock.Advance(150);
    EXPECT_EQ(rig.model.GetRecorderStatus().state, RecorderState::Recording);
    rig.clock.Advance(1000);  // the sweep has ended and the loop locked again
    ASSERT_FALSE(rig.model.IsBusy());
    rig.model.StopRecording();
    const RecorderStatus status = rig.model.GetRecorderStatus();
    EXPECT_GE(status.counts.paused, 15u);
    // Every slot here is either taken or paused; no slot is lost and none lacks a box.
    EXPECT_EQ(status.counts.samples, status.counts.taken + status.counts.paused);
    std::uint64_t first = 0;
    const auto samples = rig.model.GetRecentSamples(1000, first);
    ASSERT_EQ(samples.size(), status.counts.samples);
    // Both ends are Taken, so the paused gap lies inside the recording.
    EXPECT_EQ(samples.front().state, SampleState::Taken);
    EXPECT_EQ(samples.back().state, SampleState::Taken);
    for (const RecorderSample& s : samples) {
        if (s.state == SampleState::Paused) {
            // A paused sample carries no reading: shift and amplitude are NaN and locked is -1.
            EXPECT_TRUE(std::isnan(s.shift) && std::isnan(s.amplitude) && s.locked == -1);
        }
    }
}

// Without an open port the recording still starts. Its 50 Hz ticks over 100 ms give five samples,
// counted as noBox rather than taken.
TEST(Recorder, RefusesASecondRecordingAndRunsWithoutABox)
{
    RecorderRig rig;  // port never opened
    ASSERT_EQ(rig.model.StartRecording(50.0, 0.0, "").kind, CTarvik::Refusal::Kind::None);
    // A second start while one is running is refused as Busy, not Invalid, with a fixed reason.
    const CTarvik::Refusal second = rig.model.StartRecording(50.0, 0.0, "");
    EXPECT_EQ(second.kind, CTarvik::Refusal::Kind::Busy);
    EXPECT_EQ(second.reason, "a recording is running");
    rig.clock.Advance(100);
    rig.model.StopRecording();
    const RecorderStatus status = rig.model.GetRecorderStatus();
    EXPECT_EQ(status.state, RecorderState::Finished);
    EXPECT_EQ(status.counts.noBox, 5u);
}

// A sampling event whose ticks the test fires by hand, with any deadline.
class ScriptedEvent : public IPeriodicEvent {
public:
    bool Start(unsigned periodMs, Callback callback) override
    {
        return StartEvery(std::chrono::milliseconds(periodMs), std::move(callback));
    }
    bool StartEvery(nanoseconds, Callback callback) override
    {
        m_callback = std::move(callback);
        return true;
    }
    void Stop() override { m_stopped = true; }
    // Running once a callback is set and until Stop is called; nothing resets m_stopped.
    bool IsRunning() const override { return m_callback && !m_stopped; }
    nanoseconds CurrentDeadline() const override { return m_deadline; }

    void Fire(nanoseconds deadline)
    {
        m_deadline = deadline;
        if (!m_stopped)
            m_callback();
    }

private:
    Callback m_callback;
    nanoseconds m_deadline{0};
    bool m_stopped = false;
};

// What a sink was given; it outlives the sink, which the recorder drops
// when the recording ends.
struct SinkLog {
    RecordingHeader header;
    std::vector<RecorderSample> samples;
    RecorderCounts counts;
    bool closed = false;
    // Set before the recording starts to make every Append fail.
    bool failAppend = false;
};

// Keeps every block it gets in its log; fails its Append on request.
class MemorySink : public IRecordingSink {
public:
    explicit MemorySink(SinkLog& log) : m_log(log) {}
    bool Open(const RecordingHeader& h) override
    {
        m_log.header = h;
        return true;
    }
    // Copies the n samples into the log before returning, so the recorder may reuse its buffer
    // afterwards.
    bool Append(const RecorderSample* s, std::size_t n) override
    {
        if (m_log.failAppend)
            return false;
        m_log.samples.insert(m_log.samples.end(), s, s + n);
        return true;
    }
    bool Close(const RecorderCounts& c) override
    {
        m_log.counts = c;
        m_log.closed = true;
        return true;
    }
    // Fixed text, which the failing-file test expects to find in the recorder's status message.
    std::string LastError() const override { return "the disk is full"; }
    std::string Path() const override { return "memory"; }

private:
    SinkLog& m_log;
};

struct ScriptedRig {
    // The recorder takes its readings through the lambda that captures this. recorder is declared
    // last, so clock, both events and readings are already built when it is constructed. ring is
    // the capacity of the recorder's live buffer.
    explicit ScriptedRig(std::size_t ring = 1024)
        : recorder(
              sampleEvent, writeEvent, clock, [this] { return Reading(); }, ring)
    {}
    RecorderSample Reading()
    {
        RecorderSample s;
        // Each reading's shift is its serial number 1, 2, 3 and so on, so a test can tell which
        // call produced a stored sample.
        s.shift = ++readings;
        s.amplitude = 1.0;
        s.locked = 1;
        s.state = SampleState::Taken;
        return s;
    }
    // Fires tick k (1 ms period) at `lateUs` after its deadline.
    void Tick(int k, int lateUs = 0)
    {
        // Tick k's deadline is k ms. The clock is advanced by the difference from now to the
        // deadline plus lateUs, so ticks must be given in rising order.
        const nanoseconds deadline = std::chrono::milliseconds(k);
        clock.Advance(deadline + std::chrono::microseconds(lateUs) - clock.Now());
        sampleEvent.Fire(deadline);
    }
    CManualClock clock;
    ScriptedEvent sampleEvent;
    ScriptedEvent writeEvent;
    int readings = 0;
    CRecorder recorder;
};

// Ticks 1, 2, 5 and 6 arrive, giving six slots. Ticks 1 and 2 are taken, since 100 us is a tenth
// of the 1 ms period. Slots 3 and 4 are lost because no tick came. Tick 5 is taken. Tick 6 is
// late, because 700 us is over half a period, and it is counted as late rather than taken. Four
// readings were made, so the late sample holds reading 4.
TEST(RecorderTicks, SkippedTicksAreLostAndLateOnesMarked)
{
    ScriptedRig rig;
    SinkLog log;
    SinkLog* sink = &log;
    ASSERT_TRUE(
        rig.recorder.Start(1000.0, 0.0, std::make_unique<MemorySink>(log), RecordingHeader{}).started);
    rig.Tick(1);
    rig.Tick(2, 100);  // 0.1 period late: on time
    rig.Tick(5);       // ticks 3 and 4 never came
    rig.Tick(6, 700);  // over half a period late
    // The write event moves the buffered samples to the sink before the sink is checked.
    rig.writeEvent.Fire(nanoseconds{0});
    const RecorderStatus status = rig.recorder.Status();
    EXPECT_EQ(status.counts.samples, 6u);
    EXPECT_EQ(status.counts.taken, 3u);
    EXPECT_EQ(status.counts.lost, 2u);
    EXPECT_EQ(status.counts.late, 1u);
    // 700 us late is 700e-6 s.
    EXPECT_NEAR(status.maxLatenessS, 700e-6, 1e-9);
    ASSERT_EQ(sink->samples.size(), 6u);
    const SampleState expected[] = {SampleState::Taken, SampleState::Taken, SampleState::Lost,
                                    SampleState::Lost,  SampleState::Taken, SampleState::Late};
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(sink->samples[i].state, expected[i]) << i;
    EXPECT_EQ(sink->samples[5].shift, 4.0);  // a late sample keeps its reading
    // Stop closes the sink with the final counts. The log outlives the dropped sink, so the
    // pointer still reads valid data.
    rig.recorder.Stop();
    EXPECT_TRUE(sink->closed);
    EXPECT_EQ(sink->counts.lost, 2u);
    EXPECT_EQ(sink->header.rate, 1000.0);
}

// A ring of 16 gets 100 ticks and no write event until Stop, so only the last 16 samples are still
// held when Stop writes. The first 84 are stored as Lost and counted as overrun. Index i holds
// reading i + 1, so sample 84 is reading 85 and the last is reading 100.
TEST(RecorderTicks, AnOverrunRingStoresTheLossInTheFile)
{
    ScriptedRig rig(16);
    SinkLog log;
    SinkLog* sink = &log;
    ASSERT_TRUE(
        rig.recorder.Start(1000.0, 0.0, std::make_unique<MemorySink>(log), RecordingHeader{}).started);
    for (int k = 1; k <= 100; ++k)
        rig.Tick(k);
    rig.recorder.Stop();
    ASSERT_EQ(sink->samples.size(), 100u);
    EXPECT_EQ(sink->counts.overrun, 84u);
    EXPECT_EQ(sink->samples[83].state, SampleState::Lost);
    EXPECT_EQ(sink->samples[84].state, SampleState::Taken);
    EXPECT_EQ(sink->samples[99].shift, 100.0);
}

// A failing Append makes the recording Failed, with the sink's LastError in the message, and
// sampling ends: tick 2 adds no sample.
TEST(RecorderTicks, AFailingFileEndsTheRecordingWithTheReason)
{
    ScriptedRig rig;
    SinkLog log;
    log.failAppend = true;
    ASSERT_TRUE(
        rig.recorder.Start(1000.0, 0.0, std::make_unique<MemorySink>(log), RecordingHeader{}).started);
    rig.Tick(1);
    rig.writeEvent.Fire(nanoseconds{0});
    const RecorderStatus status = rig.recorder.Status();
    EXPECT_EQ(status.state, RecorderState::Failed);
    EXPECT_NE(status.message.find("the disk is full"), std::string::npos) << status.message;
    rig.Tick(2);  // sampling has ended
    EXPECT_EQ(rig.recorder.Status().counts.samples, 1u);
    // The samples stay in the live buffer.
    std::uint64_t first = 0;
    // The single sample from tick 1 can still be read from the live ring.
    EXPECT_EQ(rig.recorder.Ring().Last(10, first).size(), 1u);
}

// Twenty pushes into a ring of 8 keep samples 12 to 19. Last(5) returns 15 to 19 and sets first to
// 15, the number of the oldest returned. CopyFrom asked from 3 copies the 8 samples still held and
// returns 12, where the copy really began.
TEST(RecorderTicks, RingSnapshotsNumberTheirSamples)
{
    CSampleRing ring(8);
    for (int i = 0; i < 20; ++i) {
        RecorderSample s;
        s.shift = i;
        ring.Push(s);
    }
    std::uint64_t first = 0;
    const auto last = ring.Last(5, first);
    ASSERT_EQ(last.size(), 5u);
    EXPECT_EQ(first, 15u);
    EXPECT_EQ(last.front().shift, 15.0);
    std::vector<RecorderSample> out;
    EXPECT_EQ(ring.CopyFrom(3, 100, out), 12u);  // 3..11 were overwritten
    EXPECT_EQ(out.size(), 8u);
}

}  // namespace
