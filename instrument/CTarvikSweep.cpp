#include "CTarvik.h"

#include "CPLLBasic.h"
#include "CPhaseCurve.h"
#include "CSweepFile.h"
#include "IPeriodicEvent.h"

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
constexpr unsigned kMaxSweepSamples = 1023;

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
    if (m_searchKind.load() != SearchKind::None)
        return 0;
    return StartSweep();
}

int CTarvik::StartSweep()
{
    if (m_busy.load())
        return 0;
    unsigned stepTime;
    {
        std::lock_guard lock(m_mutex);
        if (!IsLinkAliveLocked())
            return 0;
        m_sweepStartFrq = m_settings.SearchStartFrq;
        m_sweepCurrentFrq = m_settings.SearchStartFrq;
        m_sweepLastSampleFrq = m_settings.SearchStartFrq;
        m_sweepStepFrq = m_settings.SearchStepFrq;
        // The setters keep the step count within the buffer's limit; a
        // loaded range is clamped all the same.
        const double steps = std::clamp(SearchStepCountLocked(), 1.0, double(kMaxSweepSamples));
        m_sweep.Reset(static_cast<unsigned>(steps));
        m_sweepSavedMode = m_settings.OpMode;
        m_sweepSavedAutoGain = m_settings.InputAutoGain;
        m_sweepSavedGain = m_settings.InputGain;
        m_sweepSavedPhaseShift = m_settings.PhaseShift;
        stepTime = static_cast<unsigned>(std::max<std::int32_t>(m_settings.SearchStepTime, 1));
    }
    m_busy = true;
    m_sweepActive = true;

    JobSetInputAutoGain(0);
    m_timers.kill(TimerStatus);
    {
        std::lock_guard lock(m_mutex);
        m_pLink->SetTipGuardActive(0);
        m_pLink->SetLoopClosed(0);
        const double set = m_pLink->SetFrequency(m_sweepCurrentFrq);
        // A start the link had to move is measured where the box runs; the
        // samples' frequencies (start + i * step) count from there.
        if (MovedByLink(*m_pLink, m_sweepCurrentFrq, set)) {
            m_sweepStartFrq = set;
            m_sweepCurrentFrq = set;
            m_sweepLastSampleFrq = set;
        }
        const PhaseReading nulled = NullPhaseLocked();
        m_settings.PhaseShift += nulled.mean;
        m_pLink->SetPhase(m_settings.PhaseShift);
        m_sweepStepping = true;
    }
    if (!m_sweepEvent.Start(stepTime, [this] { SweepStep(); })) {
        StopSweep(false);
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
        if (!m_sweepStepping)
            return;
        RangeInputGainLocked(events);
        const PhaseReading nulled = NullPhaseLocked();
        const double phase = m_settings.PhaseShift + nulled.mean;
        const double amplitude = m_pLink->ReadAmplitude();
        const bool stored = m_sweep.Append(amplitude, phase, nulled.deviation);
        if (stored)
            m_sweepLastSampleFrq = m_sweepCurrentFrq;
        const double next = m_sweepCurrentFrq + m_sweepStepFrq;
        // The buffer was sized from the step count; should the additions
        // ever reach one step more, the sweep ends with a full buffer.
        bool advanced = false;
        if (stored && m_sweep.Count() < m_sweep.Capacity() && next <= m_settings.SearchEndFrq) {
            // A step the link cannot reach would be measured at another
            // frequency than its label: the sweep ends as at its end.
            advanced = !MovedByLink(*m_pLink, next, m_pLink->SetFrequency(next));
            if (advanced) {
                m_sweepCurrentFrq = next;
                if (m_sweepForSearch.load())
                    events.push_back(PendingEvent{EventSearchProgress, 0, next});
            }
        }
        if (!advanced) {
            m_sweepStepping = false;
            last = true;
            if (m_settings.SearchStepTime > 2)
                handBackMs = static_cast<unsigned>(m_settings.SearchStepTime - 1);
        }
    }
    SendEvents(events);
    if (last) {
        // From inside the callback Stop returns at once; no step follows.
        m_sweepEvent.Stop();
        m_timers.arm(TimerSweepEnd, handBackMs);
    }
}

bool CTarvik::StopSweep(bool announce)
{
    if (!m_sweepActive.exchange(false))
        return false;
    {
        std::lock_guard lock(m_mutex);
        m_sweepStepping = false;
        // A step in progress has finished (it held the mutex) and no other
        // will change anything. An aborted sweep had already tuned to the
        // next step: the current frequency goes back to the last one measured.
        m_sweepCurrentFrq = m_sweepLastSampleFrq;
    }
    // Waits for a step in progress; none runs or will run afterwards, so
    // a hand-back it armed is dropped here as well.
    m_sweepEvent.Stop();
    m_timers.kill(TimerSweepEnd);
    m_busy = false;

    JobSetOpMode(m_sweepSavedMode);
    JobSetInputGain(m_sweepSavedGain);
    JobSetInputAutoGain(m_sweepSavedAutoGain);
    JobSetPhaseShift(m_sweepSavedPhaseShift);
    JobSetCenterFrq(GetCenterFrq());  // puts the box back on CenterFrq + OffsetFrq
    ArmStatusTimer();
    if (announce)
        SendEvent(EventSweepStopped);
    return true;
}

void CTarvik::AbortFreqSweep()
{
    if (!m_sweepActive.load())
        return;
    // The sweep of a search ends the search with it, so the search does
    // not wait for an end that never comes.
    if (m_sweepForSearch.load() && m_searchKind.load() == SearchKind::SweepPhase) {
        FinishSearch(SearchAborted);
        return;
    }
    StopSweep(true);
}

void CTarvik::OnSweepEndTimer()
{
    m_timers.kill(TimerSweepEnd);
    if (!StopSweep(true))
        return;
    if (m_sweepForSearch.load() && m_searchKind.load() == SearchKind::SweepPhase)
        EvaluateSweepForSearch();
}

bool CTarvik::IsSearching() const
{
    return m_busy.load();
}

bool CTarvik::IsSweepForSearch() const
{
    return m_sweepForSearch.load();
}

bool CTarvik::SaveFreqSweep(const std::string& fileName) const
{
    unsigned count;
    double start;
    double last;
    {
        // The step appends and advances under the mutex: count and
        // frequencies are read as one. The last sample's frequency, not the
        // step already tuned to, even while a sweep runs.
        std::lock_guard lock(m_mutex);
        count = m_sweep.Count();
        start = m_sweepStartFrq;
        last = m_sweepLastSampleFrq;
    }
    return CSweepFile::Save(fileName, m_sweep.Data(), count, start, last);
}

std::uint32_t CTarvik::GetSweepCount() const
{
    return m_sweep.Count();
}

double CTarvik::GetSweepStartFrq() const
{
    std::lock_guard lock(m_mutex);
    return m_sweepStartFrq;
}

double CTarvik::GetSweepCurrentFrq() const
{
    // Readers derive each sample's frequency from start, count and this
    // one, so it is the last sample's even while the next step is tuned.
    std::lock_guard lock(m_mutex);
    return m_sweepLastSampleFrq;
}

double CTarvik::GetSweepStepFrq() const
{
    std::lock_guard lock(m_mutex);
    return m_sweepStepFrq;
}

std::vector<double> CTarvik::GetSweepSamples() const
{
    const unsigned count = m_sweep.Count();
    const double* values = m_sweep.Data();
    return std::vector<double>(values,
                               values + static_cast<std::size_t>(count) * CSweepBuffer::kValuesPerSample);
}

double CTarvik::GetSweepValue(unsigned sample, unsigned element) const
{
    return m_sweep.At(sample, element);
}
