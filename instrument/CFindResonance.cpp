/*
 * Searches a frequency range for a resonance and keeps the state a driving loop reads and
 * advances. Up to three wide passes sweep the range in segments with the design Q raised each
 * pass; after each pass DetectInPass looks for a peak standing above the median and the noise, and
 * records a candidate with its width. A settled sweep around the candidate can supply a fit, and
 * locking then runs a sequence of points (capture, optional centre, plus and minus phase steps
 * that give Q, then a final settle), each ending in averaged readings handed to FinishPoint.
 * State, step counters and point kind are atomics read by StageName and RemainingS.
 */
#include "CFindResonance.h"

#include "CSettling.h"
#include "InstrumentLimits.h"
#include "NumberText.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The design Q of each wide pass, in turn.
constexpr double kDesignQ[] = {30.0, 1000.0, 100000.0};
// Three passes, so m_pass runs 0 to 2 and DesignQ clamps at the last.
constexpr unsigned kPasses = sizeof(kDesignQ) / sizeof(kDesignQ[0]);
// Largest value of the envelope a sweep at rate R leaves of a line with
// amplitude time constant tau, as a fraction of A0, times tau sqrt(R).
constexpr double kFastPeak = 1.17;
// Median of |x[i+1] - 2 x[i] + x[i-1]| over the rms of Gaussian scatter: 0.674 sqrt 6.
constexpr double kMedianAbsSecondDiff = 1.65;
constexpr double kMaxSamples = InstrumentLimits::MaxSweepSamples;

// Works on a copy so nth_element may reorder it; an even count gives the upper middle value, e.g.
// {1,4,2,3} gives 3; empty gives 0.
double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    const auto mid = values.begin() + static_cast<long>(values.size() / 2);
    std::nth_element(values.begin(), mid, values.end());
    return *mid;
}

std::string Hz(double value)
{
    return NumberText::Fixed(value, 2) + " Hz";
}

// Q/(pi f0) in seconds: f0 1000 Hz at Q 1000 gives about 0.318 s; a non-positive f0 gives 0.
double TauOf(double f0, double q)
{
    return f0 > 0.0 ? q / (std::numbers::pi * f0) : 0.0;
}

}  // namespace

// Restoring counts as active, so a run stays active until EndFinish sets its final state.
bool CFindResonance::IsActive() const
{
    switch (m_state.load()) {
    case State::WidePass:
    case State::SettledPass:
    case State::Locking:
    case State::Averaging:
    case State::Restoring:
        return true;
    default:
        return false;
    }
}

// Resets every field of a run before setting WidePass. halfWidths is searched from index 0 upward
// and its last entry is the widest, so it must hold at least one value.
void CFindResonance::Begin(double start, double end, bool hinted, const InstrumentSettings& saved,
                           const std::vector<double>& halfWidths)
{
    m_start = start;
    m_end = end;
    m_hinted = hinted;
    m_saved = saved;
    m_halfWidths = halfWidths;
    m_pass = 0;
    m_nextFrom = start;
    m_passFrq.clear();
    m_passAmp.clear();
    m_passDone = 0;
    m_edgeFrq = 0.0;
    m_candidate = {};
    m_settledPasses = 0;
    m_hasFit = false;
    m_refined = false;
    m_phaseStep = kPhaseStep;
    m_progressStepMs = kWideStepTimeMs;
    m_f0 = m_q = m_amplitude = m_phase = 0.0;
    m_method = "";
    m_failReason.clear();
    m_elapsedMs = 0.0;
    m_state = State::WidePass;
    // The pass's sample count, for the progress.
    unsigned samples = 0;
    // Walks the segments exactly as NextWideSegment will, so the estimate matches what the pass
    // delivers: with end 200 Hz, a segment from 100 Hz at 5 Hz takes 21 samples and the next start
    // is 205, past the end.
    for (double from = start; from <= end;) {
        const double step = SegmentStep(from);
        const double count = std::min(kMaxSamples, std::floor((end - from) / step) + 1.0);
        samples += static_cast<unsigned>(count);
        from += count * step;
    }
    m_passSamples = samples;
    SetStep(0, samples);
}

double CFindResonance::DesignQ() const
{
    return kDesignQ[std::min(m_pass, kPasses - 1)];
}

// Solving the envelope rule kFastPeak/(tau sqrt R) = kDetectFraction for the rate R gives the
// fastest sweep that still shows the narrowest line; R times one step time is the step, capped at
// 1/stepS. It is then raised to half the narrowest width, lowered to a sixteenth of the range, and
// the floor MinSearchStepHz is applied last, so it overrides the range cap.
double CFindResonance::SegmentStep(double from) const
{
    const double q = DesignQ();
    const double stepS = kWideStepTimeMs / 1000.0;
    // The rate at which the narrowest line still answers with kDetectFraction.
    const double tau = TauOf(std::max(from, 1.0), q);
    const double rootRate = kFastPeak / (kDetectFraction * tau);
    double step = std::min(1.0 / stepS, rootRate * rootRate * stepS);
    // A step below half the narrowest width resolves every line anyway.
    step = std::max(step, from / (2.0 * q));
    // A short range gets at least a few samples per pass.
    step = std::min(step, (m_end - m_start) / 16.0);
    return std::max(step, InstrumentLimits::MinSearchStepHz);
}

// The plan ends at its last sample, count-1 steps on, while m_nextFrom moves a full count steps,
// so segments share no sample; false once the start is past the end.
bool CFindResonance::NextWideSegment(CFreqSweep::Plan& plan)
{
    if (m_nextFrom > m_end)
        return false;
    const double step = SegmentStep(m_nextFrom);
    const double count = std::min(kMaxSamples, std::floor((m_end - m_nextFrom) / step) + 1.0);
    plan = CFreqSweep::Plan{m_nextFrom, m_nextFrom + (count - 1.0) * step, step, kWideStepTimeMs};
    m_nextFrom += count * step;
    m_progressStepMs = kWideStepTimeMs;
    m_state = State::WidePass;
    return true;
}

// samples holds three values per point and the first of each triple goes into m_passAmp;
// frequencies are rebuilt from start and step. The step total is raised to m_passDone should the
// pass deliver more than estimated.
void CFindResonance::TakeWideSegment(const double* samples, unsigned count, double start, double step)
{
    for (unsigned i = 0; i < count; ++i) {
        m_passFrq.push_back(start + i * step);
        m_passAmp.push_back(samples[3 * static_cast<std::size_t>(i)]);
    }
    m_passDone += count;
    SetStep(m_passDone, std::max(m_passSamples, m_passDone));
    AddElapsed(double(count) * kWideStepTimeMs);
}

// A candidate ends the passes at once; otherwise the next pass restarts at m_start with a higher
// design Q and a fresh sample estimate, and nothing found after the third pass gives Nothing.
CFindResonance::PassEnd CFindResonance::EndWidePass()
{
    DetectInPass();
    if (m_candidate.found)
        return PassEnd::Found;
    if (m_pass + 1 >= kPasses)
        return PassEnd::Nothing;
    ++m_pass;
    m_nextFrom = m_start;
    m_passFrq.clear();
    m_passAmp.clear();
    m_passDone = 0;
    unsigned samples = 0;
    for (double from = m_start; from <= m_end;) {
        const double step = SegmentStep(from);
        const double count = std::min(kMaxSamples, std::floor((m_end - from) / step) + 1.0);
        samples += static_cast<unsigned>(count);
        from += count * step;
    }
    m_passSamples = samples;
    SetStep(0, samples);
    return PassEnd::NextPass;
}

// The peak counts when positive and either kDetectOverMedian times the median or
// kDetectOverScatter noise scatters above it. A peak on the first or last sample only sets
// m_edgeFrq for EmptyReason; fewer than three samples are not judged.
void CFindResonance::DetectInPass()
{
    const std::size_t n = m_passAmp.size();
    if (n < 3)
        return;
    const std::size_t peak =
        static_cast<std::size_t>(std::max_element(m_passAmp.begin(), m_passAmp.end()) - m_passAmp.begin());
    const double top = m_passAmp[peak];
    const double median = Median(m_passAmp);
    // Second differences: a smooth broad line hardly shows in them, noise does.
    std::vector<double> diffs(n - 2);
    for (std::size_t i = 1; i + 1 < n; ++i)
        diffs[i - 1] = std::fabs(m_passAmp[i + 1] - 2.0 * m_passAmp[i] + m_passAmp[i - 1]);
    const double scatter = Median(diffs) / kMedianAbsSecondDiff;
    const bool stands =
        top > 0.0 && (top >= kDetectOverMedian * median || top - median >= kDetectOverScatter * scatter);
    if (!stands)
        return;
    if (peak == 0 || peak + 1 == n) {
        m_edgeFrq = m_passFrq[peak];
        return;
    }
    // Half-power points on either side, interpolated between samples.
    const double level = top / std::numbers::sqrt2;
    // Walks from the peak while samples stay above the level; stopped at the array end still
    // above, it returns that frequency, otherwise it interpolates. Amplitudes 1.0 at 100 Hz and
    // 0.5 at 110 Hz, level 0.707, give t 0.586, so 105.86 Hz.
    auto cross = [&](int direction) {
        long i = static_cast<long>(peak);
        while (i + direction >= 0 && i + direction < static_cast<long>(n) && m_passAmp[i] > level)
            i += direction;
        const auto at = static_cast<std::size_t>(i);
        const auto before = static_cast<std::size_t>(i - direction);
        if (m_passAmp[at] > level)
            return m_passFrq[at];
        const double t = (m_passAmp[before] - level) / (m_passAmp[before] - m_passAmp[at]);
        return m_passFrq[before] + t * (m_passFrq[at] - m_passFrq[before]);
    };
    // peak+1 exists because edge peaks returned above; the width is at least one step, and the
    // rate is one step per kWideStepTimeMs, in Hz/s.
    const double step = m_passFrq[peak + 1] - m_passFrq[peak];
    m_candidate.found = true;
    m_candidate.frequency = m_passFrq[peak];
    m_candidate.amplitude = top;
    m_candidate.stepHz = step;
    m_candidate.widthHz = std::max(cross(+1) - cross(-1), step);
    m_candidate.rateHzPerS = step * 1000.0 / kWideStepTimeMs;
    m_candidate.designQ = DesignQ();
}

// An edge peak outranks the noise message; the floor shown is the last pass's median amplitude,
// scaled by 1000 for mV.
std::string CFindResonance::EmptyReason() const
{
    const std::string range = "between " + Hz(m_start) + " and " + Hz(m_end);
    if (m_edgeFrq > 0.0)
        return "The largest response " + range + " lies at its end, at " + Hz(m_edgeFrq) +
               ": the resonance may lie beyond. Widen the range on that side.";
    const double floor = Median(m_passAmp);
    return "No line stands above the noise " + range + " (noise floor " +
           NumberText::Fixed(floor * 1000.0, 2) +
           " mV; the sweeps show a line up to Q 100000 with about 2 % of its full amplitude). " +
           (m_hinted ? "Try more excitation, or the whole tuning range in case the resonance lies outside "
                       "this one."
                     : "Check that the cantilever is excited; try more excitation.");
}

// E.g. 201 samples at 50 ms take 10.05 s, which must not exceed kSettledBudgetS; the step time
// must not exceed the box's maximum.
bool CFindResonance::Affordable(const CFreqSweep::Plan& plan)
{
    const double samples = std::floor((plan.endHz - plan.startHz) / plan.stepHz) + 1.0;
    return plan.stepTimeMs <= InstrumentLimits::MaxStepTimeMs &&
           samples * plan.stepTimeMs / 1000.0 <= kSettledBudgetS;
}

// Centres a settled sweep on the candidate: step time from the settling of a line of the seen
// width, six widths each side plus the lag a fast pass shows, and a quarter-width step widened to
// keep within kMaxSettledSamples. False when the advised step time or the plan's total time is too
// long.
bool CFindResonance::FirstSettledPlan(CFreqSweep::Plan& plan) const
{
    const Candidate& c = m_candidate;
    const double width = std::max(c.widthHz, c.stepHz);
    const double tau = CSettling::TauFromWidth(width);
    const double stepTime =
        std::max<double>(InstrumentLimits::MinStepTimeMs, CSettling::AdvisedStepTimeMs(tau));
    if (stepTime > InstrumentLimits::MaxStepTimeMs)
        return false;
    // A fast pass shows the peak late, by up to about sqrt(R) and a step.
    const double lag = std::sqrt(c.rateHzPerS) + c.stepHz;
    // Clamped at 1 Hz so a low candidate never asks for a non-positive start.
    const double start = std::max(c.frequency - lag - 6.0 * width, 1.0);
    const double end = c.frequency + 6.0 * width + c.stepHz;
    const double step = std::max(
        {width / 4.0, (end - start) / (kMaxSettledSamples - 1.0), InstrumentLimits::MinSearchStepHz});
    plan = CFreqSweep::Plan{start, end, step, static_cast<std::int32_t>(stepTime)};
    return Affordable(plan);
}

// Switches progress to this plan's step time, which RemainingS uses for a settled pass.
void CFindResonance::EnterSettledPass(const CFreqSweep::Plan& plan)
{
    ++m_settledPasses;
    m_progressStepMs = plan.stepTimeMs;
    const double samples = std::floor((plan.endHz - plan.startHz) / plan.stepHz) + 1.0;
    SetStep(0, static_cast<unsigned>(std::min(samples, kMaxSamples)));
    m_state = State::SettledPass;
}

// Kept aside; AfterCapture adopts the fit only when the lock lands within f0/(10 Q) of it, a tenth
// of its line width.
void CFindResonance::TakeFit(double f0, double q, double amplitude, double phase)
{
    m_hasFit = true;
    m_fitF0 = f0;
    m_fitQ = q;
    m_fitAmplitude = amplitude;
    m_phase = phase;
}

// Capture uses the last, widest lock range, so the loop can pull in from wherever the sweeps left
// the estimate.
void CFindResonance::EnterLocking(double centre, double phase)
{
    m_phase = phase;
    Go(LockPoint::Kind::Capture, centre, phase, static_cast<unsigned>(m_halfWidths.size() - 1),
       HoldForLockS(), 0.1);
}

// At 1000 Hz, Q 100000 gives tau 31.8 s, and ten tau is clamped to 40 s; Q 30 gives tau 0.0095 s,
// raised to 2 s.
double CFindResonance::HoldForLockS() const
{
    // The line may need several tau to ring up over the detector's
    // threshold: as long as the slowest line the passes could show.
    const double f = m_candidate.found ? m_candidate.frequency : m_start;
    const double q = m_candidate.found ? m_candidate.designQ : DesignQ();
    return std::clamp(10.0 * TauOf(f, q), 2.0, 40.0);
}

// Starts one lock point with its counters cleared; the step total is the dwell plus 0.2 s in
// ticks, plus kReadings. m_pointKind is stored apart for StageName and RemainingS.
void CFindResonance::Go(LockPoint::Kind kind, double centre, double phase, unsigned lockRange, double holdS,
                        double dwellS)
{
    m_point = LockPoint{kind, centre, phase, lockRange, holdS, dwellS};
    m_pointKind = kind;
    m_pointTicks = 0;
    m_lockedTicks = 0;
    m_readings = 0;
    m_sumFrq = 0.0;
    m_sumAmp = 0.0;
    SetStep(0, static_cast<unsigned>(std::ceil((dwellS + 0.2) * 1000.0 / kTickMs)) + kReadings);
    m_state = State::Locking;
}

// The step stops at the total, so progress never passes it.
void CFindResonance::Tick()
{
    ++m_pointTicks;
    AddElapsed(kTickMs);
    SetStep(std::min(m_step.load() + 1, m_steps.load()), m_steps.load());
}

// Counts consecutive locked ticks; one unlocked tick starts the count again.
void CFindResonance::SetLocked(bool locked)
{
    m_lockedTicks = locked ? m_lockedTicks + 1 : 0;
}

void CFindResonance::StartAveraging()
{
    m_readings = 0;
    m_sumFrq = 0.0;
    m_sumAmp = 0.0;
    m_state = State::Averaging;
}

bool CFindResonance::AddReading(double frequency, double amplitude)
{
    m_sumFrq += frequency;
    m_sumAmp += amplitude;
    ++m_readings;
    return m_readings >= kReadings;
}

double CFindResonance::TauS() const
{
    return TauOf(m_f0, m_q);
}

// Also sets m_phaseStep: the standard step when some range holds three moves, otherwise the angle
// whose move fills a third of the widest range, from solving the move formula for the step.
unsigned CFindResonance::MeasuringRange(double qLower)
{
    // The phase steps move the lock by f0 tan(step) / (2Q): the narrowest
    // lock range that holds three times that (its readout is the finest).
    const double f = m_captureFrq;
    const double move = f * std::tan(kPhaseStep) / (2.0 * qLower);
    m_phaseStep = kPhaseStep;
    for (unsigned i = 0; i < m_halfWidths.size(); ++i)
        if (m_halfWidths[i] >= 3.0 * move)
            return i;
    const unsigned widest = static_cast<unsigned>(m_halfWidths.size() - 1);
    m_phaseStep = std::atan(m_halfWidths[widest] / 3.0 * 2.0 * qLower / f);
    return widest;
}

// f0/(2Q) is half the line's width.
unsigned CFindResonance::FinalLockRange() const
{
    // Holds a shift of half the line's width either way.
    for (unsigned i = 0; i < m_halfWidths.size(); ++i)
        if (m_halfWidths[i] >= m_f0 / (2.0 * m_q))
            return i;
    return static_cast<unsigned>(m_halfWidths.size() - 1);
}

// corners are taken widest first: the first not above the half width is chosen, else index 2.
unsigned CFindResonance::OutputFilterFor(double halfWidthHz, const double corners[3])
{
    // The output cannot show what the loop (bandwidth about its half
    // width) does not follow: the widest corner below that.
    for (unsigned i = 0; i < 3; ++i)
        if (corners[i] <= halfWidthHz)
            return i;
    return 2;
}

// Averages the readings and moves on by point kind: capture to AfterCapture, centre to a plus
// step, plus to a minus step (both at the centre frequency, phase offset by m_phaseStep either
// way), minus to AfterSteps; the final point is checked against m_f0 below.
CFindResonance::Next CFindResonance::FinishPoint()
{
    const double frequency = m_sumFrq / m_readings;
    const double amplitude = m_sumAmp / m_readings;
    switch (m_point.kind) {
    case LockPoint::Kind::Capture:
        m_captureFrq = frequency;
        return AfterCapture();
    case LockPoint::Kind::Centre:
        m_centreFrq = frequency;
        Go(LockPoint::Kind::PlusStep, frequency, m_phase + m_phaseStep, m_point.lockRange, 2.0, 0.1);
        return Next::Point;
    case LockPoint::Kind::PlusStep:
        m_plusFrq = frequency;
        Go(LockPoint::Kind::MinusStep, m_centreFrq, m_phase - m_phaseStep, m_point.lockRange, 2.0, 0.1);
        return Next::Point;
    case LockPoint::Kind::MinusStep:
        return AfterSteps(frequency);
    case LockPoint::Kind::Final:
        break;
    }
    // A twentieth of the line width, or two counts of the range's readout (its half width over
    // 32768) if larger: f0 1000 Hz at Q 1000 gives 0.05 Hz.
    const double lsb = m_halfWidths[m_point.lockRange] / 32768.0;
    const double tolerance = std::max(m_f0 / (20.0 * m_q), 2.0 * lsb);
    if (std::fabs(frequency - m_f0) > tolerance) {
        m_failReason = "The loop locked at " + Hz(frequency) + ", not on the resonance measured at " +
                       Hz(m_f0) + ". Try again; a drifting or very noisy line needs a wider lock range.";
        return Next::Failed;
    }
    // An adopted fit keeps its amplitude; otherwise the locked average stands.
    if (!m_hasFit || m_method != std::string("fit"))
        m_amplitude = amplitude;
    return Next::Done;
}

// A lock within a tenth of the fitted width takes the fit and goes straight to the final point;
// otherwise the phase steps start at the capture frequency, sized for a lower bound on Q: capture
// at 1000 Hz with width 10 Hz gives 100, lowered to half a fitted Q, at least 0.5.
CFindResonance::Next CFindResonance::AfterCapture()
{
    const double f = m_captureFrq;
    const double lsb = m_halfWidths[m_point.lockRange] / 32768.0;
    if (m_hasFit && std::fabs(f - m_fitF0) <= std::max(m_fitF0 / (10.0 * m_fitQ), 2.0 * lsb)) {
        // The lock confirms the settled sweep's fit.
        m_f0 = m_fitF0;
        m_q = m_fitQ;
        m_amplitude = m_fitAmplitude;
        m_method = "fit";
        Go(LockPoint::Kind::Final, m_f0, m_phase, FinalLockRange(), 2.0,
           std::min(kSettleTaus * TauS(), kMaxSettleS));
        return Next::Point;
    }
    // The widest line the sweeps allow: Q at least f0 over the width seen.
    double qLower = m_candidate.widthHz > 0.0 ? f / m_candidate.widthHz : 1.0;
    if (m_hasFit)
        qLower = std::min(qLower, m_fitQ / 2.0);
    Go(LockPoint::Kind::Centre, f, m_phase, MeasuringRange(std::max(qLower, 0.5)), 2.0, 0.1);
    return Next::Point;
}

// With tan(step) 0.1, centre 1000 Hz, plus 999.5 Hz and minus 1000.5 Hz, the two inverses are
// 0.0100025 and 0.0099975, so q is 2/0.02 = 100.
CFindResonance::Next CFindResonance::AfterSteps(double minusFrq)
{
    // A set point above the phase of resonance locks below f0, and the
    // other way round: tan(psi) = Q (1 - r^2) / r, r = f / f0. The harmonic
    // mean of both sides leaves out the first-order error of f0.
    const double f0 = m_centreFrq;
    const double rPlus = m_plusFrq / f0;
    const double rMinus = minusFrq / f0;
    const double t = std::tan(m_phaseStep);
    const double inversePlus = (1.0 - rPlus * rPlus) / (t * rPlus);
    const double inverseMinus = (rMinus * rMinus - 1.0) / (t * rMinus);
    const double q = 2.0 / (inversePlus + inverseMinus);
    // Each side must move the lock the expected way; a zero or reversed move, or an infinite q, is
    // reported as beyond the readout.
    if (!(inversePlus > 0.0) || !(inverseMinus > 0.0) || !std::isfinite(q)) {
        m_failReason = "A phase step of " + NumberText::Fixed(m_phaseStep * 180.0 / std::numbers::pi, 1) +
                       " degrees did not move the lock at " + Hz(f0) + " (" + Hz(m_plusFrq) + " and " +
                       Hz(minusFrq) + "): its Q is beyond what the frequency readout resolves.";
        return Next::Failed;
    }
    // The first steps were sized for the widest line the sweeps allowed:
    // once more, with the lock range and step this Q calls for, when they
    // differ (a finer readout, a larger move).
    const double usedStep = m_phaseStep;
    // At most one refinement, guarded by m_refined, runs again from the centre point when q/1.5
    // calls for another range or a step over 1.5 times the one used.
    const unsigned range = MeasuringRange(q / 1.5);
    if (!m_refined && (range != m_point.lockRange || m_phaseStep > 1.5 * usedStep)) {
        m_refined = true;
        Go(LockPoint::Kind::Centre, f0, m_phase, range, 2.0, 0.1);
        return Next::Point;
    }
    // MeasuringRange just changed m_phaseStep; the step the results came from goes back.
    m_phaseStep = usedStep;
    m_f0 = f0;
    m_q = q;
    m_method = "phase step";
    Go(LockPoint::Kind::Final, m_f0, m_phase, FinalLockRange(), 2.0,
       std::min(kSettleTaus * TauS(), kMaxSettleS));
    return Next::Point;
}

// exchange returns the state it left, so the caller learns what was running at the switch.
CFindResonance::State CFindResonance::BeginFinish()
{
    return m_state.exchange(State::Restoring);
}

// Any result other than kLocked or kNotFound ends as Aborted.
void CFindResonance::EndFinish(const FindOutcome& outcome)
{
    m_outcome = outcome;
    m_state = outcome.result == FindOutcome::kLocked     ? State::Done
              : outcome.result == FindOutcome::kNotFound ? State::NotFound
                                                         : State::Aborted;
}

void CFindResonance::SetStep(unsigned step, unsigned steps)
{
    m_step = step;
    m_steps = steps;
}

const char* CFindResonance::StageName() const
{
    switch (m_state.load()) {
    case State::WidePass:
        return "wide sweep";
    case State::SettledPass:
        return "settled sweep";
    case State::Locking:
    case State::Averaging:
        switch (m_pointKind.load()) {
        case LockPoint::Kind::Capture:
            return "locking on the line";
        case LockPoint::Kind::Centre:
        case LockPoint::Kind::PlusStep:
        case LockPoint::Kind::MinusStep:
            return "phase step for Q";
        case LockPoint::Kind::Final:
            return "settling at resonance";
        }
        break;
    case State::Restoring:
        return "restoring";
    default:
        break;
    }
    return "idle";
}

// Remaining steps times their duration, plus a fixed addend per stage: 3 s in a wide pass, 2 s in
// a settled one, 1 s before the phase steps' end, 0.5 s at the minus step, none at the final
// point.
double CFindResonance::RemainingS() const
{
    const double left = m_steps.load() > m_step.load() ? m_steps.load() - m_step.load() : 0.0;
    switch (m_state.load()) {
    case State::WidePass:
        return left * kWideStepTimeMs / 1000.0 + 3.0;
    case State::SettledPass:
        return left * m_progressStepMs / 1000.0 + 2.0;
    case State::Locking:
    case State::Averaging: {
        const double here = left * kTickMs / 1000.0;
        switch (m_pointKind.load()) {
        case LockPoint::Kind::Final:
            return here;
        case LockPoint::Kind::MinusStep:
            return here + 0.5;
        default:
            return here + 1.0;
        }
    }
    default:
        return 0.0;
    }
}
