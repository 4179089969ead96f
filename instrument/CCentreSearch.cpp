/*
 * Keeps the progress of a centre search, either a lock scan or a phase sweep followed by
 * bisection, for the code that drives it. Each Begin or Enter call resets the counters for its
 * phase, and readings are fed in one at a time. BeginFinish, then EndFinish, close the search. The
 * state, step and pass are atomics, read with load().
 */
#include "CCentreSearch.h"

#include <cmath>

bool CCentreSearch::IsActive() const
{
    switch (m_state.load()) {
    case State::Scanning:
    case State::Averaging:
    case State::Sweeping:
    case State::Bisecting:
    case State::Restoring:
        return true;
    default:
        return false;
    }
}

// Clears the counters; callers that need a nonzero step count or pass set it afterwards, as
// BeginLockScan and BeginSweepPhase do.
void CCentreSearch::StartCommon(Method method, State state)
{
    m_method = method;
    m_step = 0;
    m_steps = 0;
    m_pass = 0;
    m_elapsedMs = 0.0;
    m_state = state;
}

void CCentreSearch::BeginLockScan(std::uint8_t savedLockRange, double savedCentre, unsigned coarseSteps,
                                  unsigned coarsePeriodMs)
{
    m_coarsePeriodMs = coarsePeriodMs;
    m_savedLockRange = savedLockRange;
    m_savedCentre = savedCentre;
    StartCommon(Method::LockScan, State::Scanning);
    m_steps = coarseSteps;
}

void CCentreSearch::SetTried(double tried, double running)
{
    m_triedFrq = tried;
    m_runningFrq = running;
    m_step = m_step.load() + 1;
}

void CCentreSearch::EnterAveraging()
{
    m_shiftSum = 0.0;
    m_step = 0;
    m_steps = kAverageReadings + 1;
    m_state = State::Averaging;
}

bool CCentreSearch::AddShiftReading(double shift)
{
    // Only kAverageReadings readings are summed. The call after the last one returns true without
    // adding its reading, which is why EnterAveraging counts one step more.
    if (m_step.load() >= kAverageReadings)
        return true;
    m_shiftSum += shift;
    m_step = m_step.load() + 1;
    return false;
}

void CCentreSearch::BeginSweepPhase(bool settled)
{
    m_settled = settled;
    StartCommon(Method::SweepPhase, State::Sweeping);
    m_pass = 1;
}

void CCentreSearch::NextPass(double sweptMs)
{
    AddElapsed(sweptMs);
    m_pass = m_pass.load() + 1;
}

void CCentreSearch::EnterBisection(double lowerFrq, double upperFrq, double lowerPhase, double upperPhase,
                                   const CFreqSweep::Saved& saved, unsigned waitMs, double sweptMs)
{
    AddElapsed(sweptMs);
    m_lowerFrq = lowerFrq;
    m_upperFrq = upperFrq;
    m_lowerPhase = lowerPhase;
    m_upperPhase = upperPhase;
    m_saved = saved;
    m_waitMs = waitMs;
    m_step = 0;
    m_steps = kBisectionTicks;
    m_state = State::Bisecting;
}

bool CCentreSearch::Bisect(double measuredPhase)
{
    const unsigned tick = m_step.load() + 1;
    m_step = tick;
    // The last tick reports the end without narrowing, so the interval is narrowed kBisectionTicks
    // - 1 times.
    if (tick >= kBisectionTicks)
        return true;
    // The end whose phase is nearer moves to the midpoint (the lower on a tie).
    const double mid = MidFrq();
    if (std::fabs(measuredPhase - m_lowerPhase) <= std::fabs(measuredPhase - m_upperPhase)) {
        m_lowerFrq = mid;
        m_lowerPhase = measuredPhase;
    } else {
        m_upperFrq = mid;
        m_upperPhase = measuredPhase;
    }
    return false;
}

CCentreSearch::State CCentreSearch::BeginFinish()
{
    // Returns the state being left, so the caller can tell which phase the finish interrupted.
    return m_state.exchange(State::Restoring);
}

void CCentreSearch::EndFinish(const SearchOutcome& outcome)
{
    m_outcome = outcome;
    // Any result other than 0 or 1 counts as aborted.
    switch (outcome.result) {
    case 0:
        m_state = State::Done;
        break;
    case 1:
        m_state = State::NotFound;
        break;
    default:
        m_state = State::Aborted;
        break;
    }
}
