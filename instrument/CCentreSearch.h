#pragma once

#include "CFreqSweep.h"
#include "SearchOutcome.h"

#include <atomic>
#include <cstdint>

// One centre-frequency search: its method, its state, the values it works
// with and the outcome it ended with. The model drives the box and the
// timers; this object keeps where the search stands and decides the
// bisection's next interval.
//
// The state and the progress counters are readable from any thread; the
// rest belongs to the owner thread, and the outcome is read under the
// owner's mutex.
class CCentreSearch {
public:
    enum class State : std::uint8_t {
        Idle,       // none has run
        Scanning,   // mode 0: stepping until the loop locks (timer 2)
        Averaging,  // mode 0: averaging the frequency shift (timer 3)
        Sweeping,   // modes 1/2: a sweep pass runs
        Bisecting,  // modes 1/2: bisecting on the phase (timer 3)
        Restoring,  // ending: what the search changed goes back
        Done,       // found
        NotFound,
        Aborted,  // aborted, or port or box lost
    };
    enum class Method : std::uint8_t {
        LockScan,    // mode 0
        SweepPhase,  // modes 1 and 2
    };

    static constexpr unsigned kCoarsePeriodMs = 60;
    static constexpr unsigned kAveragePeriodMs = 20;
    static constexpr unsigned kAverageReadings = 10;
    static constexpr unsigned kBisectionTicks = 14;
    // Sweep passes a settled search may run before it gives up.
    static constexpr unsigned kMaxPasses = 6;

    CCentreSearch() = default;
    CCentreSearch(const CCentreSearch&) = delete;
    CCentreSearch& operator=(const CCentreSearch&) = delete;

    State GetState() const { return m_state.load(); }
    Method GetMethod() const { return m_method.load(); }
    // Started and not yet finished (restoring included).
    bool IsActive() const;

    // --- Mode 0 ---
    // `coarsePeriodMs` is kCoarsePeriodMs, or longer for a settled search.
    void BeginLockScan(std::uint8_t savedLockRange, double savedCentre, unsigned coarseSteps,
                       unsigned coarsePeriodMs);
    unsigned CoarsePeriodMs() const { return m_coarsePeriodMs.load(); }
    // The next frequency tried: `tried` on the range's grid, `running` where
    // the link put the box.
    void SetTried(double tried, double running);
    void EnterAveraging();
    // Adds a reading; true once all readings are in.
    bool AddShiftReading(double shift);
    double MeanShift() const { return m_shiftSum / kAverageReadings; }
    std::uint8_t SavedLockRange() const { return m_savedLockRange; }
    double SavedCentre() const { return m_savedCentre; }
    double TriedFrq() const { return m_triedFrq; }
    double RunningFrq() const { return m_runningFrq; }

    // --- Modes 1 and 2 ---
    void BeginSweepPhase(bool settled);
    bool IsSettled() const { return m_settled; }
    unsigned Pass() const { return m_pass.load(); }
    // Another sweep pass starts; `sweptMs` is what the last one took.
    void NextPass(double sweptMs);
    // The phase interval the sweep found, the values to put back at the end
    // and the wait between bisection ticks.
    void EnterBisection(double lowerFrq, double upperFrq, double lowerPhase, double upperPhase,
                        const CFreqSweep::Saved& saved, unsigned waitMs, double sweptMs);
    double MidFrq() const { return (m_lowerFrq + m_upperFrq) / 2.0; }
    // Takes the phase measured at the midpoint. False while more ticks
    // follow (the nearer end has moved to the midpoint), true on the last.
    bool Bisect(double measuredPhase);
    const CFreqSweep::Saved& SavedForBisection() const { return m_saved; }
    unsigned BisectionWaitMs() const { return m_waitMs.load(); }

    // --- End ---
    // Any state -> restoring; returns the state it left.
    State BeginFinish();
    void EndFinish(const SearchOutcome& outcome);
    const SearchOutcome& Outcome() const { return m_outcome; }
    // A start refused after it began: back to idle, no outcome.
    void Cancel() { m_state = State::Idle; }

    // --- Progress (any thread) ---
    unsigned Step() const { return m_step.load(); }
    unsigned Steps() const { return m_steps.load(); }
    // Nominal time the finished phases and ticks took, ms.
    double ElapsedMs() const { return m_elapsedMs.load(); }
    void AddElapsed(double ms) { m_elapsedMs = m_elapsedMs.load() + ms; }

private:
    void StartCommon(Method method, State state);

    std::atomic<State> m_state{State::Idle};
    std::atomic<Method> m_method{Method::LockScan};
    std::atomic<unsigned> m_step{0};
    std::atomic<unsigned> m_steps{0};
    std::atomic<unsigned> m_pass{0};
    std::atomic<double> m_elapsedMs{0.0};
    std::atomic<unsigned> m_coarsePeriodMs{kCoarsePeriodMs};

    std::uint8_t m_savedLockRange = 0;
    double m_savedCentre = 0.0;
    double m_triedFrq = 0.0;
    double m_runningFrq = 0.0;
    double m_shiftSum = 0.0;

    bool m_settled = false;
    double m_lowerFrq = 0.0;
    double m_upperFrq = 0.0;
    double m_lowerPhase = 0.0;
    double m_upperPhase = 0.0;
    std::atomic<unsigned> m_waitMs{0};
    CFreqSweep::Saved m_saved;

    SearchOutcome m_outcome;
};
