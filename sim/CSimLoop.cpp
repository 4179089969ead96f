/*
 * Runs the loop's states (Open, Searching, Acquiring, Locked) on the drive frequency: Retune takes
 * new register contents, Step moves the state and frequency over an interval of h seconds, and
 * MaxStep tells the caller how long the next interval may be. Closing the loop starts a search; a
 * reachable lock point with signal starts acquisition, and after AcquireTime the loop reports
 * lock. Losing reach or signal sends it back to searching. While acquiring or locked, the
 * frequency relaxes exponentially towards the lock point with time constant 1/H.
 */
#include "CSimLoop.h"

#include <algorithm>
#include <cmath>

void CSimLoop::Retune(bool closed, double set, double halfWidth)
{
    // Taken before m_set is overwritten; the loop's frequency follows this move below.
    const double moved = set - m_set;
    const State before = m_state;
    // A non-positive half width becomes 1 Hz, so TimeConstant never divides by zero.
    m_half = halfWidth > 0.0 ? halfWidth : 1.0;
    m_set = set;
    if (!closed) {
        m_state = State::Open;
        m_frequency = set;
        return;
    }
    if (before == State::Open) {
        m_state = State::Searching;
        m_frequency = set;
        return;
    }
    // The held correction: with set 100000 to 100003 Hz, H 4 and frequency 100001, it becomes
    // 100004, inside [99999, 100007]; the move of 3 exceeds H/2 = 2, so lock is lost.
    m_frequency = std::clamp(m_frequency + moved, set - m_half, set + m_half);
    if ((before == State::Locked || before == State::Acquiring) &&
        std::fabs(moved) > kHoldFraction * m_half) {
        m_state = State::Acquiring;
        m_acquiring = 0.0;
    }
}

double CSimLoop::TimeConstant() const
{
    // For H = 10 Hz this is 0.1 s, and AcquireTime is 0.3 s.
    return 1.0 / m_half;
}

bool CSimLoop::Reaches(double lockPoint) const
{
    // A lock point of 0 means no frequency has the set phase, so it is never in reach.
    return lockPoint > 0.0 && std::fabs(lockPoint - m_set) <= m_half;
}

void CSimLoop::Search(const Inputs& in)
{
    m_state = State::Searching;
    if (Reaches(in.lockPoint)) {
        m_frequency = m_set;
        return;
    }
    // Without a lock point the loop leans towards the resonance.
    const double towards = in.lockPoint > 0.0 ? in.lockPoint : in.resonance;
    m_frequency = towards > m_set ? m_set + m_half : m_set - m_half;
}

void CSimLoop::Step(double h, const Inputs& in)
{
    switch (m_state) {
    case State::Open:
        m_frequency = m_set;
        return;
    case State::Searching:
        if (Reaches(in.lockPoint) && in.signal) {
            m_state = State::Acquiring;
            m_acquiring = 0.0;
            break;
        }
        Search(in);
        return;
    case State::Acquiring:
    case State::Locked:
        if (!Reaches(in.lockPoint) || !in.signal) {
            Search(in);
            return;
        }
        break;
    }
    // Exact for any h while the lock point stays fixed over the step.
    m_frequency = in.lockPoint + (m_frequency - in.lockPoint) * std::exp(-h / TimeConstant());
    if (m_state == State::Acquiring) {
        m_acquiring += h;
        // The small tolerance lets steps whose rounded sum falls just short of AcquireTime still
        // report lock.
        if (m_acquiring >= AcquireTime() * (1.0 - 1e-9))
            m_state = State::Locked;
    } else if (std::fabs(m_frequency - in.lockPoint) > kHoldFraction * m_half) {
        m_state = State::Acquiring;
        m_acquiring = 0.0;
    }
}

double CSimLoop::MaxStep(const Inputs& in) const
{
    const double fine = TimeConstant() / 4.0;
    switch (m_state) {
    case State::Acquiring:
        // Capped at the acquisition time still left, so the lock transition falls on a step
        // boundary; the floor keeps the step positive.
        return std::max(std::min(fine, AcquireTime() - m_acquiring), 1e-9);
    case State::Locked:
        // Once the frequency sits on the lock point, nothing moves and any interval can be taken
        // whole.
        return std::fabs(m_frequency - in.lockPoint) > 1e-9 * in.lockPoint ? fine : 0.0;
    case State::Searching:
        return Reaches(in.lockPoint) && in.signal ? 1e-9 : 0.0;
    default:
        return 0.0;
    }
}
