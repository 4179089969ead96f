/*
 * Runs the "find resonance" procedure, with CFindResonance (m_find) choosing each stage and this
 * code driving the box, the sweeps and the find timer. StartFind checks the range and hands
 * control to wide sweep segments. Each finished sweep returns through OnFindSweepDone, which feeds
 * m_find and starts the next segment or evaluates a settled pass. Locking then runs on timer ticks
 * that lock, average and step through lock points. FinishFind restores the settings and stores the
 * outcome. m_mutex guards m_pLink, m_settings, the sweep's grid and the stored outcome.
 */
#include "CTarvik.h"

#include "CPLLBasic.h"
#include "CResonanceFit.h"
#include "CSettling.h"
#include "InputRules.h"
#include "NumberText.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// "Find resonance": the model drives the box, the sweeps and timer 6;
// CFindResonance decides the stages (see there).

namespace {

using FindState = CFindResonance::State;
using Kind = CFindResonance::LockPoint::Kind;

// Two decimals plus unit, for the messages below.
std::string Hz(double value)
{
    return NumberText::Fixed(value, 2) + " Hz";
}

std::string Seconds(double value)
{
    return NumberText::Fixed(value, 1) + " s";
}

}  // namespace

int CTarvik::StartFind()
{
    // A (0, 0) pair means no hint: the whole usable tuning range is searched.
    return StartFind(0.0, 0.0);
}

int CTarvik::StartFind(double startHz, double endHz)
{
    // Only an exact (0, 0) pair counts as "no hint"; any other pair, even one with a single zero,
    // is a hint and needs start below end.
    const bool hinted = !(startHz == 0.0 && endHz == 0.0);
    std::string refusal;
    if (!std::isfinite(startHz) || !std::isfinite(endHz))
        refusal = "not a finite number";
    else if (hinted && !(startHz < endHz))
        refusal = "the range's start must lie below its end";
    // If Admit says no, the find does not start and the call returns 0.
    if (!Admit(Gate::WhileIdle, refusal))
        return 0;
    if (!IsLinkAlive()) {
        std::lock_guard lock(m_mutex);
        return RefuseLocked(Refusal::Kind::Invalid, "no box answers");
    }
    // The half-widths of lock ranges 0 to 3 go to Begin; corner uses only the lock range now set.
    std::vector<double> halfWidths;
    double corner = 0.0;
    {
        std::lock_guard lock(m_mutex);
        // The lock range in use keeps the sweeps inside the tuning limits.
        corner = m_pLink->LockRangeWidth(m_settings.LockRange) / 2.0;
        for (int i = 0; i <= 3; ++i)
            halfWidths.push_back(m_pLink->LockRangeWidth(i) / 2.0);
    }
    // Example: tuning 10000 to 200000 Hz with a 400 Hz lock range gives corner 200, so the search
    // covers 10200 to 199800 Hz, and a hint of 5000 to 20000 Hz is clipped to 10200 to 20000 Hz.
    const double lowest = GetMinFrequency() + corner;
    const double highest = GetMaxFrequency() - corner;
    const double start = hinted ? std::max(startHz, lowest) : lowest;
    const double end = hinted ? std::min(endHz, highest) : highest;
    // A hint lying wholly outside the usable range ends up with start at or above end and is
    // refused.
    if (!(start < end)) {
        const std::string why = "the range lies outside the box's tuning range (" + Hz(GetMinFrequency()) +
                                " to " + Hz(GetMaxFrequency()) + ")";
        std::lock_guard lock(m_mutex);
        return RefuseLocked(Refusal::Kind::Invalid, why);
    }
    m_find.Begin(start, end, hinted, GetSettings(), halfWidths);
    SendEvent(EventFindStarted);
    StartNextWideSegment();
    return 1;
}

void CTarvik::StartNextWideSegment()
{
    CFreqSweep::Plan plan;
    // A false return means the current pass has no segments left, and EndWidePass decides what
    // follows; NextPass loops back to fetch the first segment of the new pass.
    while (!m_find.NextWideSegment(plan)) {
        switch (m_find.EndWidePass()) {
        case CFindResonance::PassEnd::Found: {
            CFreqSweep::Plan settled;
            if (m_find.FirstSettledPlan(settled)) {
                m_find.EnterSettledPass(settled);
                StartFindSweep(settled, true);
            } else {
                const CFindResonance::Candidate& c = m_find.GetCandidate();
                // With no settled plan, locking starts half the square root of the candidate's
                // rate below its frequency, at the default phase. For example, 400 Hz/s gives 20 /
                // 2 = 10 Hz below.
                EnterFindLocking(c.frequency - std::sqrt(c.rateHzPerS) / 2.0,
                                 InstrumentSettings{}.PhaseShift);
            }
            return;
        }
        case CFindResonance::PassEnd::NextPass:
            SendEvent(EventFindProgress);
            continue;
        case CFindResonance::PassEnd::Nothing:
            FinishFind(FindOutcome::kNotFound, m_find.EmptyReason());
            return;
        }
    }
    StartFindSweep(plan, false);
}

bool CTarvik::StartFindSweep(const CFreqSweep::Plan& asked, bool /*settled*/)
{
    // Clipped the same way as in StartFind, using the lock range set now.
    CFreqSweep::Plan plan = asked;
    {
        // A settled sweep around a broad line may reach past the tuning limits.
        std::lock_guard lock(m_mutex);
        const double corner = m_pLink->LockRangeWidth(m_settings.LockRange) / 2.0;
        plan.startHz = std::max(plan.startHz, m_pLink->GetMinFrequency() + corner);
        plan.endHz = std::min(plan.endHz, m_pLink->GetMaxFrequency() - corner);
    }
    if (StartSweep(plan, CFreqSweep::Purpose::Find)) {
        SendEvent(EventFindProgress);
        return true;
    }
    // A sweep that will not start ends the find as aborted.
    FinishFind(FindOutcome::kAborted, "The box was lost during the find.");
    return false;
}

void CTarvik::OnFindSweepDone()
{
    // The grid is read under the mutex, but the buffer is not.
    const CSweepBuffer& buffer = m_sweep.Buffer();
    double start;
    double step;
    {
        std::lock_guard lock(m_mutex);
        start = m_sweep.StartFrq();
        step = m_sweep.StepFrq();
    }
    // Only the wide and settled passes expect a sweep result; in any other state the result is
    // ignored.
    if (m_find.GetState() == FindState::WidePass) {
        m_find.TakeWideSegment(buffer.Data(), buffer.Count(), start, step);
        StartNextWideSegment();
        return;
    }
    if (m_find.GetState() == FindState::SettledPass)
        EvaluateSettledPass();
}

void CTarvik::EvaluateSettledPass()
{
    const CSweepBuffer& buffer = m_sweep.Buffer();
    // Elapsed grows by points times step time; for example, 500 points at 20 ms add 10000.
    const auto [start, step, stepTime] = FinishedSweepGrid();
    const unsigned count = buffer.Count();
    m_find.AddElapsed(double(count) * stepTime);
    const SweepAdvice advice = CSettling::AdviseFromSweep(buffer.Data(), count, start, step, stepTime);
    if (advice.valid && advice.settled && advice.resolved) {
        const SweepRecord record = GetSweepRecord();
        const ResonanceFitResult fit =
            CResonanceFit::Fit(record.frequencies, record.amplitudes, record.phases);
        // The fit's own line must be one this sweep resolved and let settle.
        const double fitTau = fit.quality / (std::numbers::pi * fit.resonanceFrq);
        const bool fitSettled = CSettling::SettledStepTimeMs(fitTau) <= stepTime;
        // The fit that sets the operating point wants three steps across the
        // width, more than a search needs to call a line resolved.
        constexpr double kFitStepsPerWidth = 3.0;
        // The line width is f0 / Q; at 100 kHz with Q 1000 it is 100 Hz, so the step may be at
        // most about 33.3 Hz.
        const bool fitResolved = fit.resonanceFrq / fit.quality >= kFitStepsPerWidth * step;
        if (fit.valid && fit.outcome == ResonanceFitResult::Outcome::Fitted && fitSettled && fitResolved) {
            const double phase = CResonanceFit::PhaseAt(fit, fit.resonanceFrq);
            m_find.TakeFit(fit.resonanceFrq, fit.quality, fit.peakAmplitude, phase);
            EnterFindLocking(fit.resonanceFrq, phase);
            return;
        }
    }
    // When the fit fails or the sweep is not yet good enough, another settled pass runs on the
    // advised grid. That happens only if the grid can be reached, fewer than kMaxSettledPasses
    // passes have run, the grid is non-empty and Affordable accepts it.
    if (advice.valid && advice.stepTimeReachable &&
        m_find.SettledPasses() < CFindResonance::kMaxSettledPasses) {
        const CFreqSweep::Plan plan{advice.rangeStart, advice.rangeEnd, advice.rangeStep, advice.stepTimeMs};
        if (plan.endHz > plan.startHz && CFindResonance::Affordable(plan)) {
            m_find.EnterSettledPass(plan);
            StartFindSweep(plan, true);
            return;
        }
    }
    // Too slow to sweep settled: the loop measures it.
    const double centre = advice.valid ? advice.f0 : m_find.GetCandidate().frequency;
    EnterFindLocking(centre, InstrumentSettings{}.PhaseShift);
}

void CTarvik::EnterFindLocking(double centre, double phase)
{
    {
        std::lock_guard lock(m_mutex);
        // The sweep is released before the loop takes over the box.
        m_sweep.Release();
    }
    m_find.EnterLocking(centre, phase);
    // The status timer stops while the find ticks and is re-armed in FinishFind. Auto gain is off
    // because FindLockingTick ranges the gain itself.
    m_timers.Kill(TimerStatus);
    ApplyInputAutoGain(0);
    ApplyFindPoint();
    m_timers.Arm(TimerFind, CFindResonance::kTickMs);
    SendEvent(EventFindProgress);
}

void CTarvik::ApplyFindPoint()
{
    // The order of the settings is mode, a zero offset (so the centre alone sets the frequency),
    // lock range, phase, then centre.
    const CFindResonance::LockPoint& point = m_find.Point();
    const std::uint8_t savedMode = m_find.Saved().OpMode;
    // The loop is closed in every mode but Lock-In; that one locks as mode 0.
    Apply(&CTarvik::SetOpModeLocked,
          unsigned{savedMode == ModeLockIn ? std::uint8_t{ModeSelfExciting} : savedMode});
    Apply(&CTarvik::SetOffsetFrqLocked, 0.0);
    Apply(&CTarvik::SetLockRangeLocked, point.lockRange);
    Apply(&CTarvik::SetPhaseShiftLocked, point.phase);
    Apply(&CTarvik::SetCenterFrqLocked, point.centre);
    // Only a Final point picks an output filter, chosen from the half lock range and the box's
    // three filter bandwidths.
    if (point.kind == Kind::Final) {
        double corners[3];
        {
            std::lock_guard lock(m_mutex);
            for (int i = 0; i < 3; ++i)
                corners[i] = m_pLink->OutputFilterBandwidth(i);
        }
        const double half = LockRangeWidth(point.lockRange) / 2.0;
        Apply(&CTarvik::SetOutputLPLocked, CFindResonance::OutputFilterFor(half, corners));
    }
    SendEvent(EventFindProgress);
}

void CTarvik::OnFindTimer()
{
    const FindState state = m_find.GetState();
    // A tick arriving in any other state stops the timer, so stale ticks after a finish end by
    // themselves.
    if (state != FindState::Locking && state != FindState::Averaging) {
        m_timers.Kill(TimerFind);
        return;
    }
    if (!IsLinkAlive()) {
        FinishFind(FindOutcome::kAborted, "The box was lost during the find.");
        return;
    }
    m_find.Tick();
    if (state == FindState::Locking)
        FindLockingTick();
    else
        FindAveragingTick();
}

void CTarvik::FindLockingTick()
{
    EventList events;
    bool locked;
    {
        std::lock_guard lock(m_mutex);
        // The line must ring up over the detector's threshold: the gain follows.
        RangeInputGainLocked(events);
        locked = m_pLink->IsLocked() != 0;
    }
    SendEvents(events);
    m_find.SetLocked(locked);
    const CFindResonance::LockPoint& point = m_find.Point();
    // Once the loop has been locked for the point's dwell time, averaging starts. Otherwise the
    // point is given up only after hold plus dwell have passed, for example after 3 s with a 2 s
    // hold and a 1 s dwell.
    if (locked && m_find.LockedS() >= point.dwellS) {
        m_find.StartAveraging();
        return;
    }
    if (m_find.PointElapsedS() <= point.holdS + point.dwellS)
        return;
    const std::string where = " within " + Hz(LockRangeWidth(point.lockRange) / 2.0) + " of " +
                              Hz(point.centre) + " in " + Seconds(m_find.PointElapsedS());
    // A Capture point with a fit gets one retry; dropping the fit makes a second failure final.
    if (point.kind == Kind::Capture && m_find.HasFit()) {
        // The fit's phase or centre may be off: once more where the sweeps
        // saw the line, at the phase the box gives resonance.
        m_find.DropFit();
        m_find.EnterLocking(m_find.GetCandidate().frequency, InstrumentSettings{}.PhaseShift);
        ApplyFindPoint();
        return;
    }
    if (point.kind == Kind::Capture)
        FinishFind(FindOutcome::kNotFound,
                   "The loop did not lock" + where + " on the line the sweeps showed. " +
                       "Try more excitation, or a hint range around the cantilever's nominal frequency.");
    else
        FinishFind(FindOutcome::kNotFound, "The loop lost the line" + where +
                                               ". Try again; a drifting line needs a wider lock range.");
}

void CTarvik::FindAveragingTick()
{
    bool locked;
    double shift = 0.0;
    double amplitude = 0.0;
    double running;
    {
        std::lock_guard lock(m_mutex);
        locked = m_pLink->IsLocked() != 0;
        // Shift and amplitude are read only while the loop is locked.
        if (locked) {
            shift = m_pLink->ReadFrequencyShift();
            amplitude = m_pLink->ReadAmplitude();
            // Back to the shift channel (the loop stays as it is).
            m_pLink->SetLoopClosed(1);
        }
        // Each reading is the running frequency plus the shift; for example, a 100000 Hz centre, 0
        // offset and -12.5 Hz shift give 99987.5 Hz.
        running = m_settings.CenterFrq + m_settings.OffsetFrq;
    }
    // Losing the lock mid-average sends m_find back to locking without ending the find.
    if (!locked) {
        m_find.SetLocked(false);
        m_find.Relock();
        return;
    }
    // A false return means more readings are still needed for this point.
    if (!m_find.AddReading(running + shift, amplitude))
        return;
    switch (m_find.FinishPoint()) {
    case CFindResonance::Next::Point:
        ApplyFindPoint();
        return;
    case CFindResonance::Next::Done:
        FinishFind(FindOutcome::kLocked, "");
        return;
    case CFindResonance::Next::Failed:
        FinishFind(FindOutcome::kNotFound, m_find.FailReason());
        return;
    }
}

void CTarvik::RestoreFindSettings(bool locked)
{
    const InstrumentSettings& saved = m_find.Saved();
    // After a lock, the mode, lock range, phase, gain, filter and centre the find set are kept;
    // only the offset and auto gain go back. After any other outcome, every setting listed goes
    // back.
    if (!locked) {
        Apply(&CTarvik::SetOpModeLocked, unsigned{saved.OpMode});
        Apply(&CTarvik::SetLockRangeLocked, unsigned{saved.LockRange});
        Apply(&CTarvik::SetPhaseShiftLocked, saved.PhaseShift);
        Apply(&CTarvik::SetInputGainLocked, unsigned{saved.InputGain});
        Apply(&CTarvik::SetOutputLPLocked, unsigned{saved.OutputLP});
        Apply(&CTarvik::SetCenterFrqLocked, saved.CenterFrq);
    }
    Apply(&CTarvik::SetOffsetFrqLocked, saved.OffsetFrq);
    ApplyInputAutoGain(saved.InputAutoGain);
}

void CTarvik::FinishFind(std::int32_t result, std::string reason)
{
    // The Restoring check stops a call that arrives while a finish is under way from finishing
    // twice.
    if (!m_find.IsActive() || m_find.GetState() == FindState::Restoring)
        return;
    m_find.BeginFinish();
    m_timers.Kill(TimerFind);
    if (m_sweep.IsActive())
        StopSweep(true);
    {
        std::lock_guard lock(m_mutex);
        // The sweep is released only if it belongs to the find.
        if (m_sweep.GetPurpose() == CFreqSweep::Purpose::Find)
            m_sweep.Release();
    }
    const bool locked = result == FindOutcome::kLocked;
    RestoreFindSettings(locked);
    ArmStatusTimer();

    FindOutcome outcome;
    outcome.result = result;
    outcome.elapsedS = m_find.ElapsedMs() / 1000.0;
    if (locked) {
        outcome.f0 = m_find.F0();
        outcome.q = m_find.Q();
        outcome.amplitude = m_find.Amplitude();
        // As the box took it (the phase word's resolution).
        outcome.phase = GetPhaseShift();
        outcome.method = m_find.Method();
        reason = "Locked on the resonance at " + Hz(outcome.f0) + ", Q " + NumberText::Fixed(outcome.q, 1) +
                 " (" + outcome.method + "), amplitude " + NumberText::Fixed(outcome.amplitude * 1000.0, 2) +
                 " mV, phase " + NumberText::Fixed(outcome.phase * 180.0 / std::numbers::pi, 1) +
                 " degrees, in " + Seconds(outcome.elapsedS) + ".";
    } else if (reason.empty()) {
        reason = result == FindOutcome::kAborted ? "The find was aborted." : "Not found.";
    }
    // Every outcome other than a lock, given reason or not, gets this sentence appended.
    if (!locked)
        reason += " The settings are as they were before.";
    outcome.reason = std::move(reason);
    {
        std::lock_guard lock(m_mutex);
        // Stored under the mutex, which GetFindOutcome also takes.
        m_find.EndFinish(outcome);
    }
    const std::int32_t code = result;
    Notify(EventFindFinished, &code);
}

void CTarvik::AbortFind()
{
    // Does nothing when no find is active.
    if (m_find.IsActive())
        FinishFind(FindOutcome::kAborted, "The find was aborted.");
}

std::string CTarvik::GetFindStage() const
{
    return m_find.StageName();
}

FindOutcome CTarvik::GetFindOutcome() const
{
    std::lock_guard lock(m_mutex);
    return m_find.Outcome();
}

MeasurementProgress CTarvik::FindProgress() const
{
    MeasurementProgress progress;
    progress.activity = MeasurementActivity::Finding;
    progress.step = m_find.Step();
    progress.steps = m_find.Steps();
    double elapsedMs = m_find.ElapsedMs();
    double remainingS = m_find.RemainingS();
    // Points of a running sweep count as progress. For example, 200 points at 10 ms add 200 steps
    // and 2000 ms, and take 2 s off the remaining time, never going below zero; the step count is
    // then capped at steps.
    if (m_sweep.IsRunning()) {
        std::lock_guard lock(m_mutex);
        const unsigned count = m_sweep.Buffer().Count();
        const double period = m_sweep.GetPlan().stepTimeMs;
        progress.step += count;
        elapsedMs += count * period;
        remainingS = std::max(0.0, remainingS - count * period / 1000.0);
    }
    progress.step = std::min(progress.step, progress.steps);
    progress.elapsedS = elapsedMs / 1000.0;
    progress.remainingS = remainingS;
    return progress;
}
