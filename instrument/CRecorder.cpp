/*
 * Records box readings at a fixed rate through two periodic callbacks. SampleTick reads one sample
 * per period into a ring, and WriteTick drains the ring into the sink once per block under
 * m_writeMutex. Start validates, opens the sink and resets every counter before starting both
 * events. Stop, or the writer on a full duration or a write failure, drains what is left and
 * closes the sink through EndLocked. State and counters are atomics read by Status. The file name
 * and message sit under m_textMutex, which is taken after m_writeMutex whenever both are held.
 */
#include "CRecorder.h"

#include "IClock.h"
#include "IPeriodicEvent.h"
#include "NumberText.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using std::chrono::nanoseconds;

// Samples handed to the sink per call.
constexpr std::size_t kAppendPiece = 65536;

}  // namespace

const char* RecorderStateName(RecorderState state)
{
    switch (state) {
    case RecorderState::Idle:
        return "idle";
    case RecorderState::Recording:
        return "recording";
    case RecorderState::Finished:
        return "finished";
    case RecorderState::Failed:
        return "failed";
    }
    // Reached only for a value outside the enumerators.
    return "unknown";
}

CRecorder::CRecorder(IPeriodicEvent& sampleEvent, IPeriodicEvent& writeEvent, const IClock& clock,
                     Reader reader, std::size_t ringCapacity)
    : m_sampleEvent(sampleEvent), m_writeEvent(writeEvent), m_clock(clock), m_reader(std::move(reader)),
      m_ring(ringCapacity)
{}

CRecorder::~CRecorder()
{
    // Stopping here ends both callbacks before the members they use are destroyed.
    Stop();
}

double CRecorder::MaxRate()
{
    // Whole hundreds below what the share of the link allows.
    const double raw = kLinkShare / (kPortOperationsPerSample * kPortOperationSeconds);
    // Rounds down to whole hundreds: a raw 2345.6 samples/s gives 2300.
    return std::floor(raw / 100.0) * 100.0;
}

std::string CRecorder::RefuseRate(double rate)
{
    if (!std::isfinite(rate))
        return "the sample rate is not a finite number";
    if (rate < kMinRate)
        return "the sample rate must be at least " + NumberText::Shortest(kMinRate) + " samples/s";
    if (rate > MaxRate())
        return "the link sustains at most " + NumberText::Shortest(MaxRate()) +
               " samples/s beside the status check: one sample takes " +
               NumberText::Integer(kPortOperationsPerSample) + " port operations of about " +
               NumberText::Shortest(kPortOperationSeconds * 1e6) + " us each";
    return {};
}

std::string CRecorder::RefuseDuration(double durationS)
{
    // NaN fails both comparisons, so the isfinite test is what rejects it.
    if (!std::isfinite(durationS) || durationS < 0.0)
        return "the duration is not a number of seconds of 0 or more";
    return {};
}

CRecorder::StartResult CRecorder::Start(double rate, double durationS, std::unique_ptr<IRecordingSink> sink,
                                        const RecordingHeader& header)
{
    std::string reason = RefuseRate(rate);
    if (reason.empty())
        reason = RefuseDuration(durationS);
    if (!reason.empty())
        return {false, reason};
    // Checked after the argument checks, so a bad rate is reported even while a recording runs.
    if (IsRecording())
        return {false, "a recording is running"};
    RecordingHeader withRate = header;
    withRate.rate = rate;
    // A null sink is accepted: samples are still taken and counted, but nothing is appended.
    if (sink && !sink->Open(withRate))
        return {false, sink->LastError()};
    {
        // Takes m_textMutex inside m_writeMutex, the same order EndLocked runs in, so neither path
        // waits on the other.
        std::lock_guard lock(m_writeMutex);
        m_sink = std::move(sink);
        m_written = 0;
        std::lock_guard texts(m_textMutex);
        m_file = m_sink ? m_sink->Path() : std::string{};
        m_message.clear();
        m_duration = durationS;
    }
    m_rate.store(rate);
    // Example: 1000 samples/s gives a period of 1000000 ns, and 2.5 s gives a target of 2500
    // samples; a target of 0 makes sampling run until Stop.
    m_period = nanoseconds(static_cast<nanoseconds::rep>(std::llround(1e9 / rate)));
    m_target = static_cast<std::uint64_t>(std::llround(durationS * rate));
    m_firstDeadline = nanoseconds{0};
    m_nextTick = 0;
    m_ring.Clear();
    for (auto* counter : {&m_taken, &m_late, &m_lost, &m_paused, &m_noBox, &m_overrun, &m_inFile})
        counter->store(0);
    m_maxLatenessNs.store(0);
    m_samplingDone.store(false);
    m_state.store(RecorderState::Recording);

    const auto block = std::chrono::duration_cast<nanoseconds>(std::chrono::duration<double>(kBlockSeconds));
    if (!m_sampleEvent.StartEvery(m_period, [this] { SampleTick(); }) ||
        !m_writeEvent.StartEvery(block, [this] { WriteTick(); })) {
        // Both events are stopped whichever one failed, and EndLocked then closes the sink already
        // opened.
        m_sampleEvent.Stop();
        m_writeEvent.Stop();
        std::lock_guard lock(m_writeMutex);
        EndLocked(RecorderState::Failed, "the sampling thread could not be started");
        return {false, "the sampling thread could not be started"};
    }
    return {true, {}};
}

void CRecorder::Count(SampleState state)
{
    switch (state) {
    case SampleState::Taken:
        ++m_taken;
        break;
    case SampleState::Late:
        ++m_late;
        break;
    case SampleState::Lost:
        ++m_lost;
        break;
    case SampleState::Paused:
        ++m_paused;
        break;
    case SampleState::NoBox:
        ++m_noBox;
        break;
    }
}

void CRecorder::SampleTick()
{
    if (m_samplingDone.load())
        return;
    const nanoseconds now = m_clock.Now();
    nanoseconds deadline = m_sampleEvent.CurrentDeadline();
    // A deadline of 0 means the event gave none, so the tick is placed at the current time.
    if (deadline == nanoseconds{0})
        deadline = now;
    if (m_nextTick == 0)
        m_firstDeadline = deadline;
    // Ticks the thread skipped are stored as lost, so the grid stays whole.
    auto tick = static_cast<std::uint64_t>(
        std::max<nanoseconds::rep>(0, (deadline - m_firstDeadline + m_period / 2) / m_period));
    // Example with a 1 ms period: a deadline 3.4 ms after the first rounds to tick 3, so with
    // m_nextTick at 1, ticks 1 and 2 are pushed as lost before sample 3 is read. The max stops the
    // index from going back, and the min keeps lost fills within the target.
    tick = std::max(tick, m_nextTick);
    if (m_target != 0)
        tick = std::min(tick, m_target);
    for (; m_nextTick < tick; ++m_nextTick) {
        m_ring.Push(RecorderSample{});
        Count(SampleState::Lost);
    }
    if (m_target == 0 || m_nextTick < m_target) {
        RecorderSample sample = m_reader();
        const nanoseconds lateness = now - deadline;
        if (lateness.count() > m_maxLatenessNs.load())
            m_maxLatenessNs.store(lateness.count());
        // Only taken samples turn late, after more than half a period (over 500 us at 1000
        // samples/s); other states keep theirs.
        if (sample.state == SampleState::Taken && lateness > m_period / 2)
            sample.state = SampleState::Late;
        m_ring.Push(sample);
        Count(sample.state);
        ++m_nextTick;
    }
    if (m_target != 0 && m_nextTick >= m_target) {
        m_samplingDone.store(true);
        m_sampleEvent.Stop();  // from inside the callback: returns at once
    }
}

void CRecorder::WriteTick()
{
    std::lock_guard lock(m_writeMutex);
    // Stop or a failure may have ended the recording before this tick got the mutex.
    if (m_state.load() != RecorderState::Recording)
        return;
    if (!DrainLocked()) {
        m_samplingDone.store(true);
        // The sampling callback never takes m_writeMutex: waiting is safe.
        m_sampleEvent.Stop();
        EndLocked(RecorderState::Failed, "the recording stopped: " + (m_sink ? m_sink->LastError() : ""));
        m_writeEvent.Stop();
        return;
    }
    // The end is declared only after a successful drain in this same call, so the sink closes
    // right after the last block that drain found.
    if (m_samplingDone.load()) {
        EndLocked(RecorderState::Finished, "recorded for the whole duration");
        m_writeEvent.Stop();
    }
}

bool CRecorder::DrainLocked()
{
    std::vector<RecorderSample> block;
    while (true) {
        block.clear();
        // The returned index is above m_written when the ring has already overwritten samples from
        // m_written on.
        const std::uint64_t first = m_ring.CopyFrom(m_written, kAppendPiece, block);
        // Samples overwritten before they reached the file are stored as
        // lost: the file's grid stays whole and the loss shows.
        if (first > m_written) {
            // Example: m_written 100 and first 130 append 30 default samples and add 30 to the
            // overrun count.
            const std::vector<RecorderSample> gap(static_cast<std::size_t>(first - m_written));
            m_overrun += gap.size();
            if (m_sink && !m_sink->Append(gap.data(), gap.size()))
                return false;
            m_inFile += gap.size();
            m_written = first;
        }
        // An empty copy means the writer has caught up with the sampler.
        if (block.empty())
            return true;
        if (m_sink && !m_sink->Append(block.data(), block.size()))
            return false;
        m_written += block.size();
        // m_written advances even without a sink, so the next copy starts at the right ring
        // position.
        if (m_sink)
            m_inFile += block.size();
    }
}

void CRecorder::EndLocked(RecorderState state, std::string message)
{
    if (m_sink) {
        const RecorderCounts counts = CountsNow();
        // A close failure turns only a finishing recording into Failed; one already failing keeps
        // its first message.
        if (!m_sink->Close(counts) && state == RecorderState::Finished) {
            state = RecorderState::Failed;
            message = "the file could not be closed: " + m_sink->LastError();
        }
        m_sink.reset();
    }
    {
        std::lock_guard texts(m_textMutex);
        m_message = std::move(message);
    }
    // The state is stored after the message, so a caller that sees the end state also finds its
    // message.
    m_state.store(state);
}

void CRecorder::Stop()
{
    if (!IsRecording())
        return;
    m_samplingDone.store(true);
    // The events are stopped before m_writeMutex is taken, because the write callback takes that
    // mutex and waiting for it while holding the mutex could never finish.
    m_sampleEvent.Stop();
    m_writeEvent.Stop();
    std::lock_guard lock(m_writeMutex);
    // The writer may have ended the recording between the check above and the lock.
    if (m_state.load() != RecorderState::Recording)
        return;  // the writer ended it meanwhile
    if (!DrainLocked()) {
        EndLocked(RecorderState::Failed, "the last block could not be written: " + m_sink->LastError());
        return;
    }
    EndLocked(RecorderState::Finished, "stopped");
}

bool CRecorder::IsRecording() const
{
    return m_state.load() == RecorderState::Recording;
}

RecorderCounts CRecorder::CountsNow() const
{
    RecorderCounts c;
    c.taken = m_taken.load();
    c.late = m_late.load();
    c.lost = m_lost.load();
    c.paused = m_paused.load();
    c.noBox = m_noBox.load();
    // Every pushed sample, lost fills included, is counted in exactly one of the five states, so
    // their sum is the grid length so far.
    c.samples = c.taken + c.late + c.lost + c.paused + c.noBox;
    c.written = m_inFile.load();
    c.overrun = m_overrun.load();
    return c;
}

RecorderStatus CRecorder::Status() const
{
    RecorderStatus status;
    status.state = m_state.load();
    status.rate = m_rate.load();
    status.counts = CountsNow();
    // Example: 5000 samples at 1000 samples/s give 5 s; a rate of 0 leaves elapsed at 0 instead of
    // dividing by it.
    status.elapsedS = status.rate > 0.0 ? static_cast<double>(status.counts.samples) / status.rate : 0.0;
    status.maxLatenessS = static_cast<double>(m_maxLatenessNs.load()) * 1e-9;
    std::lock_guard lock(m_textMutex);
    status.durationS = m_duration;
    status.file = m_file;
    status.message = m_message;
    return status;
}
