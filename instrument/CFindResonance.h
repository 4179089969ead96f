#pragma once

#include "CFreqSweep.h"
#include "FindOutcome.h"
#include "InstrumentSettings.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// One "Find resonance" job, from nothing known to a locked loop: its stage,
// the plans of its sweeps, what they showed, the lock points it measures and
// the outcome. The model drives the box and the timers and hands each
// result in; this object decides what comes next.
//
// Stages:
// 1. Wide passes: fast sweeps over the range, each tuned to find lines up to
//    a design Q (30, 1000, 100000 in turn, until one shows a line). A line
//    the sweep crosses faster than it settles still answers with a late,
//    low peak (about 1.17 A0 / (tau sqrt(R)) at rate R): the steps stay
//    below 1 / (step time) so that no line falls between two of them.
// 2. Settled sweeps around the line, with the step time the settling
//    estimate advises from the width just seen, and the resonance fit.
//    Skipped when that would take too long (a slow, high-Q line).
// 3. Lock points: the loop closed at a phase set point and a centre; it
//    locks where the response has that phase, within the loop's time, so a
//    lock measures f0 at any Q. A fit's f0 is confirmed by the lock; else
//    Q follows from two phase steps: the lock moves by f0 tan(dphi) / (2Q).
// 4. The operating point: centre f0, the phase of resonance, a lock range
//    and output filter for the line; held until the amplitude has settled
//    (5 tau), then the lock is verified.
//
// The state and the progress numbers are readable from any thread; the rest
// belongs to the owner thread.
class CFindResonance {
public:
    enum class State : std::uint8_t {
        Idle,         // none has run
        WidePass,     // a fast sweep segment runs
        SettledPass,  // a settled sweep around the line runs
        Locking,      // waiting for the loop to lock at the current point
        Averaging,    // averaging the locked frequency at the current point
        Restoring,    // ending: settings go back (failure, abort)
        Done,         // locked and verified
        NotFound,     // failed, with the reason
        Aborted,
    };

    // One setting of the closed loop whose locked frequency is measured.
    struct LockPoint {
        enum class Kind : std::uint8_t {
            Capture,    // first lock near the line, widest lock range
            Centre,     // recentred, measuring lock range, at the phase of resonance
            PlusStep,   // phase of resonance + step
            MinusStep,  // phase of resonance - step
            Final,      // the operating point, held until the amplitude settled
        };
        Kind kind = Kind::Capture;
        double centre = 0.0;     // Hz
        double phase = 0.0;      // radians, phase set point
        unsigned lockRange = 3;  // index
        double holdS = 2.0;      // longest wait for the lock, s
        double dwellS = 0.1;     // time locked before the averaging, s
    };

    // What the wide passes found.
    struct Candidate {
        bool found = false;
        double frequency = 0.0;  // the peak sample, Hz
        double amplitude = 0.0;  // V
        double widthHz = 0.0;    // half-power width around the peak, at least one step
        double stepHz = 0.0;     // of the pass that found it
        double rateHzPerS = 0.0;
        double designQ = 0.0;  // of that pass
    };

    static constexpr std::int32_t kWideStepTimeMs = 10;
    static constexpr unsigned kTickMs = 20;
    // A line shows when its peak stands this many medians above the pass,
    // or rises this many robust sample-to-sample scatters above the median.
    static constexpr double kDetectOverMedian = 5.0;
    static constexpr double kDetectOverScatter = 12.0;
    // Fraction of A0 the fast passes must still see of the narrowest line.
    static constexpr double kDetectFraction = 0.02;
    // Settled sweeps: at most this many, each at most this long.
    static constexpr unsigned kMaxSettledPasses = 3;
    static constexpr double kSettledBudgetS = 12.0;
    static constexpr unsigned kMaxSettledSamples = 400;
    // Phase step for Q, radians (smaller where the lock range needs it).
    static constexpr double kPhaseStep = 1.0;
    static constexpr unsigned kReadings = 10;
    // The amplitude is read after this many tau at resonance, at most this long.
    static constexpr double kSettleTaus = 5.0;
    static constexpr double kMaxSettleS = 60.0;

    CFindResonance() = default;
    CFindResonance(const CFindResonance&) = delete;
    CFindResonance& operator=(const CFindResonance&) = delete;

    State GetState() const { return m_state.load(); }
    // Started and not yet finished (restoring included).
    bool IsActive() const;

    // --- Start ---
    // `halfWidths` are the lock ranges' half widths (index 0..3), Hz.
    void Begin(double start, double end, bool hinted, const InstrumentSettings& saved,
               const std::vector<double>& halfWidths);
    const InstrumentSettings& Saved() const { return m_saved; }
    double RangeStart() const { return m_start; }
    double RangeEnd() const { return m_end; }

    // --- Wide passes ---
    // The next segment of the current pass; false when the pass is complete.
    bool NextWideSegment(CFreqSweep::Plan& plan);
    // The samples (amplitude, phase, deviation triples) the segment took.
    void TakeWideSegment(const double* samples, unsigned count, double start, double step);
    // Looks at the complete pass: a candidate, or moves to the next design Q
    // (false when none is left).
    enum class PassEnd {
        Found,     // GetCandidate() holds the line
        NextPass,  // nothing yet: the pass for the next design Q follows
        Nothing,   // no pass showed a line; EmptyReason() says what was seen
    };
    PassEnd EndWidePass();
    std::string EmptyReason() const;
    const Candidate& GetCandidate() const { return m_candidate; }
    double DesignQ() const;

    // --- Settled sweeps ---
    // The first settled sweep around the candidate; false when it would be
    // unsettled anyway (3 tau over the step limit) or too long.
    bool FirstSettledPlan(CFreqSweep::Plan& plan) const;
    // Whether a pass with this plan fits the budget.
    static bool Affordable(const CFreqSweep::Plan& plan);
    void EnterSettledPass(const CFreqSweep::Plan& plan);
    unsigned SettledPasses() const { return m_settledPasses; }
    // A valid fit of a settled sweep: f0, Q, peak amplitude, phase at f0.
    void TakeFit(double f0, double q, double amplitude, double phase);
    bool HasFit() const { return m_hasFit; }
    // The lock did not confirm the fit: the loop measures instead.
    void DropFit() { m_hasFit = false; }

    // --- Lock points ---
    // Starts the lock points at `centre` (Hz), locking at `phase`.
    void EnterLocking(double centre, double phase);
    const LockPoint& Point() const { return m_point; }
    // Back to waiting for the lock (it was lost while averaging).
    void Relock() { m_state = State::Locking; }
    void StartAveraging();
    // One tick passed at the current point (kTickMs).
    void Tick();
    double PointElapsedS() const { return m_pointTicks * kTickMs / 1000.0; }
    double LockedS() const { return m_lockedTicks * kTickMs / 1000.0; }
    void SetLocked(bool locked);
    // Adds one reading at the current point; true once all are in.
    bool AddReading(double frequency, double amplitude);
    // What comes after the current point's readings.
    enum class Next {
        Point,   // another lock point: Point() says which
        Done,    // measured and verified
        Failed,  // FailReason() says why
    };
    Next FinishPoint();
    std::string FailReason() const { return m_failReason; }

    // The result so far.
    double F0() const { return m_f0; }
    double Q() const { return m_q; }
    double Amplitude() const { return m_amplitude; }
    double PhaseAtResonance() const { return m_phase; }
    const char* Method() const { return m_method; }
    // Lock range and output filter index for the operating point.
    unsigned FinalLockRange() const;
    static unsigned OutputFilterFor(double halfWidthHz, const double corners[3]);

    // --- End ---
    State BeginFinish();
    void EndFinish(const FindOutcome& outcome);
    const FindOutcome& Outcome() const { return m_outcome; }
    void Cancel() { m_state = State::Idle; }

    // --- Progress (any thread) ---
    const char* StageName() const;
    unsigned Step() const { return m_step.load(); }
    unsigned Steps() const { return m_steps.load(); }
    void SetStep(unsigned step, unsigned steps);
    double ElapsedMs() const { return m_elapsedMs.load(); }
    void AddElapsed(double ms) { m_elapsedMs = m_elapsedMs.load() + ms; }
    // Estimate of what is left, s, for the stage and the stages after it.
    double RemainingS() const;

private:
    double SegmentStep(double from) const;
    void DetectInPass();
    // The lock point after the capture or centre point, per route.
    Next AfterCapture();
    Next AfterSteps(double minusFrq);
    void Go(LockPoint::Kind kind, double centre, double phase, unsigned lockRange, double holdS,
            double dwellS);
    unsigned MeasuringRange(double qLower);
    double HoldForLockS() const;
    double TauS() const;

    std::atomic<State> m_state{State::Idle};
    std::atomic<unsigned> m_step{0};
    std::atomic<unsigned> m_steps{0};
    std::atomic<double> m_elapsedMs{0.0};
    // Mirrors of what the progress reads, for readers on other threads.
    std::atomic<LockPoint::Kind> m_pointKind{LockPoint::Kind::Capture};
    std::atomic<std::int32_t> m_progressStepMs{kWideStepTimeMs};

    InstrumentSettings m_saved;
    std::vector<double> m_halfWidths;
    double m_start = 0.0;
    double m_end = 0.0;
    bool m_hinted = false;

    unsigned m_pass = 0;         // index of the design Q
    unsigned m_passSamples = 0;  // the current pass's, all segments
    unsigned m_passDone = 0;
    double m_edgeFrq = 0.0;  // a largest response at an end of the range, Hz (0: none)
    double m_nextFrom = 0.0;
    std::vector<double> m_passFrq;
    std::vector<double> m_passAmp;
    Candidate m_candidate;

    unsigned m_settledPasses = 0;
    bool m_hasFit = false;
    double m_fitF0 = 0.0;
    double m_fitQ = 0.0;
    double m_fitAmplitude = 0.0;

    LockPoint m_point;
    unsigned m_pointTicks = 0;
    unsigned m_lockedTicks = 0;
    unsigned m_readings = 0;
    double m_sumFrq = 0.0;
    double m_sumAmp = 0.0;
    double m_captureFrq = 0.0;
    double m_centreFrq = 0.0;
    double m_plusFrq = 0.0;
    double m_phaseStep = kPhaseStep;  // the phase step used, radians
    bool m_refined = false;           // the phase steps were sized by a measured Q

    double m_f0 = 0.0;
    double m_q = 0.0;
    double m_amplitude = 0.0;
    double m_phase = 0.0;
    const char* m_method = "";
    std::string m_failReason;
    FindOutcome m_outcome;
};
