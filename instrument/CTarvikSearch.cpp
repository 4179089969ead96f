#include "CTarvik.h"

#include "CPLLBasic.h"
#include "CPhaseCurve.h"

#include <algorithm>
#include <cmath>

// Centre-frequency search.
// Mode 0: step the box across the range in steps of the widest lock range
// until the loop locks (timer 2), then average the frequency shift (timer 3).
// Modes 1 and 2: sweep with phase nulling, find the steepest stretch of the
// phase curve, then bisect on the phase (timer 3).
// Mode 3: nothing to find.

namespace {

constexpr unsigned kCoarsePeriodMs = 60;
constexpr unsigned kLockFinePeriodMs = 20;
constexpr int kLockFineReadings = 10;
constexpr int kBisectionTicks = 14;
constexpr int kWidestLockRange = 3;

}  // namespace

int CTarvik::StartSearch()
{
    const unsigned mode = GetOpMode();
    if (mode == ModeLockIn)
        return 1;
    // A bisection leaves IsSearching false but still owns the link.
    if (m_busy.load() || m_searchKind.load() != SearchKind::None)
        return 0;
    if (!IsLinkAlive())
        return 0;

    if (mode == ModeSelfExciting)
        return StartLockScan();

    m_searchKind = SearchKind::SweepPhase;
    m_searchSaved = false;
    m_sweepForSearch = true;
    if (!StartSweep()) {
        m_sweepForSearch = false;
        m_searchKind = SearchKind::None;
        return 0;
    }
    SendEvent(EventSearchStarted);
    return 1;
}

int CTarvik::StartLockScan()
{
    bool locked;
    {
        std::lock_guard lock(m_mutex);
        m_searchSavedLockRange = m_settings.LockRange;
        m_searchSavedCentre = m_settings.CenterFrq;
    }
    m_searchKind = SearchKind::LockScan;
    m_timers.kill(TimerStatus);
    {
        std::lock_guard lock(m_mutex);
        locked = m_pLink->IsLocked() != 0;
    }
    if (locked) {
        EnterLockFinePhase();
        return 1;
    }

    m_timers.kill(TimerSearchFine);
    {
        std::lock_guard lock(m_mutex);
        m_searchFrq = m_settings.SearchStartFrq;
        m_coarseStep = m_pLink->LockRangeWidth(kWidestLockRange);
        // Link only: the model's lock range and centre stay as they are.
        m_pLink->SetLockRange(kWidestLockRange);
        m_pLink->SetFrequency(m_searchFrq);
    }
    m_busy = true;
    m_timers.arm(TimerSearchCoarse, kCoarsePeriodMs);
    SendEvent(EventSearchStarted);
    return 1;
}

void CTarvik::EnterLockFinePhase()
{
    m_timers.kill(TimerSearchCoarse);
    m_busy = true;
    m_readingCount = 0;
    m_shiftSum = 0.0;
    m_timers.arm(TimerSearchFine, kLockFinePeriodMs);
    SendEvent(EventSearchFine);
}

bool CTarvik::IsLinkAlive()
{
    std::lock_guard lock(m_mutex);
    return IsLinkAliveLocked();
}

bool CTarvik::IsLinkAliveLocked()
{
    return m_status.PortOpen && m_pLink->IsHardwarePresent();
}

void CTarvik::OnSearchCoarseTimer()
{
    if (!m_busy.load() || m_searchKind.load() != SearchKind::LockScan) {
        m_timers.kill(TimerSearchCoarse);
        return;
    }
    if (!IsLinkAlive()) {
        FinishSearch(SearchAborted);
        return;
    }
    bool locked;
    double shift = 0.0;
    {
        std::lock_guard lock(m_mutex);
        locked = m_pLink->IsLocked() != 0;
        if (locked)
            shift = m_pLink->ReadFrequencyShift();
    }
    if (locked) {
        // The loop runs at the resonance: the tried frequency plus its shift.
        JobSetCenterFrq(m_searchFrq + shift);
        {
            std::lock_guard lock(m_mutex);
            m_pLink->SetLockRange(m_searchSavedLockRange);
        }
        EnterLockFinePhase();
        return;
    }

    bool inRange;
    {
        std::lock_guard lock(m_mutex);
        m_searchFrq += m_coarseStep;
        inRange = m_searchFrq <= m_settings.SearchEndFrq;
        if (inRange)
            m_pLink->SetFrequency(m_searchFrq);
    }
    if (!inRange) {
        FinishSearch(SearchNotFound);
        return;
    }
    const double tried = m_searchFrq;
    Notify(EventSearchProgress, &tried);
}

void CTarvik::OnSearchFineTimer()
{
    switch (m_searchKind.load()) {
    case SearchKind::LockScan:
        LockFineTick();
        break;
    case SearchKind::SweepPhase:
        if (m_bisecting) {
            BisectionTick();
            break;
        }
        [[fallthrough]];
    default:
        m_timers.kill(TimerSearchFine);
        break;
    }
}

void CTarvik::LockFineTick()
{
    if (m_busy.load() && !IsLinkAlive()) {
        FinishSearch(SearchAborted);
        return;
    }
    if (m_readingCount < kLockFineReadings) {
        std::lock_guard lock(m_mutex);
        m_shiftSum += m_pLink->ReadFrequencyShift();
        ++m_readingCount;
        return;
    }
    // The box runs at CenterFrq + OffsetFrq; the resonance lies the mean
    // shift above that, and becomes the centre.
    const double mean = m_shiftSum / kLockFineReadings;
    JobSetCenterFrq(GetCenterFrq() + mean + GetOffsetFrq());
    FinishSearch(SearchFound);
}

void CTarvik::EvaluateSweepForSearch()
{
    const CPhaseCurve curve(m_sweep.Data(), m_sweep.Count());
    const CPhaseCurve::Interval interval = curve.FindSteepestInterval();
    if (!interval.found) {
        FinishSearch(SearchNotFound);
        return;
    }

    {
        std::lock_guard lock(m_mutex);
        // The frequencies the samples were measured at.
        const double start = m_sweepStartFrq;
        const double step = m_sweepStepFrq;
        m_lowerFrq = interval.lower * step + start;
        m_upperFrq = interval.upper * step + start;
        m_searchSavedMode = m_settings.OpMode;
        m_searchSavedAutoGain = m_settings.InputAutoGain;
        m_searchSavedGain = m_settings.InputGain;
        m_searchSavedPhaseShift = m_settings.PhaseShift;
    }
    m_lowerPhase = curve.Phase(interval.lower);
    m_upperPhase = curve.Phase(interval.upper);
    m_readingCount = 0;
    m_searchSaved = true;

    JobSetInputAutoGain(0);
    m_timers.kill(TimerStatus);
    unsigned stepTime;
    {
        std::lock_guard lock(m_mutex);
        m_pLink->SetTipGuardActive(0);
        m_pLink->SetLoopClosed(0);
        m_searchFrq = (m_upperFrq + m_lowerFrq) / 2;
        m_pLink->SetFrequency(m_searchFrq);
        m_settings.PhaseShift = (m_lowerPhase + m_upperPhase) / 2;
        m_pLink->SetPhase(m_settings.PhaseShift);
        stepTime = static_cast<unsigned>(std::max<std::int32_t>(m_settings.SearchStepTime, 1));
    }
    m_bisecting = true;
    m_timers.arm(TimerSearchFine, stepTime);
    SendEvent(EventSearchFine);
}

void CTarvik::BisectionTick()
{
    // A box lost here would otherwise leave a centre measured on an empty line.
    if (!IsLinkAlive()) {
        FinishSearch(SearchAborted);
        return;
    }
    double measured;
    {
        std::lock_guard lock(m_mutex);
        const PhaseReading nulled = NullPhaseLocked();
        measured = m_settings.PhaseShift + nulled.mean;
    }
    m_measuredPhase = measured;
    ++m_readingCount;

    if (m_readingCount < kBisectionTicks) {
        // The end whose phase is nearer moves to the midpoint (the lower on a tie).
        if (std::fabs(measured - m_lowerPhase) <= std::fabs(measured - m_upperPhase)) {
            m_lowerFrq = m_searchFrq;
            m_lowerPhase = measured;
        } else {
            m_upperFrq = m_searchFrq;
            m_upperPhase = measured;
        }
        m_searchFrq = (m_upperFrq + m_lowerFrq) / 2;
        std::lock_guard lock(m_mutex);
        m_pLink->SetFrequency(m_searchFrq);
        return;
    }
    JobSetCenterFrq(m_searchFrq);
    JobSetPhaseShift(measured);
    FinishSearch(SearchFound);
}

void CTarvik::FinishSearch(std::int32_t result)
{
    const SearchKind kind = m_searchKind.exchange(SearchKind::None);
    if (kind == SearchKind::LockScan) {
        if (m_busy.exchange(false)) {
            m_timers.kill(TimerSearchCoarse);
            m_timers.kill(TimerSearchFine);
        }
        {
            std::lock_guard lock(m_mutex);
            m_pLink->SetLockRange(m_searchSavedLockRange);
        }
        // Back where the search began, box and model alike: the box on the
        // saved centre plus the offset, as the model's setter puts it.
        if (result != SearchFound)
            SetCenterFrq(m_searchSavedCentre);
    } else if (kind == SearchKind::SweepPhase) {
        StopSweep(true);
        m_timers.kill(TimerSearchFine);
        m_bisecting = false;
        // Only what this search saved is restored: a search that ends during
        // its sweep has had its settings restored by the sweep's stop.
        if (m_searchSaved) {
            m_searchSaved = false;
            SetOpMode(m_searchSavedMode);
            SetInputGain(m_searchSavedGain);
            SetInputAutoGain(m_searchSavedAutoGain);
            if (result != SearchFound) {
                SetPhaseShift(m_searchSavedPhaseShift);
                SetCenterFrq(GetCenterFrq());
            }
        }
    }
    // A plain sweep keeps the status check stopped until it ends.
    if (!m_sweepActive.load())
        ArmStatusTimer();
    m_sweepForSearch = false;
    const std::int32_t code = result;
    Notify(EventSearchFinished, &code);
}

void CTarvik::AbortSearch()
{
    FinishSearch(SearchAborted);
}

bool CTarvik::IsSearchActive() const
{
    return m_searchKind.load() != SearchKind::None;
}

bool CTarvik::IsBusy() const
{
    return IsSearchActive() || m_busy.load() || m_sweepActive.load();
}

void CTarvik::EndSearchAndSweepForClose()
{
    if (m_searchKind.load() != SearchKind::None)
        FinishSearch(SearchAborted);
    StopSweep(true);
}
