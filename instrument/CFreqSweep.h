#pragma once

#include "CSweepBuffer.h"

#include <atomic>
#include <cstdint>

// One frequency sweep: its plan, its state, its samples and the settings it
// puts back when it stops. The model drives the box; this object keeps what
// the sweep is and where it stands.
//
// The state is readable from any thread. Everything else is changed and read
// under the owner's mutex (the model's), except the buffer, whose readers
// follow CSweepBuffer's publication rule.
class CFreqSweep {
public:
    enum class State : std::uint8_t {
        Idle,       // none has run
        Sweeping,   // steps run on the periodic event
        Finishing,  // the last sample is taken, the hand-back is pending
        Restoring,  // stopping: the saved settings go back
        Done,       // ran to its end
        Aborted,    // stopped before its end
        BoxLost,    // ended when the box stopped answering; the samples before stay
        Failed,     // the periodic event could not be started
    };
    enum class Purpose : std::uint8_t {
        Plain,   // a sweep of its own
        Search,  // a pass of a centre search
    };

    // Where and how fast the sweep steps.
    struct Plan {
        double startHz = 0.0;
        double endHz = 0.0;
        double stepHz = 0.0;
        std::int32_t stepTimeMs = 0;
    };

    // What the sweep changes and puts back.
    struct Saved {
        std::uint8_t mode = 0;
        std::uint8_t inputGain = 0;
        std::int32_t inputAutoGain = 0;
        double phaseShift = 0.0;
    };

    CFreqSweep() = default;
    CFreqSweep(const CFreqSweep&) = delete;
    CFreqSweep& operator=(const CFreqSweep&) = delete;

    State GetState() const { return m_state.load(); }
    Purpose GetPurpose() const { return m_purpose.load(); }
    // Steps run or the hand-back is pending: the link is the sweep's.
    bool IsRunning() const;
    // Running or putting its settings back.
    bool IsActive() const;

    // The samples of a plan: SweepGrid's count, within 1..MaxSweepSamples.
    static unsigned SampleCount(const Plan& plan);
    // Sizes the buffer for `samples` and starts stepping at the plan's start.
    void Begin(const Plan& plan, unsigned samples, Purpose purpose, const Saved& saved);
    // The link moved the start inside the tuning limits: the samples count
    // from where the box really runs.
    void StartMovedTo(double hz);
    // The frequency the box took for the current step (its tuning word's).
    void TunedTo(double hz) { m_tunedFrq = hz; }
    // Stores a sample taken at the current step, with the tuned frequency;
    // false when full.
    bool Record(double amplitude, double phase, double deviation);
    // The next step's frequency, start + i * step, when one follows: every
    // sample of the plan's count is taken, none more, none past the end.
    bool HasNextStep(double& next) const;
    void Advance(double next, double tuned);
    // The last sample is taken: the stop ends as done.
    void EnterFinishing();
    // The box stopped answering: the stop ends as box lost.
    void EnterBoxLost();
    // Sweeping or finishing -> restoring; false when the sweep was not running.
    bool BeginStop();
    // Restoring -> done, aborted or box lost.
    void EndStop();
    // How a sweep in `state` ended, in the words every face reports:
    // "completed", "aborted", "aborted: box lost" (empty while none ended).
    static const char* EndText(State state);
    // A start that could not run, after its settings went back.
    void Fail() { m_state = State::Failed; }
    // The search that owned this sweep has taken its samples.
    void Release() { m_purpose = Purpose::Plain; }

    const Plan& GetPlan() const { return m_plan; }
    const Saved& GetSaved() const { return m_saved; }
    double StartFrq() const { return m_startFrq; }
    double StepFrq() const { return m_plan.stepHz; }
    double CurrentFrq() const { return m_currentFrq; }
    double LastSampleFrq() const { return m_lastSampleFrq; }
    const CSweepBuffer& Buffer() const { return m_buffer; }

private:
    std::atomic<State> m_state{State::Idle};
    std::atomic<Purpose> m_purpose{Purpose::Plain};
    State m_ending = State::Aborted;  // the state the stop leads to
    Plan m_plan;
    Saved m_saved;
    double m_startFrq = 0.0;
    double m_currentFrq = 0.0;     // the step's frequency as planned
    double m_tunedFrq = 0.0;       // the same as the box took it
    double m_lastSampleFrq = 0.0;  // of the newest sample taken
    CSweepBuffer m_buffer;
};
