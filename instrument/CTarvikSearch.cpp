#include "CTarvik.h"

#include "CPLLBasic.h"
#include "CPhaseCurve.h"
#include "CSettling.h"
#include "CSettlingEstimate.h"
#include "InstrumentLimits.h"
#include "NumberText.h"

#include <algorithm>
#include <cmath>

// Centre-frequency search.
// Mode 0: step the box across the range in steps of the widest lock range
// until the loop locks (timer 2), then average the frequency shift (timer 3).
// Modes 1 and 2: sweep with phase nulling, check that the sweep shows a
// settled peak inside the range, find the steepest stretch of the phase
// curve, then bisect on the phase (timer 3).
// Mode 3: nothing to find.

namespace {

using State = CCentreSearch::State;
constexpr int kWidestLockRange = 3;

std::string Hz(double value)
{
    return NumberText::Fixed(value, 2) + " Hz";
}

std::string Ms(double value)
{
    return NumberText::Integer(static_cast<std::int64_t>(std::llround(value))) + " ms";
}

}  // namespace

int CTarvik::StartSearch()
{
    const unsigned mode = GetOpMode();
    if (mode == ModeLockIn)
        return 1;
    // A bisection leaves IsSearching false but still owns the link.
    if (IsBusy())
        return 0;
    if (!IsLinkAlive())
        return 0;

    if (mode == ModeSelfExciting)
        return StartLockScan();

    CFreqSweep::Plan plan;
    {
        std::lock_guard lock(m_mutex);
        plan = PlanFromSettingsLocked();
        m_search.BeginSweepPhase(m_settledSearch);
    }
    if (!StartSweep(plan, CFreqSweep::Purpose::Search)) {
        m_search.Cancel();
        return 0;
    }
    SendEvent(EventSearchStarted);
    return 1;
}

int CTarvik::StartLockScan()
{
    {
        std::lock_guard lock(m_mutex);
        const double width = m_pLink->LockRangeWidth(kWidestLockRange);
        const double span = m_settings.SearchEndFrq - m_settings.SearchStartFrq;
        const double gridSteps = std::max(0.0, std::floor(span / width));
        // The grid's frequencies and the range's top when the grid ends below it.
        const auto steps = static_cast<unsigned>(gridSteps + (gridSteps * width < span ? 2.0 : 1.0));
        m_search.BeginLockScan(m_settings.LockRange, m_settings.CenterFrq, steps, CoarsePeriodLocked());
    }
    m_timers.Kill(TimerStatus);
    bool locked;
    {
        std::lock_guard lock(m_mutex);
        locked = m_pLink->IsLocked() != 0;
    }
    if (locked) {
        EnterLockFinePhase();
        return 1;
    }

    m_timers.Kill(TimerSearchFine);
    {
        std::lock_guard lock(m_mutex);
        const double start = m_settings.SearchStartFrq;
        // Link only: the model's lock range and centre stay as they are.
        m_pLink->SetLockRange(kWidestLockRange);
        // Near a tuning limit the link moves the box inside it: the shift
        // read on lock counts from where the box runs, not from the grid.
        m_search.SetTried(start, m_pLink->SetFrequency(start));
    }
    m_timers.Arm(TimerSearchCoarse, m_search.CoarsePeriodMs());
    SendEvent(EventSearchStarted);
    return 1;
}

unsigned CTarvik::CoarsePeriodLocked() const
{
    // A settled search holds each frequency for the step time, so that a
    // slow cantilever has rung up before the lock line is read.
    if (m_settledSearch && m_settings.SearchStepTime > std::int32_t{CCentreSearch::kCoarsePeriodMs})
        return static_cast<unsigned>(m_settings.SearchStepTime);
    return CCentreSearch::kCoarsePeriodMs;
}

void CTarvik::EnterLockFinePhase()
{
    m_timers.Kill(TimerSearchCoarse);
    m_search.EnterAveraging();
    m_timers.Arm(TimerSearchFine, CCentreSearch::kAveragePeriodMs);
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
    if (m_search.GetState() != State::Scanning) {
        m_timers.Kill(TimerSearchCoarse);
        return;
    }
    if (!IsLinkAlive()) {
        FinishSearch(SearchAborted, "The box was lost during the search.");
        return;
    }
    m_search.AddElapsed(m_search.CoarsePeriodMs());
    bool locked;
    double shift = 0.0;
    {
        std::lock_guard lock(m_mutex);
        locked = m_pLink->IsLocked() != 0;
        if (locked)
            shift = m_pLink->ReadFrequencyShift();
    }
    if (locked) {
        // The loop runs at the resonance: the box's frequency plus its shift.
        Apply(&CTarvik::SetCenterFrqLocked, m_search.RunningFrq() + shift);
        {
            std::lock_guard lock(m_mutex);
            m_pLink->SetLockRange(m_search.SavedLockRange());
        }
        EnterLockFinePhase();
        return;
    }

    double next = m_search.TriedFrq() + [this] {
        std::lock_guard lock(m_mutex);
        return m_pLink->LockRangeWidth(kWidestLockRange);
    }();
    bool inRange;
    {
        std::lock_guard lock(m_mutex);
        // The range's top is tried too when the grid steps past it.
        if (next > m_settings.SearchEndFrq && m_search.TriedFrq() < m_settings.SearchEndFrq)
            next = m_settings.SearchEndFrq;
        inRange = next <= m_settings.SearchEndFrq;
        if (inRange)
            m_search.SetTried(next, m_pLink->SetFrequency(next));
    }
    if (!inRange) {
        FinishSearch(SearchNotFound, "The loop locked nowhere in the range.");
        return;
    }
    const double tried = next;
    Notify(EventSearchProgress, &tried);
}

void CTarvik::OnSearchFineTimer()
{
    switch (m_search.GetState()) {
    case State::Averaging:
        LockFineTick();
        break;
    case State::Bisecting:
        BisectionTick();
        break;
    default:
        m_timers.Kill(TimerSearchFine);
        break;
    }
}

void CTarvik::LockFineTick()
{
    if (!IsLinkAlive()) {
        FinishSearch(SearchAborted, "The box was lost during the search.");
        return;
    }
    m_search.AddElapsed(CCentreSearch::kAveragePeriodMs);
    bool locked;
    {
        std::lock_guard lock(m_mutex);
        if (!m_search.AddShiftReading(m_pLink->ReadFrequencyShift()))
            return;
        // A loop that lost lock reads the edge of its range, not a shift.
        locked = m_pLink->IsLocked() != 0;
    }
    if (!locked) {
        FinishSearch(SearchNotFound, "The loop lost lock while the shift was averaged.");
        return;
    }
    // The box runs at CenterFrq + OffsetFrq; the resonance lies the mean
    // shift above that, and becomes the centre.
    const double mean = m_search.MeanShift();
    Apply(&CTarvik::SetCenterFrqLocked, GetCenterFrq() + mean + GetOffsetFrq());
    const double centre = GetCenterFrq();
    if (centre < GetSearchStartFrq() || centre > GetSearchEndFrq()) {
        FinishSearch(SearchNotFound,
                     "The loop locked to a resonance outside the range, at " + Hz(centre) + ".");
        return;
    }
    FinishSearch(SearchFound, "Found at " + Hz(centre) + ".");
}

CTarvik::FinishedGrid CTarvik::FinishedSweepGrid() const
{
    std::lock_guard lock(m_mutex);
    return {m_sweep.StartFrq(), m_sweep.StepFrq(), m_sweep.GetPlan().stepTimeMs};
}

void CTarvik::EvaluateSweepForSearch()
{
    const CSweepBuffer& buffer = m_sweep.Buffer();
    const auto [start, step, stepTime] = FinishedSweepGrid();
    const unsigned count = buffer.Count();
    const double sweptMs = static_cast<double>(count) * stepTime;
    const CSettlingEstimate estimate(buffer.Data(), count, start, step);
    const CSettlingEstimate::Peak peak = estimate.FindPeak();
    const SweepAdvice advice = CSettling::AdviseFromSweep(buffer.Data(), count, start, step, stepTime);
    if (peak.found && peak.atEdge) {
        FinishSearch(SearchNotFound, advice.text);
        return;
    }
    if (!peak.found || !peak.aboveNoise) {
        FinishSearch(SearchNotFound, "No amplitude peak stands above the noise in the range: widen the range "
                                     "to include the resonance.");
        return;
    }
    // Points read before their step time was up (the step timer fell
    // behind) are not the steady state, whatever the line.
    const CSettleTimes::Summary held = GetSweepSettleTimes();
    if (held.shortPoints > 0) {
        FinishSearch(SearchNotFound,
                     NumberText::Integer(held.shortPoints) +
                         " points were read before their step time was up (the shortest after " +
                         NumberText::Fixed(held.minMs, 1) +
                         " ms): the computer fell behind; search again, or with a longer step time.");
        return;
    }
    // The width the sweep saw implies a tau no longer than the true one:
    // when even that one needs more than the step time, the data are
    // unsettled and no centre read off them can be trusted. A line the
    // steps did not resolve gives no centre to trust either.
    if (!advice.settled || !advice.resolved) {
        std::string reason;
        if (m_search.IsSettled()) {
            m_search.NextPass(sweptMs);
            if (StartNextPass(advice, reason))
                return;
            if (!IsLinkAlive()) {
                FinishSearch(SearchAborted, reason);
                return;
            }
        } else {
            reason = UnsettledReason(advice, stepTime);
        }
        FinishSearch(SearchNotFound, reason, advice.stepTimeReachable ? advice.stepTimeMs : 0);
        return;
    }
    EvaluatePhaseCurve(peak, start, step, stepTime, sweptMs);
}

std::string CTarvik::UnsettledReason(const SweepAdvice& advice, std::int32_t stepTimeMs)
{
    using namespace InstrumentLimits;
    if (!advice.stepTimeReachable)
        return "The resonator settles too slowly for any allowed step time (tau about " +
               Ms(advice.tauS * 1000.0) + "): a settled step needs " + Ms(advice.neededStepTimeMs) +
               ", beyond the longest of " + Ms(MaxStepTimeMs) + ".";
    if (!advice.resolved)
        return "The line is narrower than the steps can show, so no centre can be trusted: sweep " +
               Hz(advice.rangeStart) + " to " + Hz(advice.rangeEnd) + " in steps of " + Hz(advice.rangeStep) +
               " at " + Ms(advice.stepTimeMs) + " per step, or switch on the settled search.";
    return "The sweep ran faster than the resonator settles (" + Ms(stepTimeMs) + " per step, tau about " +
           Ms(advice.tauS * 1000.0) + "): " + Ms(advice.stepTimeMs) + " per step would work.";
}

void CTarvik::EvaluatePhaseCurve(const CSettlingEstimate::Peak& peak, double start, double step,
                                 std::int32_t stepTime, double sweptMs)
{
    const CSweepBuffer& buffer = m_sweep.Buffer();
    const unsigned count = buffer.Count();
    // The first sample follows a jump from wherever the box was before the
    // sweep: its phase nulling starts from a reading taken before anything
    // settled and can leave it far off the curve. The curve is read from the
    // second sample on (a resonance at the first one is at the range's edge).
    const unsigned skip = count > 2 ? 1 : 0;
    const CPhaseCurve curve(buffer.Data() + std::size_t{skip} * CSweepBuffer::kValuesPerSample, count - skip);
    // The steepest turn is looked for between the half-power points of the
    // amplitude peak (a step beyond them each side), where the line is.
    const double lowerEdge = std::max(peak.lowerIndex - 1.0 - skip, 1.0);
    const double upperEdge = std::max(peak.upperIndex + 1.0 - skip, lowerEdge);
    const CPhaseCurve::Interval interval = curve.FindSteepestInterval(
        static_cast<unsigned>(std::floor(lowerEdge)), static_cast<unsigned>(std::ceil(upperEdge)));
    if (!interval.found) {
        FinishSearch(SearchNotFound,
                     "No stretch of steady phase turns by more than 135 degrees at the amplitude "
                     "peak near " +
                         Hz(peak.frequency) +
                         ": the phase is too noisy there; "
                         "a longer step time averages more.");
        return;
    }
    const unsigned lower = interval.lower + skip;
    const unsigned upper = interval.upper + skip;
    // The phase must turn where the amplitude peaks, not on a stray step.
    if (peak.index + 1 < lower || peak.index > upper + 1) {
        FinishSearch(SearchNotFound,
                     "The phase turns away from the amplitude peak at " + Hz(peak.frequency) + ".");
        return;
    }
    const unsigned wait =
        static_cast<unsigned>(std::max<std::int32_t>(std::max(stepTime, GetSearchStepTime()), 1));
    // Both ends on one branch, so the bisection compares like with like.
    const double lowerPhase = curve.Phase(interval.lower);
    const double upperPhase = curve.UnwrappedPhase(interval.lower, interval.upper);
    EnterBisection(lower * step + start, upper * step + start, lowerPhase, upperPhase, wait, sweptMs);
}

bool CTarvik::StartNextPass(const SweepAdvice& advice, std::string& reason)
{
    if (!advice.stepTimeReachable) {
        reason = advice.text;
        return false;
    }
    if (m_search.Pass() > CCentreSearch::kMaxPasses) {
        reason = "No settled, resolved sweep after " + NumberText::Integer(CCentreSearch::kMaxPasses) +
                 " passes. " + advice.text;
        return false;
    }
    CFreqSweep::Plan plan{advice.rangeStart, advice.rangeEnd, advice.rangeStep, advice.stepTimeMs};
    {
        std::lock_guard lock(m_mutex);
        m_pLink->ClampFrequency(plan.startHz);
        m_pLink->ClampFrequency(plan.endHz);
    }
    if (!(plan.endHz > plan.startHz)) {
        reason = "No room for a narrower sweep inside the tuning limits.";
        return false;
    }
    if (StartSweep(plan, CFreqSweep::Purpose::Search))
        return true;
    reason = "The box was lost during the search.";
    return false;
}

void CTarvik::EnterBisection(double lowerFrq, double upperFrq, double lowerPhase, double upperPhase,
                             unsigned waitMs, double sweptMs)
{
    CFreqSweep::Saved saved;
    {
        std::lock_guard lock(m_mutex);
        saved = CFreqSweep::Saved{m_settings.OpMode, m_settings.InputGain, m_settings.InputAutoGain,
                                  m_settings.PhaseShift};
    }
    m_search.EnterBisection(lowerFrq, upperFrq, lowerPhase, upperPhase, saved, waitMs, sweptMs);

    ApplyInputAutoGain(0);
    m_timers.Kill(TimerStatus);
    {
        std::lock_guard lock(m_mutex);
        m_pLink->SetTipGuardActive(0);
        m_pLink->SetLoopClosed(0);
        m_pLink->SetFrequency(m_search.MidFrq());
        m_settings.PhaseShift = (lowerPhase + upperPhase) / 2;
        m_pLink->SetPhase(m_settings.PhaseShift);
    }
    m_timers.Arm(TimerSearchFine, waitMs);
    SendEvent(EventSearchFine);
}

void CTarvik::BisectionTick()
{
    // A box lost here would otherwise leave a centre measured on an empty line.
    if (!IsLinkAlive()) {
        FinishSearch(SearchAborted, "The box was lost during the search.");
        return;
    }
    m_search.AddElapsed(m_search.BisectionWaitMs());
    double measured;
    {
        std::lock_guard lock(m_mutex);
        const PhaseReading nulled = NullPhaseLocked();
        measured = m_settings.PhaseShift + nulled.mean;
    }
    const double mid = m_search.MidFrq();
    if (!m_search.Bisect(measured)) {
        std::lock_guard lock(m_mutex);
        m_pLink->SetFrequency(m_search.MidFrq());
        return;
    }
    Apply(&CTarvik::SetCenterFrqLocked, mid);
    Apply(&CTarvik::SetPhaseShiftLocked, measured);
    std::string reason = "Found at " + Hz(GetCenterFrq()) + ".";
    if (m_search.Pass() > 1)
        reason += " The waits were lengthened to " + Ms(m_search.BisectionWaitMs()) + " per step over " +
                  NumberText::Integer(m_search.Pass()) + " sweeps so that the resonator settled.";
    FinishSearch(SearchFound, reason);
}

void CTarvik::FinishSearch(std::int32_t result, std::string reason, std::int32_t advisedStepTimeMs)
{
    const State was = m_search.BeginFinish();
    const bool active = was != State::Idle && was != State::Done && was != State::NotFound &&
                        was != State::Aborted && was != State::Restoring;
    if (active && m_search.GetMethod() == CCentreSearch::Method::LockScan) {
        m_timers.Kill(TimerSearchCoarse);
        m_timers.Kill(TimerSearchFine);
        {
            std::lock_guard lock(m_mutex);
            m_pLink->SetLockRange(m_search.SavedLockRange());
        }
        // Back where the search began, box and model alike: the box on the
        // saved centre plus the offset, as the model's setter puts it.
        if (result != SearchFound)
            Apply(&CTarvik::SetCenterFrqLocked, m_search.SavedCentre());
    } else if (active) {
        StopSweep(true);
        m_timers.Kill(TimerSearchFine);
        // Only what the bisection changed is restored: a search that ends
        // during its sweep has had its settings restored by the sweep's stop.
        if (was == State::Bisecting) {
            const CFreqSweep::Saved& saved = m_search.SavedForBisection();
            // The mode the model holds goes back to the box (see StopSweep).
            Apply(&CTarvik::SetOpModeLocked, unsigned{GetOpMode()});
            Apply(&CTarvik::SetInputGainLocked, unsigned{saved.inputGain});
            ApplyInputAutoGain(saved.inputAutoGain);
            if (result != SearchFound) {
                Apply(&CTarvik::SetPhaseShiftLocked, saved.phaseShift);
                Apply(&CTarvik::SetCenterFrqLocked, GetCenterFrq());
            }
        }
    }
    // A plain sweep keeps the status check stopped until it ends.
    if (!m_sweep.IsActive())
        ArmStatusTimer();
    if (m_sweep.GetPurpose() == CFreqSweep::Purpose::Search && !m_sweep.IsActive()) {
        std::lock_guard lock(m_mutex);
        m_sweep.Release();
    }
    SearchOutcome outcome;
    outcome.result = result;
    if (reason.empty())
        reason = result == SearchAborted ? "The search was aborted." : "Not found.";
    outcome.reason = std::move(reason);
    outcome.centreHz = result == SearchFound ? GetCenterFrq() : 0.0;
    outcome.passes = m_search.Pass();
    outcome.advisedStepTimeMs = advisedStepTimeMs;
    {
        std::lock_guard lock(m_mutex);
        m_search.EndFinish(outcome);
    }
    const std::int32_t code = result;
    Notify(EventSearchFinished, &code);
}

void CTarvik::AbortSearch()
{
    FinishSearch(SearchAborted, "The search was aborted.");
}

SearchOutcome CTarvik::GetSearchOutcome() const
{
    std::lock_guard lock(m_mutex);
    return m_search.Outcome();
}

int CTarvik::SetSettledSearch(bool on)
{
    if (!Admit(Gate::WhileIdle))
        return 0;
    std::lock_guard lock(m_mutex);
    m_settledSearch = on;
    return 1;
}

bool CTarvik::GetSettledSearch() const
{
    std::lock_guard lock(m_mutex);
    return m_settledSearch;
}

double CTarvik::EstimateSearchDuration() const
{
    const unsigned mode = GetOpMode();
    if (mode == ModeLockIn)
        return 0.0;
    if (mode == ModeSelfExciting) {
        std::lock_guard lock(m_mutex);
        const double width = m_pLink->LockRangeWidth(kWidestLockRange);
        const double span = m_settings.SearchEndFrq - m_settings.SearchStartFrq;
        const double grid = std::floor(span / width);
        // The grid, the range's top when the grid ends below it, and the tick that gives up.
        const double steps = grid + (grid * width < span ? 3.0 : 2.0);
        return (steps * CoarsePeriodLocked() +
                (CCentreSearch::kAverageReadings + 1) * CCentreSearch::kAveragePeriodMs) /
               1000.0;
    }
    return EstimateSweepDuration() + CCentreSearch::kBisectionTicks * GetSearchStepTime() / 1000.0;
}

// --- Activity ---

MeasurementActivity CTarvik::GetActivity() const
{
    if (m_find.IsActive())
        return MeasurementActivity::Finding;
    switch (m_search.GetState()) {
    case State::Scanning:
        return MeasurementActivity::SearchScanning;
    case State::Averaging:
        return MeasurementActivity::SearchAveraging;
    case State::Sweeping:
        return MeasurementActivity::SearchSweeping;
    case State::Bisecting:
        return MeasurementActivity::SearchBisecting;
    case State::Restoring:
        return MeasurementActivity::Restoring;
    default:
        break;
    }
    switch (m_sweep.GetState()) {
    case CFreqSweep::State::Sweeping:
    case CFreqSweep::State::Finishing:
        return MeasurementActivity::Sweeping;
    case CFreqSweep::State::Restoring:
        return MeasurementActivity::Restoring;
    default:
        return MeasurementActivity::Idle;
    }
}

MeasurementProgress CTarvik::GetProgress() const
{
    MeasurementProgress progress;
    progress.activity = GetActivity();
    if (progress.activity == MeasurementActivity::Finding)
        return FindProgress();
    double elapsedMs = m_search.IsActive() ? m_search.ElapsedMs() : 0.0;
    double remainingMs = 0.0;
    switch (progress.activity) {
    case MeasurementActivity::Sweeping:
    case MeasurementActivity::SearchSweeping: {
        std::lock_guard lock(m_mutex);
        const double period = m_sweep.GetPlan().stepTimeMs;
        progress.step = m_sweep.Buffer().Count();
        progress.steps = m_sweep.Buffer().Capacity();
        elapsedMs += progress.step * period;
        remainingMs = (progress.steps - progress.step) * period;
        if (progress.activity == MeasurementActivity::SearchSweeping)
            remainingMs +=
                CCentreSearch::kBisectionTicks * std::max<double>(period, m_settings.SearchStepTime);
        break;
    }
    case MeasurementActivity::SearchScanning:
        progress.step = m_search.Step();
        progress.steps = m_search.Steps();
        remainingMs = (progress.steps > progress.step ? progress.steps - progress.step : 0) *
                          double(m_search.CoarsePeriodMs()) +
                      (CCentreSearch::kAverageReadings + 1) * double(CCentreSearch::kAveragePeriodMs);
        break;
    case MeasurementActivity::SearchAveraging:
    case MeasurementActivity::SearchBisecting: {
        progress.step = m_search.Step();
        progress.steps = m_search.Steps();
        const double period = progress.activity == MeasurementActivity::SearchAveraging
                                  ? double(CCentreSearch::kAveragePeriodMs)
                                  : double(m_search.BisectionWaitMs());
        remainingMs = (progress.steps > progress.step ? progress.steps - progress.step : 0) * period;
        break;
    }
    default:
        break;
    }
    if (m_search.IsActive() && m_search.GetMethod() == CCentreSearch::Method::SweepPhase)
        progress.pass = m_search.Pass();
    progress.elapsedS = elapsedMs / 1000.0;
    progress.remainingS = remainingMs / 1000.0;
    return progress;
}

bool CTarvik::IsSearching() const
{
    const State state = m_search.GetState();
    return state == State::Scanning || state == State::Averaging || m_sweep.IsRunning();
}

bool CTarvik::IsSearchActive() const
{
    return m_search.IsActive();
}

bool CTarvik::IsSweepForSearch() const
{
    return m_search.IsActive() && m_search.GetMethod() == CCentreSearch::Method::SweepPhase;
}

bool CTarvik::IsBusy() const
{
    return m_search.IsActive() || m_sweep.IsActive() || m_find.IsActive();
}

void CTarvik::EndSearchAndSweepForClose()
{
    if (m_search.IsActive())
        FinishSearch(SearchAborted, "The port was closed during the search.");
    if (m_find.IsActive())
        FinishFind(FindOutcome::kAborted, "The port was closed during the find.");
    StopSweep(true);
}
