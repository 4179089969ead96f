#include "CFreqSweep.h"

bool CFreqSweep::IsRunning() const
{
    const State state = m_state.load();
    return state == State::Sweeping || state == State::Finishing;
}

bool CFreqSweep::IsActive() const
{
    return IsRunning() || m_state.load() == State::Restoring;
}

void CFreqSweep::Begin(const Plan& plan, unsigned samples, Purpose purpose, const Saved& saved)
{
    m_plan = plan;
    m_saved = saved;
    m_startFrq = plan.startHz;
    m_currentFrq = plan.startHz;
    m_lastSampleFrq = plan.startHz;
    m_buffer.Reset(samples);
    m_settleTimes.Reset(plan.stepTimeMs, samples);
    m_purpose = purpose;
    m_state = State::Sweeping;
}

void CFreqSweep::StartMovedTo(double hz)
{
    m_startFrq = hz;
    m_currentFrq = hz;
    m_lastSampleFrq = hz;
}

bool CFreqSweep::Record(double amplitude, double phase, double deviation)
{
    if (!m_buffer.Append(amplitude, phase, deviation))
        return false;
    m_lastSampleFrq = m_currentFrq;
    return true;
}

bool CFreqSweep::HasNextStep(double& next) const
{
    next = m_currentFrq + m_plan.stepHz;
    // The buffer was sized from the step count; should the additions ever
    // reach one step more, the sweep ends with a full buffer.
    return m_buffer.Count() < m_buffer.Capacity() && next <= m_plan.endHz;
}

bool CFreqSweep::BeginStop()
{
    State running = State::Sweeping;
    if (!m_state.compare_exchange_strong(running, State::Restoring)) {
        running = State::Finishing;
        if (!m_state.compare_exchange_strong(running, State::Restoring))
            return false;
    }
    m_completed = running == State::Finishing;
    // An aborted sweep had already tuned to the next step: the current
    // frequency goes back to the last one measured.
    m_currentFrq = m_lastSampleFrq;
    return true;
}

void CFreqSweep::EndStop()
{
    m_state = m_completed ? State::Done : State::Aborted;
}
