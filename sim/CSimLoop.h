#pragma once

// The box's phase-locked loop. Closed, it drives the cantilever at its own
// frequency, the set frequency plus a correction of at most the lock range's
// half width H. It can lock only onto a lock point (the frequency at which
// the response has the set phase) inside set +- H, and only while the
// oscillation is strong enough for the phase detector.
//
// The loop's bandwidth B equals H (a second-order loop captures about as far
// as its bandwidth reaches). Acquiring, it pulls its frequency to the lock
// point with the time constant 1/B and reports lock after 3/B; locked, it
// keeps following the lock point. A change of the set frequency moves the
// loop's frequency with it (the correction is held); a move by more than H/2
// loses lock and the loop acquires again. Without lock point in reach the
// loop runs against the edge of its range towards it; with no signal it sits
// at the set frequency.
class CSimLoop {
public:
    enum class State {
        Open,
        Searching,
        Acquiring,
        Locked
    };

    // Lock acquisition takes this many loop time constants 1/B.
    static constexpr double kAcquireTimeConstants = 3.0;
    // A move of the set frequency by more than this part of H loses lock.
    static constexpr double kHoldFraction = 0.5;

    // What the loop sees during one step of time.
    struct Inputs {
        double lockPoint;  // Hz, 0 when no frequency has the set phase
        double resonance;  // Hz, f0 now
        bool signal;       // the amplified oscillation is above the threshold
    };

    // New register contents: loop closed or open, set frequency, half width.
    void Retune(bool closed, double set, double halfWidth);
    // Moves the loop on by `h` seconds.
    void Step(double h, const Inputs& in);
    // The longest step (s) that keeps the loop's motion and its lock
    // transition exact enough; 0 when nothing in the loop moves.
    double MaxStep(const Inputs& in) const;

    State GetState() const { return m_state; }
    bool IsLocked() const { return m_state == State::Locked; }
    // The frequency the cantilever is driven at.
    double Frequency() const { return m_frequency; }
    double TimeConstant() const;
    double AcquireTime() const { return kAcquireTimeConstants * TimeConstant(); }
    // Whether a lock point lies within the lock range.
    bool Reaches(double lockPoint) const;

private:
    void Search(const Inputs& in);

    State m_state = State::Open;
    double m_set = 0.0;
    double m_half = 1.0;
    double m_frequency = 0.0;
    double m_acquiring = 0.0;  // s spent acquiring
};
