#pragma once

#include "CSampleRing.h"
#include "IRecordingSink.h"
#include "RecorderSample.h"
#include "RecorderStatus.h"
#include "RecordingHeader.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class IClock;
class IPeriodicEvent;

// Records the frequency shift, amplitude, phase and lock at a fixed rate.
// The sampling event calls one reading per tick on its own thread (tick k of
// a start at t0 due at t0 + k / rate, absolute deadlines); every tick becomes
// one stored sample: read, read late, lost (a tick the thread skipped),
// paused (a search or sweep owned the box) or without a box. The samples go
// into a ring that views copy snapshots from; with a sink, the writing event
// drains the ring to it in blocks on a thread of its own.
//
// Start, Stop and the getters come from any thread but the two events'
// callbacks; the reader must not call back into the recorder.
class CRecorder {
public:
    // One reading under the lock of the link; a sample not read carries
    // its reason (Paused, NoBox).
    using Reader = std::function<RecorderSample()>;

    // Port operations one reading takes on the link (status line, shift or
    // phase, amplitude with its two converter switches), and what one takes
    // on a parallel port, the write and the delay after it.
    static constexpr unsigned kPortOperationsPerSample = 307;
    static constexpr double kPortOperationSeconds = 1e-6;
    // Part of the link's time the recorder may take; the rest leaves room
    // for the status check, the setters and the thread's wake-up.
    static constexpr double kLinkShare = 0.8;
    static constexpr double kMinRate = 10.0;
    static constexpr double kBlockSeconds = 0.25;  // one file block
    static constexpr std::size_t kDefaultRingCapacity = std::size_t{1} << 19;

    CRecorder(IPeriodicEvent& sampleEvent, IPeriodicEvent& writeEvent, const IClock& clock, Reader reader,
              std::size_t ringCapacity = kDefaultRingCapacity);
    ~CRecorder();

    CRecorder(const CRecorder&) = delete;
    CRecorder& operator=(const CRecorder&) = delete;

    // The fastest rate the link sustains beside the status check.
    static double MaxRate();
    // Why `rate` (samples/s) or `durationS` (0: until stopped) cannot be
    // recorded; "" when they can.
    static std::string RefuseRate(double rate);
    static std::string RefuseDuration(double durationS);

    struct StartResult {
        bool started = false;
        std::string reason;  // why not
    };
    // Starts a recording; refused while one runs, for a rate or duration
    // refused above, or when the sink does not open.
    StartResult Start(double rate, double durationS, std::unique_ptr<IRecordingSink> sink,
                      const RecordingHeader& header);
    // Ends a running recording: the last samples go to the file, which is
    // closed. Nothing when none runs.
    void Stop();

    RecorderStatus Status() const;
    bool IsRecording() const;
    const CSampleRing& Ring() const { return m_ring; }

private:
    void SampleTick();
    void WriteTick();
    // Drains the ring to the sink; false (and the reason kept) on an error.
    bool DrainLocked();
    // Closes the sink and leaves the state; with m_writeMutex held.
    void EndLocked(RecorderState state, std::string message);
    void Count(SampleState state);
    RecorderCounts CountsNow() const;

    IPeriodicEvent& m_sampleEvent;
    IPeriodicEvent& m_writeEvent;
    const IClock& m_clock;
    Reader m_reader;
    CSampleRing m_ring;

    // Set by Start before the events run; read by the ticks.
    std::atomic<double> m_rate{0.0};
    std::chrono::nanoseconds m_period{0};
    std::uint64_t m_target = 0;  // ticks to take, 0: until stopped
    std::chrono::nanoseconds m_firstDeadline{0};
    std::uint64_t m_nextTick = 0;  // sampling thread only

    std::atomic<RecorderState> m_state{RecorderState::Idle};
    std::atomic<bool> m_samplingDone{false};
    std::atomic<std::uint64_t> m_taken{0}, m_late{0}, m_lost{0}, m_paused{0}, m_noBox{0};
    std::atomic<std::uint64_t> m_overrun{0}, m_inFile{0};
    std::atomic<std::int64_t> m_maxLatenessNs{0};

    // Guards the sink and the drained count; held while a block is written.
    std::mutex m_writeMutex;
    std::unique_ptr<IRecordingSink> m_sink;
    std::uint64_t m_written = 0;  // ring samples handed to the sink (or skipped)
    // Guards the texts below (a leaf, never held during a write).
    mutable std::mutex m_textMutex;
    double m_duration = 0.0;
    std::string m_file;
    std::string m_message;
};
