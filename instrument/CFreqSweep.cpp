#include "CFreqSweep.h"

#include "InstrumentLimits.h"
#include "SweepGrid.h"

#include <algorithm>

bool CFreqSweep::IsRunning() const
{
    const State state = m_state.load();
    return state == State::Sweeping || state == State::Finishing;
}

bool CFreqSweep::IsActive() const
{
    return IsRunning() || m_state.load() == State::Restoring;
}

unsigned CFreqSweep::SampleCount(const Plan& plan)
{
    const double count = SweepGrid::SampleCount(plan.startHz, plan.endHz, plan.stepHz);
    return static_cast<unsigned>(std::clamp(count, 1.0, double(InstrumentLimits::MaxSweepSamples)));
}

void CFreqSweep::Begin(const Plan& plan, unsigned samples, Purpose purpose, const Saved& saved)
{
    m_plan = plan;
    m_saved = saved;
    m_startFrq = plan.startHz;
    m_currentFrq = plan.startHz;
    m_tunedFrq = plan.startHz;
    m_lastSampleFrq = plan.startHz;
    m_ending = State::Aborted;
    m_buffer.Reset(samples);
    m_purpose = purpose;
    m_state = State::Sweeping;
}

void CFreqSweep::StartMovedTo(double hz)
{
    m_startFrq = hz;
    m_currentFrq = hz;
    m_tunedFrq = hz;
    m_lastSampleFrq = hz;
}

bool CFreqSweep::Record(double amplitude, double phase, double deviation)
{
    if (!m_buffer.Append(amplitude, phase, deviation, m_tunedFrq))
        return false;
    m_lastSampleFrq = m_currentFrq;
    return true;
}

bool CFreqSweep::HasNextStep(double& next) const
{
    // The buffer was sized from the plan's count: sample i lies at
    // start + i * step, so the last one falls on the end however the step
    // was rounded. A start the link moved up ends at the end all the same.
    const unsigned taken = m_buffer.Count();
    next = SweepGrid::Frequency(m_startFrq, m_plan.stepHz, taken);
    const double slack = m_plan.stepHz * SweepGrid::kWholeStepTolerance;
    return taken < m_buffer.Capacity() && next <= m_plan.endHz + slack;
}

void CFreqSweep::Advance(double next, double tuned)
{
    m_currentFrq = next;
    m_tunedFrq = tuned;
}

void CFreqSweep::EnterFinishing()
{
    m_ending = State::Done;
    m_state = State::Finishing;
}

void CFreqSweep::EnterBoxLost()
{
    m_ending = State::BoxLost;
    m_state = State::Finishing;
}

bool CFreqSweep::BeginStop()
{
    State running = State::Sweeping;
    if (!m_state.compare_exchange_strong(running, State::Restoring)) {
        running = State::Finishing;
        if (!m_state.compare_exchange_strong(running, State::Restoring))
            return false;
    }
    // Stopped while steps still ran: aborted, whatever was planned.
    if (running == State::Sweeping)
        m_ending = State::Aborted;
    // An aborted sweep had already tuned to the next step: the current
    // frequency goes back to the last one measured.
    m_currentFrq = m_lastSampleFrq;
    return true;
}

void CFreqSweep::EndStop()
{
    m_state = m_ending;
}

const char* CFreqSweep::EndText(State state)
{
    switch (state) {
    case State::Done:
        return "completed";
    case State::Aborted:
        return "aborted";
    case State::BoxLost:
        return "aborted: box lost";
    case State::Failed:
        return "failed";
    default:
        return "";
    }
}
