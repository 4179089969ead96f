#include "CTarvik.h"

#include "CPLLBasic.h"
#include "CPhaseCurve.h"
#include "CSettlingEstimate.h"
#include "CSweepFile.h"
#include "IPeriodicEvent.h"
#include "InstrumentLimits.h"

#include <algorithm>
#include <cmath>

// Frequency sweep: with the loop open, the box's frequency steps from
// SearchStartFrq to SearchEndFrq, one step per SearchStepTime on the
// periodic event's thread. Each step ranges the input gain, nulls the phase
// with the phase shifter and records amplitude, phase and phase scatter.
// The end is handed back to the owner thread through timer 5.

namespace {

constexpr unsigned kPhaseReadings = 7;
// Part of a measured phase that one nulling pass corrects.
constexpr double kNullingGain = 0.9;
constexpr unsigned kMaxNullingRepeats = 5;
// A legitimate walk from one end of the gain range to the other takes four
// changes; more means the box toggles between two gains.
constexpr int kMaxGainChanges = 4;
constexpr unsigned kMaxSweepSamples = InstrumentLimits::MaxSweepSamples;

// The link keeps the whole lock range inside the box's tuning limits and
// moves a frequency too close to them. A difference beyond one tuning step
// (the word's rounding) means the box runs elsewhere than asked.
bool MovedByLink(const CPLLBasic& link, double requested, double set)
{
    return std::fabs(set - requested) > link.WordToFrequency(1);
}

}  // namespace

CTarvik::PhaseReading CTarvik::MeasurePhaseLocked()
{
    double readings[kPhaseReadings];
    double sum = 0.0;
    for (double& reading : readings) {
        reading = m_pLink->ReadPhase();
        sum += reading;
    }
    const double mean = sum / kPhaseReadings;
    double squares = 0.0;
    for (double reading : readings)
        squares += (reading - mean) * (reading - mean);
    return PhaseReading{mean, std::sqrt(squares / (kPhaseReadings - 1))};
}

CTarvik::PhaseReading CTarvik::NullPhaseLocked()
{
    PhaseReading reading = MeasurePhaseLocked();
    // Too much scatter to correct anything: the mean is the residual.
    if (reading.deviation >= CPhaseCurve::kMaxDeviation)
        return reading;
    m_settings.PhaseShift += kNullingGain * reading.mean;
    m_pLink->SetPhase(m_settings.PhaseShift);
    double previous = reading.mean;
    for (unsigned i = 0; i < kMaxNullingRepeats; ++i) {
        if (std::fabs(reading.mean) < std::fabs(previous))
            break;
        previous = reading.mean;
        reading = MeasurePhaseLocked();
        m_settings.PhaseShift += kNullingGain * reading.mean;
        m_pLink->SetPhase(m_settings.PhaseShift);
    }
    // The part of the last mean that the shifter does not yet hold.
    return PhaseReading{reading.mean - kNullingGain * reading.mean, reading.deviation};
}

void CTarvik::RangeInputGainLocked(EventList& events)
{
    int status = m_pLink->ReadAmplitudeStatus();
    m_status.AmplitudeStatus = status;
    for (int changes = 0; status != 0 && changes < kMaxGainChanges; ++changes) {
        const int gain = static_cast<int>(m_settings.InputGain) - status;
        if (gain < 0 || gain > 4)
            break;
        SetInputGainLocked(static_cast<unsigned>(gain), events);
        status = m_pLink->ReadAmplitudeStatus();
        m_status.AmplitudeStatus = status;
    }
}

int CTarvik::StartFreqSweep()
{
    // A search in progress owns the link until it has finished.
    if (IsBusy())
        return 0;
    CFreqSweep::Plan plan;
    {
        std::lock_guard lock(m_mutex);
        plan = PlanFromSettingsLocked();
    }
    return StartSweep(plan, CFreqSweep::Purpose::Plain);
}

CFreqSweep::Plan CTarvik::PlanFromSettingsLocked() const
{
    return CFreqSweep::Plan{m_settings.SearchStartFrq, m_settings.SearchEndFrq, m_settings.SearchStepFrq,
                            m_settings.SearchStepTime};
}

int CTarvik::StartSweep(const CFreqSweep::Plan& plan, CFreqSweep::Purpose purpose)
{
    if (m_sweep.IsActive())
        return 0;
    unsigned stepTime;
    {
        std::lock_guard lock(m_mutex);
        if (!IsLinkAliveLocked())
            return 0;
        // The setters keep the step count within the buffer's limit; a
        // loaded range or a planned pass is clamped all the same.
        const CFreqSweep::Saved saved{m_settings.OpMode, m_settings.InputGain, m_settings.InputAutoGain,
                                      m_settings.PhaseShift};
        m_sweep.Begin(plan, CFreqSweep::SampleCount(plan), purpose, saved);
        stepTime = static_cast<unsigned>(std::max<std::int32_t>(plan.stepTimeMs, 1));
    }

    ApplyInputAutoGain(0);
    m_timers.Kill(TimerStatus);
    {
        std::lock_guard lock(m_mutex);
        m_pLink->SetTipGuardActive(0);
        m_pLink->SetLoopClosed(0);
        const double set = m_pLink->SetFrequency(plan.startHz);
        // A start the link had to move is measured where the box runs; the
        // samples' frequencies (start + i * step) count from there.
        if (MovedByLink(*m_pLink, plan.startHz, set))
            m_sweep.StartMovedTo(set);
        m_sweep.TunedTo(set);
        const PhaseReading nulled = NullPhaseLocked();
        m_settings.PhaseShift += nulled.mean;
        m_pLink->SetPhase(m_settings.PhaseShift);
    }
    if (!m_sweepEvent.Start(stepTime, [this] { SweepStep(); })) {
        StopSweep(false);
        m_sweep.Fail();
        return 0;
    }
    SendEvent(EventSweepStarted);
    return 1;
}

void CTarvik::SweepStep()
{
    EventList events;
    bool last = false;
    unsigned handBackMs = 1;
    {
        std::lock_guard lock(m_mutex);
        if (m_sweep.GetState() != CFreqSweep::State::Sweeping)
            return;
        RangeInputGainLocked(events);
        const PhaseReading nulled = NullPhaseLocked();
        const double phase = m_settings.PhaseShift + nulled.mean;
        const double amplitude = m_pLink->ReadAmplitude();
        // Readings of a box that no longer answers are no measurement: the
        // sweep ends at once with the samples taken before.
        const bool present = m_pLink->IsHardwarePresent();
        const bool stored = present && m_sweep.Record(amplitude, phase, nulled.deviation);
        double next = 0.0;
        bool advanced = false;
        if (stored && m_sweep.HasNextStep(next)) {
            // A step the link cannot reach would be measured at another
            // frequency than its label: the sweep ends as at its end.
            const double tuned = m_pLink->SetFrequency(next);
            advanced = !MovedByLink(*m_pLink, next, tuned);
            if (advanced) {
                m_sweep.Advance(next, tuned);
                if (m_sweep.GetPurpose() == CFreqSweep::Purpose::Search)
                    events.push_back(PendingEvent{EventSearchProgress, 0, next});
            }
        }
        if (!present) {
            // Told at once; the status check that resumes sees a return.
            m_status.Detected = false;
            AddChange(events, ChangeDetected);
            m_sweep.EnterBoxLost();
            last = true;
        } else if (!advanced) {
            m_sweep.EnterFinishing();
            last = true;
            const std::int32_t stepTimeMs = m_sweep.GetPlan().stepTimeMs;
            if (stepTimeMs > 2)
                handBackMs = static_cast<unsigned>(stepTimeMs - 1);
        }
    }
    SendEvents(events);
    if (last) {
        // From inside the callback Stop returns at once; no step follows.
        m_sweepEvent.Stop();
        m_timers.Arm(TimerSweepEnd, handBackMs);
    }
}

bool CTarvik::StopSweep(bool announce)
{
    CFreqSweep::Saved saved;
    {
        // A step in progress has finished (it held the mutex) and no other
        // will change anything.
        std::lock_guard lock(m_mutex);
        if (!m_sweep.BeginStop())
            return false;
        saved = m_sweep.GetSaved();
    }
    // Waits for a step in progress; none runs or will run afterwards, so
    // a hand-back it armed is dropped here as well.
    m_sweepEvent.Stop();
    m_timers.Kill(TimerSweepEnd);

    // The sweep never changes the mode: the one the model holds now goes
    // back to the box, so a mode set meanwhile is kept, not undone.
    Apply(&CTarvik::SetOpModeLocked, unsigned{GetOpMode()});
    Apply(&CTarvik::SetInputGainLocked, unsigned{saved.inputGain});
    ApplyInputAutoGain(saved.inputAutoGain);
    Apply(&CTarvik::SetPhaseShiftLocked, saved.phaseShift);
    // Puts the box back on CenterFrq + OffsetFrq.
    Apply(&CTarvik::SetCenterFrqLocked, GetCenterFrq());
    ArmStatusTimer();
    {
        std::lock_guard lock(m_mutex);
        m_sweep.EndStop();
    }
    if (announce)
        SendEvent(EventSweepStopped);
    return true;
}

void CTarvik::AbortFreqSweep()
{
    if (!m_sweep.IsRunning())
        return;
    // The sweep of a search ends the search with it, so the search does
    // not wait for an end that never comes.
    if (m_sweep.GetPurpose() == CFreqSweep::Purpose::Search && m_search.IsActive()) {
        FinishSearch(SearchAborted, "The search's sweep was aborted.");
        return;
    }
    StopSweep(true);
}

void CTarvik::OnSweepEndTimer()
{
    m_timers.Kill(TimerSweepEnd);
    if (!StopSweep(true))
        return;
    if (m_sweep.GetPurpose() != CFreqSweep::Purpose::Search ||
        m_search.GetState() != CCentreSearch::State::Sweeping)
        return;
    if (m_sweep.GetState() == CFreqSweep::State::BoxLost)
        FinishSearch(SearchAborted, "The box was lost during the search's sweep.");
    else
        EvaluateSweepForSearch();
}

double CTarvik::EstimateSweepDuration() const
{
    std::lock_guard lock(m_mutex);
    const double samples = std::clamp(SearchStepCountLocked(), 1.0, double(kMaxSweepSamples));
    // N periods, then the hand-back one period less a millisecond later.
    const double period = m_settings.SearchStepTime;
    return (samples * period + std::max(period - 1.0, 1.0)) / 1000.0;
}

SweepAdvice CTarvik::GetSweepAdvice() const
{
    std::lock_guard lock(m_mutex);
    const CSweepBuffer& buffer = m_sweep.Buffer();
    const CSettlingEstimate estimate(buffer.Data(), buffer.Count(), m_sweep.StartFrq(), m_sweep.StepFrq());
    return estimate.Advise(m_sweep.GetPlan().stepTimeMs);
}

bool CTarvik::SaveFreqSweep(const std::string& fileName) const
{
    // The samples at the frequencies the box was tuned to, as every face
    // exports them.
    return CSweepFile::Write(fileName, GetSweepRecord(), CSweepFile::Format::Legacy).status ==
           CSweepFile::SaveStatus::Written;
}

CFreqSweep::State CTarvik::GetSweepState() const
{
    return m_sweep.GetState();
}

std::string CTarvik::GetSweepEndText() const
{
    return CFreqSweep::EndText(m_sweep.GetState());
}

std::uint32_t CTarvik::GetSweepCount() const
{
    return m_sweep.Buffer().Count();
}

double CTarvik::GetSweepStartFrq() const
{
    std::lock_guard lock(m_mutex);
    return m_sweep.StartFrq();
}

double CTarvik::GetSweepCurrentFrq() const
{
    // Readers derive each sample's frequency from start, count and this
    // one, so it is the last sample's even while the next step is tuned.
    std::lock_guard lock(m_mutex);
    return m_sweep.LastSampleFrq();
}

double CTarvik::GetSweepStepFrq() const
{
    std::lock_guard lock(m_mutex);
    return m_sweep.StepFrq();
}

std::vector<double> CTarvik::GetSweepSamples() const
{
    const unsigned count = m_sweep.Buffer().Count();
    const double* values = m_sweep.Buffer().Data();
    return std::vector<double>(values,
                               values + static_cast<std::size_t>(count) * CSweepBuffer::kValuesPerSample);
}

double CTarvik::GetSweepValue(unsigned sample, unsigned element) const
{
    return m_sweep.Buffer().At(sample, element);
}
