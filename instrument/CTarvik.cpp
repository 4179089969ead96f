/*
 * Implements the instrument model between the dialogs and the box link. Most setters first pass
 * Admit, which refuses them while a search or sweep runs or when InputRules rejects the value, and
 * keeps the reason for LastRefusal. They then run a Locked variant that sends the value to the
 * link, stores what the box actually took and queues change events. ChangeSearchRange shows how
 * such events are sent after the lock is released. Port opening, calibration changes and search
 * range fitting live here too, along with locked getters made by a macro.
 */
#include "CTarvik.h"

#include "CPLLBasic.h"
#include "CRegistry.h"
#include "IPortIO.h"
#include "InputRules.h"
#include "InstrumentLimits.h"
#include "NumberText.h"
#include "SweepGrid.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <optional>

namespace {

constexpr double TwoPi = 2.0 * std::numbers::pi;
constexpr const char* kBusyReason = "a search or sweep is running";
// A sweep holds at most this many samples; the step widens to fit.
constexpr double kMaxSamples = InstrumentLimits::MaxSweepSamples;

// The port number of a port text ("2"), saturated to int; 0, which no port
// has, for text that is not a whole number.
int PortNumber(const std::string& text)
{
    // Text that is not a whole number becomes 0, "2" gives 2, and a value beyond int range
    // saturates instead of wrapping.
    const std::int64_t n = NumberText::ParseInt64(text).value_or(0);
    return static_cast<int>(std::clamp<std::int64_t>(n, INT_MIN, INT_MAX));
}

}  // namespace

CTarvik::CTarvik(IPortIO& port, IDelay& delay, ITimerService& timers, IPeriodicEvent& sweepEvent)
    : CObservable(true), m_port(port), m_timers(timers), m_sweepEvent(sweepEvent),
      m_pLink(std::make_unique<CPLLBasic>(port, delay))
{
    // The timer service learns its owner at construction, before any timer is armed.
    m_timers.SetOwner(this);
}

// Stops the recorder, closes the link if the port is open, then kills each timer id from
// TimerStatus through TimerFind.
CTarvik::~CTarvik()
{
    // Nothing is announced: the observers hear EventDestroyed.
    if (m_recorder)
        m_recorder->Stop();
    if (IsPortOpen())
        CloseLink();
    for (unsigned id = TimerStatus; id <= TimerFind; ++id)
        m_timers.Kill(id);
}

// --- Notification ---

void CTarvik::AddChange(EventList& events, std::int32_t code)
{
    events.push_back(PendingEvent{EventChange, code, 0.0});
}

void CTarvik::SendEvents(const EventList& events)
{
    for (const PendingEvent& event : events) {
        // Copies on this stack: the data lives only during the call.
        const std::int32_t code = event.code;
        const double value = event.value;
        // Change and search-finished events carry an integer code, search progress a double, and
        // any other id no data.
        switch (event.id) {
        case EventChange:
        case EventSearchFinished:
            Notify(event.id, &code);
            break;
        case EventSearchProgress:
            Notify(event.id, &value);
            break;
        default:
            Notify(event.id, nullptr);
            break;
        }
    }
}

void CTarvik::SendChange(std::int32_t code)
{
    Notify(EventChange, &code);
}

void CTarvik::SendEvent(unsigned id)
{
    Notify(id, nullptr);
}

int CTarvik::LinkStateLocked() const
{
    // The link counts as up, 1, only when the port is open and the box answered.
    return m_status.PortOpen && m_status.Detected ? 1 : 0;
}

// --- Refusals ---

int CTarvik::RefuseLocked(Refusal::Kind kind, std::string reason)
{
    // Always returns 0, so a setter can record the refusal and return its failure value in one
    // statement.
    m_lastRefusal = Refusal{kind, std::move(reason)};
    return 0;
}

bool CTarvik::Admit(Gate gate, const std::string& valueRefusal)
{
    std::lock_guard lock(m_mutex);
    // The busy check comes first, so a bad value given during a sweep is reported as Busy, not
    // Invalid.
    if (gate == Gate::WhileIdle && IsBusy()) {
        RefuseLocked(Refusal::Kind::Busy, kBusyReason);
        return false;
    }
    if (!valueRefusal.empty()) {
        RefuseLocked(Refusal::Kind::Invalid, valueRefusal);
        return false;
    }
    // Passing clears the previous refusal, so LastRefusal describes only the latest admitted call.
    m_lastRefusal = Refusal{};
    return true;
}

CTarvik::Refusal CTarvik::LastRefusal() const
{
    std::lock_guard lock(m_mutex);
    return m_lastRefusal;
}

// --- Setting setters ---

int CTarvik::SetOpModeLocked(unsigned mode, EventList& events)
{
    // Any mode number above ModeLockIn falls back to ModeSelfExciting.
    if (mode > ModeLockIn)
        mode = ModeSelfExciting;
    // Read before OpMode is overwritten, to tell a move out of Lock-In from staying in it.
    const bool leavingLockIn = m_settings.OpMode == ModeLockIn && mode != ModeLockIn;
    m_settings.OpMode = static_cast<std::uint8_t>(mode);
    if (mode == ModeLockIn) {
        // Lock-In opens the loop and keeps the tip guard off whatever AutoTipGuard says.
        m_pLink->SetTipGuardActive(0);
        m_pLink->SetLoopClosed(0);
        AddChange(events, ChangeOpMode);
        return 1;
    }
    m_pLink->SetTipGuardActive(m_settings.AutoTipGuard);
    m_pLink->SetLoopClosed(1);
    AddChange(events, ChangeOpMode);
    // A lock range chosen in Lock-In mode only reached the model; the closed
    // loop needs the box to use it too.
    if (leavingLockIn && m_pLink->GetLockRange() != m_settings.LockRange) {
        m_settings.LockRange = static_cast<std::uint8_t>(m_pLink->SetLockRange(m_settings.LockRange));
        AddChange(events, ChangeLockRange);
    }
    return 1;
}

int CTarvik::SetCenterFrqLocked(double hz, EventList& events)
{
    // The box gets center plus offset; the stored center is what the box set minus the offset, so
    // the tuning word's rounding lands in CenterFrq.
    const double set = m_pLink->SetFrequency(hz + m_settings.OffsetFrq);
    m_settings.CenterFrq = set - m_settings.OffsetFrq;
    AddChange(events, ChangeCenterFrq);
    return LinkStateLocked();
}

int CTarvik::SetOffsetFrqLocked(double hz, EventList& events)
{
    const double set = m_pLink->SetFrequency(m_settings.CenterFrq + hz);
    // Likewise the offset absorbs the tuning word's rounding here.
    m_settings.OffsetFrq = set - m_settings.CenterFrq;
    AddChange(events, ChangeOffsetFrq);
    return LinkStateLocked();
}

int CTarvik::SetPhaseShiftLocked(double radians, EventList& events)
{
    // The box takes one turn; the caller's whole turns are kept.
    double folded = std::fmod(radians, TwoPi);
    // fmod keeps the sign, so a negative angle is lifted into [0, 2pi). For -1 the box gets 2pi-1,
    // and the stored value is that phase plus (-1 - (2pi-1)) = -2pi, about -1 again.
    if (folded < 0.0)
        folded += TwoPi;
    m_settings.PhaseShift = m_pLink->SetPhase(folded) + (radians - folded);
    AddChange(events, ChangePhaseShift);
    return LinkStateLocked();
}

int CTarvik::SetLockRangeLocked(unsigned index, EventList& events)
{
    // Indices above 4 are capped to 4 here, as for input gain; output gain and filter cap at 3.
    if (index > 4)
        index = 4;
    // Stored before the mode check, so in Lock-In the requested index waits here for
    // SetOpModeLocked to send on leaving Lock-In.
    m_settings.LockRange = static_cast<std::uint8_t>(index);
    // In Lock-In mode the loop is open and the box keeps its lock range.
    if (m_settings.OpMode != ModeLockIn)
        m_settings.LockRange = static_cast<std::uint8_t>(m_pLink->SetLockRange(static_cast<int>(index)));
    AddChange(events, ChangeLockRange);
    return LinkStateLocked();
}

int CTarvik::SetInputGainLocked(unsigned index, EventList& events)
{
    if (index > 4)
        index = 4;
    // The stored index is the one the link reports back, which need not be the one asked.
    m_settings.InputGain = static_cast<std::uint8_t>(m_pLink->SetInputGain(static_cast<int>(index)));
    AddChange(events, ChangeInputGain);
    return LinkStateLocked();
}

int CTarvik::SetOutputGainLocked(unsigned index, EventList& events)
{
    if (index > 3)
        index = 3;
    m_settings.OutputGain = static_cast<std::uint8_t>(m_pLink->SetOutputGain(static_cast<int>(index)));
    AddChange(events, ChangeOutputGain);
    return LinkStateLocked();
}

int CTarvik::SetOutputLPLocked(unsigned index, EventList& events)
{
    if (index > 3)
        index = 3;
    m_settings.OutputLP = static_cast<std::uint8_t>(m_pLink->SetOutputFilter(static_cast<int>(index)));
    AddChange(events, ChangeOutputLP);
    return LinkStateLocked();
}

int CTarvik::SetOutputPolLocked(std::int32_t value, EventList& events)
{
    // Stored as given; the link's handling of the value is not read back.
    m_settings.OutputPol = value;
    m_pLink->SetOutputPolarity(value);
    AddChange(events, ChangeOutputPol);
    return LinkStateLocked();
}

int CTarvik::SetAutoTipGuardLocked(std::int32_t value, EventList& events)
{
    m_settings.AutoTipGuard = value;
    // Lock-In mode keeps the tip guard off.
    if (m_settings.OpMode != ModeLockIn)
        m_pLink->SetTipGuardActive(value);
    AddChange(events, ChangeAutoTipGuard);
    return LinkStateLocked();
}

int CTarvik::SetTipGuardPolLocked(std::int32_t value, EventList& events)
{
    m_settings.TipGuardPol = value;
    m_pLink->SetTipGuardPolarity(value);
    AddChange(events, ChangeTipGuardPol);
    return LinkStateLocked();
}

int CTarvik::SetOpMode(unsigned mode)
{
    // Refused while busy; otherwise the mode change runs under the lock and its events follow.
    return Admit(Gate::WhileIdle) ? CallLocked(&CTarvik::SetOpModeLocked, mode) : 0;
}
int CTarvik::SetCenterFrq(double hz)
{
    return Admit(Gate::WhileIdle, InputRules::RefuseFrequency(hz))
               ? CallLocked(&CTarvik::SetCenterFrqLocked, hz)
               : 0;
}
int CTarvik::SetOffsetFrq(double hz)
{
    if (!Admit(Gate::WhileIdle, InputRules::RefuseNonFinite(hz)))
        return 0;
    return CallLocked(&CTarvik::SetOffsetFrqLocked, hz);
}
int CTarvik::SetPhaseShift(double radians)
{
    return Admit(Gate::WhileIdle, InputRules::RefuseNonFinite(radians))
               ? CallLocked(&CTarvik::SetPhaseShiftLocked, radians)
               : 0;
}
int CTarvik::SetLockRange(unsigned index)
{
    return Admit(Gate::WhileIdle) ? CallLocked(&CTarvik::SetLockRangeLocked, index) : 0;
}
int CTarvik::SetInputGain(unsigned index)
{
    return Admit(Gate::WhileIdle) ? CallLocked(&CTarvik::SetInputGainLocked, index) : 0;
}
int CTarvik::SetOutputGain(unsigned index)
{
    return Admit(Gate::WhileIdle) ? CallLocked(&CTarvik::SetOutputGainLocked, index) : 0;
}
int CTarvik::SetOutputLP(unsigned index)
{
    return Admit(Gate::WhileIdle) ? CallLocked(&CTarvik::SetOutputLPLocked, index) : 0;
}
int CTarvik::SetOutputPol(std::int32_t value)
{
    // Gate::Always never refuses, so polarity may change during a search or sweep; the call only
    // clears the previous refusal.
    Admit(Gate::Always);
    return CallLocked(&CTarvik::SetOutputPolLocked, value);
}
int CTarvik::SetAutoTipGuard(std::int32_t value)
{
    // The sweep keeps the tip guard off on the box; switching it on under
    // the sweep would change what it measures.
    return Admit(Gate::WhileIdle) ? CallLocked(&CTarvik::SetAutoTipGuardLocked, value) : 0;
}
int CTarvik::SetTipGuardPol(std::int32_t value)
{
    Admit(Gate::Always);
    return CallLocked(&CTarvik::SetTipGuardPolLocked, value);
}

int CTarvik::SetInputAutoGain(std::int32_t on)
{
    return Admit(Gate::WhileIdle) ? ApplyInputAutoGain(on) : 0;
}

int CTarvik::SetTipGuardManual(std::int32_t value)
{
    Admit(Gate::Always);
    // Kept in the model only: nothing is sent to the link.
    std::lock_guard lock(m_mutex);
    m_settings.TipGuardManual = value;
    return LinkStateLocked();
}

int CTarvik::ApplyInputAutoGain(std::int32_t on)
{
    {
        // The lock covers only the field; arming or killing the timer and the announcement happen
        // outside it.
        std::lock_guard lock(m_mutex);
        m_settings.InputAutoGain = on;
    }
    // Only 1 starts the periodic auto-gain timer; any other value stops it.
    if (on == 1)
        m_timers.Arm(TimerAutoGain, AutoGainPeriodMs);
    else
        m_timers.Kill(TimerAutoGain);
    SendChange(ChangeInputAutoGain);
    return 1;
}

// --- Search parameters ---

double CTarvik::SearchStepCountLocked() const
{
    return SweepGrid::SampleCount(m_settings.SearchStartFrq, m_settings.SearchEndFrq,
                                  m_settings.SearchStepFrq);
}

double CTarvik::FitStep(double start, double end, double asked)
{
    const double span = end - start;
    // Raised to the minimum step, and a step larger than the span is cut to the span.
    double step = std::max(asked, InstrumentLimits::MinSearchStepHz);
    if (step > span)
        step = span;
    // The widest range takes exactly the most samples, the last on the end.
    if (SweepGrid::SampleCount(start, end, step) > kMaxSamples)
        step = span / (kMaxSamples - 1.0);
    return step;
}

// Validates, clamps to the box's tuning limits and fits the step under one lock, then announces
// outside it, so observers never run while the mutex is held.
int CTarvik::ChangeSearchRange(double start, double end, double askedStep, std::int32_t ownCode)
{
    EventList events;
    {
        std::lock_guard lock(m_mutex);
        if (IsBusy())
            return RefuseLocked(Refusal::Kind::Busy, kBusyReason);
        std::string reason = InputRules::RefuseSearchRange(start, end, askedStep);
        if (!reason.empty())
            return RefuseLocked(Refusal::Kind::Invalid, std::move(reason));
        // Clamping can push both ends onto the same limit, which the next check refuses.
        m_pLink->ClampFrequency(start);
        m_pLink->ClampFrequency(end);
        if (start >= end)
            return RefuseLocked(Refusal::Kind::Invalid, "the range lies outside the box's tuning limits");
        const double step = FitStep(start, end, askedStep);
        InstrumentSettings& s = m_settings;
        const bool startChanged = s.SearchStartFrq != start;
        const bool endChanged = s.SearchEndFrq != end;
        const bool stepChanged = s.SearchStepFrq != step;
        s.SearchStartFrq = start;
        s.SearchEndFrq = end;
        s.SearchStepFrq = step;
        // The asked step is kept apart from the fitted one, so a later start or end change fits
        // the user's step again instead of an already widened one.
        m_askedStepFrq = askedStep;
        m_lastRefusal = Refusal{};
        // ownCode forces the event for the field the caller set even when clamping left it
        // unchanged. An end above the box limit, while the end already sits at that limit, still
        // sends ChangeSearchEndFrq so the dialog shows the clamped value.
        if (startChanged || ownCode == ChangeSearchStartFrq)
            AddChange(events, ChangeSearchStartFrq);
        if (endChanged || ownCode == ChangeSearchEndFrq)
            AddChange(events, ChangeSearchEndFrq);
        if (stepChanged || ownCode == ChangeSearchStepFrq)
            AddChange(events, ChangeSearchStepFrq);
    }
    SendEvents(events);
    return 1;
}

int CTarvik::SetSearchRange(double start, double end, double step)
{
    return ChangeSearchRange(start, end, step, 0);
}

int CTarvik::SetSearchStartFrq(double hz)
{
    // Snapshot taken under its own lock; ChangeSearchRange locks again and rechecks the busy state
    // before changing anything.
    const InstrumentSettings s = GetSettings();
    return ChangeSearchRange(hz, s.SearchEndFrq, GetAskedSearchStepFrq(), ChangeSearchStartFrq);
}

int CTarvik::SetSearchEndFrq(double hz)
{
    const InstrumentSettings s = GetSettings();
    return ChangeSearchRange(s.SearchStartFrq, hz, GetAskedSearchStepFrq(), ChangeSearchEndFrq);
}

int CTarvik::SetSearchStepFrq(double hz)
{
    const InstrumentSettings s = GetSettings();
    return ChangeSearchRange(s.SearchStartFrq, s.SearchEndFrq, hz, ChangeSearchStepFrq);
}

int CTarvik::SetSearchStepTime(std::int32_t ms)
{
    if (!Admit(Gate::WhileIdle, InputRules::RefuseStepTime(ms)))
        return 0;
    const auto raw = static_cast<std::uint32_t>(ms);
    constexpr auto kMin = static_cast<std::uint32_t>(InstrumentLimits::MinStepTimeMs);
    constexpr auto kMax = static_cast<std::uint32_t>(InstrumentLimits::MaxStepTimeMs);
    // After the rule check the value is clamped into [MinStepTimeMs, MaxStepTimeMs].
    const std::uint32_t clamped = raw < kMin ? kMin : (raw > kMax ? kMax : raw);
    {
        std::lock_guard lock(m_mutex);
        m_settings.SearchStepTime = static_cast<std::int32_t>(clamped);
    }
    SendChange(ChangeSearchStepTime);
    return 1;
}

// --- Getters ---

#define TARVIK_LOCKED_GETTER(Type, Name, expr)                                                               \
    Type CTarvik::Name() const                                                                               \
    {                                                                                                        \
        std::lock_guard lock(m_mutex);                                                                       \
        return expr;                                                                                         \
    }

// Each getter locks for one read and returns a copy. Values fetched by two getters may come from
// two different states, while GetSettings or GetStatus give one consistent record.
TARVIK_LOCKED_GETTER(std::uint8_t, GetOpMode, m_settings.OpMode)
TARVIK_LOCKED_GETTER(double, GetCenterFrq, m_settings.CenterFrq)
TARVIK_LOCKED_GETTER(double, GetOffsetFrq, m_settings.OffsetFrq)
TARVIK_LOCKED_GETTER(double, GetPhaseShift, m_settings.PhaseShift)
TARVIK_LOCKED_GETTER(std::uint8_t, GetLockRange, m_settings.LockRange)
TARVIK_LOCKED_GETTER(std::uint8_t, GetInputGain, m_settings.InputGain)
TARVIK_LOCKED_GETTER(std::int32_t, GetInputAutoGain, m_settings.InputAutoGain)
TARVIK_LOCKED_GETTER(std::uint8_t, GetOutputGain, m_settings.OutputGain)
TARVIK_LOCKED_GETTER(std::int32_t, GetOutputPol, m_settings.OutputPol)
TARVIK_LOCKED_GETTER(std::uint8_t, GetOutputLP, m_settings.OutputLP)
TARVIK_LOCKED_GETTER(std::int32_t, GetAutoTipGuard, m_settings.AutoTipGuard)
TARVIK_LOCKED_GETTER(std::int32_t, GetTipGuardPol, m_settings.TipGuardPol)
TARVIK_LOCKED_GETTER(std::int32_t, GetTipGuardManual, m_settings.TipGuardManual)
TARVIK_LOCKED_GETTER(double, GetSearchStartFrq, m_settings.SearchStartFrq)
TARVIK_LOCKED_GETTER(double, GetSearchEndFrq, m_settings.SearchEndFrq)
TARVIK_LOCKED_GETTER(double, GetSearchStepFrq, m_settings.SearchStepFrq)
TARVIK_LOCKED_GETTER(std::int32_t, GetSearchStepTime, m_settings.SearchStepTime)
TARVIK_LOCKED_GETTER(double, GetAskedSearchStepFrq, m_askedStepFrq)
TARVIK_LOCKED_GETTER(InstrumentSettings, GetSettings, m_settings)

TARVIK_LOCKED_GETTER(double, GetRefFrq, m_calibration.RefFrq)
TARVIK_LOCKED_GETTER(double, GetPhaseCalibration, m_calibration.PhaseCalibration)
TARVIK_LOCKED_GETTER(double, GetAmplitudeCalibration, m_calibration.AmplitudeCalibration)
TARVIK_LOCKED_GETTER(std::int32_t, GetHardwareType, m_calibration.HardwareType)
TARVIK_LOCKED_GETTER(CalibrationData, GetCalibration, m_calibration)
TARVIK_LOCKED_GETTER(std::int32_t, GetCheckRate, m_checkRate)
TARVIK_LOCKED_GETTER(std::string, GetComPort, m_comPort)
TARVIK_LOCKED_GETTER(std::int32_t, GetShowSearch, m_showSearch)
TARVIK_LOCKED_GETTER(std::int32_t, GetDisplayReminder, m_displayReminder)

TARVIK_LOCKED_GETTER(bool, IsPortOpen, m_status.PortOpen)
TARVIK_LOCKED_GETTER(bool, IsBoxDetected, m_status.Detected)
TARVIK_LOCKED_GETTER(int, GetLinkState, LinkStateLocked())
TARVIK_LOCKED_GETTER(std::int32_t, GetLocked, m_status.Locked)
TARVIK_LOCKED_GETTER(std::int32_t, GetAmplitudeStatus, m_status.AmplitudeStatus)
TARVIK_LOCKED_GETTER(double, GetFrqShift, m_status.FrqShift)
TARVIK_LOCKED_GETTER(double, GetPhase, m_status.Phase)
TARVIK_LOCKED_GETTER(double, GetAmplitude, m_status.Amplitude)
TARVIK_LOCKED_GETTER(InstrumentStatus, GetStatus, m_status)
TARVIK_LOCKED_GETTER(double, GetCurrentFrq, m_settings.CenterFrq + m_settings.OffsetFrq + m_status.FrqShift)

TARVIK_LOCKED_GETTER(double, GetMinFrequency, m_pLink->GetMinFrequency())
TARVIK_LOCKED_GETTER(double, GetMaxFrequency, m_pLink->GetMaxFrequency())

#undef TARVIK_LOCKED_GETTER

void CTarvik::SetShowSearch(std::int32_t on)
{
    // Display flags only: stored without Admit and without events.
    std::lock_guard lock(m_mutex);
    m_showSearch = on;
}

void CTarvik::SetDisplayReminder(std::int32_t on)
{
    std::lock_guard lock(m_mutex);
    m_displayReminder = on;
}

// --- Conversions offered for the dialogs ---

double CTarvik::LockRangeWidth(int index) const
{
    // These conversions ask the link under the model lock, so they are serialized with the other
    // link calls made under it.
    std::lock_guard lock(m_mutex);
    return m_pLink->LockRangeWidth(index);
}

double CTarvik::OutputScale(int index) const
{
    std::lock_guard lock(m_mutex);
    return m_pLink->OutputScale(index);
}

double CTarvik::OutputSensitivity(int outputGainIndex, int lockRangeIndex) const
{
    std::lock_guard lock(m_mutex);
    return m_pLink->OutputSensitivity(outputGainIndex, lockRangeIndex);
}

double CTarvik::OutputGainFactor(int index) const
{
    std::lock_guard lock(m_mutex);
    return m_pLink->OutputGainFactor(index);
}

double CTarvik::OutputFilterBandwidth(int index) const
{
    std::lock_guard lock(m_mutex);
    return m_pLink->OutputFilterBandwidth(index);
}

double CTarvik::InputGainScale(int index) const
{
    std::lock_guard lock(m_mutex);
    return m_pLink->InputGainScale(index);
}

double CTarvik::InputFullScale(int index) const
{
    std::lock_guard lock(m_mutex);
    return m_pLink->InputFullScale(index);
}

double CTarvik::PhaseSensitivity() const
{
    std::lock_guard lock(m_mutex);
    return m_pLink->PhaseSensitivity();
}

// --- Whole record ---

int CTarvik::ApplySettings()
{
    // Replays the stored record through the public setters. The mode goes first because the
    // lock-range and tip-guard setters read OpMode. Any setter may be refused while busy, and only
    // the last one's result is returned.
    const InstrumentSettings s = GetSettings();
    SetOpMode(s.OpMode);
    SetCenterFrq(s.CenterFrq);
    SetOffsetFrq(s.OffsetFrq);
    SetPhaseShift(s.PhaseShift);
    SetLockRange(s.LockRange);
    SetInputGain(s.InputGain);
    SetInputAutoGain(s.InputAutoGain);
    SetOutputGain(s.OutputGain);
    SetOutputLP(s.OutputLP);
    SetOutputPol(s.OutputPol);
    SetAutoTipGuard(s.AutoTipGuard);
    SetTipGuardPol(s.TipGuardPol);
    return SetTipGuardManual(s.TipGuardManual);
}

// --- Calibration and communication ---

int CTarvik::CalibrationChanged(std::int32_t code)
{
    // Reopened (OpenPort closes first), or announced.
    if (IsPortOpen())
        return OpenPort(GetComPort()) ? 1 : 0;
    // With the port closed the new value is only announced; it reaches the box when OpenPort
    // passes the calibration to the link.
    SendChange(code);
    return 1;
}

int CTarvik::SetRefFrq(double hz)
{
    if (!Admit(Gate::WhileIdle, InputRules::RefuseRefFrq(hz)))
        return 0;
    {
        std::lock_guard lock(m_mutex);
        // An unchanged value returns 1 without reopening the port or announcing.
        if (hz == m_calibration.RefFrq)
            return 1;
        m_calibration.RefFrq = hz;
    }
    return CalibrationChanged(ChangeRefFrq);
}

int CTarvik::SetPhaseCalibration(double volts)
{
    if (!Admit(Gate::WhileIdle, InputRules::RefusePhaseCalibration(volts)))
        return 0;
    {
        std::lock_guard lock(m_mutex);
        if (volts == m_calibration.PhaseCalibration)
            return 1;
        m_calibration.PhaseCalibration = volts;
    }
    return CalibrationChanged(ChangePhaseCalibration);
}

int CTarvik::SetAmplitudeCalibration(double value)
{
    if (!Admit(Gate::WhileIdle, InputRules::RefuseAmplitudeCalibration(value)))
        return 0;
    {
        std::lock_guard lock(m_mutex);
        if (value == m_calibration.AmplitudeCalibration)
            return 1;
        m_calibration.AmplitudeCalibration = value;
    }
    return CalibrationChanged(ChangeAmplitudeCalibration);
}

int CTarvik::SetHardwareType(std::int32_t type)
{
    // 1 the standard box, 2 the low-frequency one; no other exists.
    if (!Admit(Gate::WhileIdle, type == 1 || type == 2 ? std::string() : std::string("must be 1 or 2")))
        return 0;
    std::string port;
    {
        std::lock_guard lock(m_mutex);
        if (type == m_calibration.HardwareType)
            return 1;
        m_calibration.HardwareType = type;
        port = m_comPort;
    }
    // Written to the registry at once, before reopening with the new type.
    MakeRegistry().SetInt("Calibration", "HardwareType", type);
    return OpenPort(port) ? 1 : 0;
}

bool CTarvik::ArmStatusTimer()
{
    const std::int32_t rate = GetCheckRate();
    // A rate of 0 or below is passed as 0.
    return m_timers.Arm(TimerStatus, rate > 0 ? static_cast<unsigned>(rate) : 0u);
}

int CTarvik::SetCheckRate(std::int32_t ms)
{
    if (!Admit(Gate::Always, InputRules::RefuseCheckRate(ms)))
        return 0;
    bool open;
    {
        std::lock_guard lock(m_mutex);
        // A same-value call returns early and announces nothing.
        if (ms == m_checkRate)
            return 1;
        m_checkRate = ms;
        open = m_status.PortOpen;
    }
    if (open) {
        // A running search or sweep keeps the status check stopped; its end
        // restarts it with the new rate.
        if (IsSearching() || IsSearchActive())
            return 1;
        // With the port open the new rate takes effect by rearming and no ChangeCheckRate is sent;
        // only the closed-port path announces it.
        return ArmStatusTimer() ? 1 : 0;
    }
    SendChange(ChangeCheckRate);
    return 1;
}

bool CTarvik::OpenPort(const std::string& portText)
{
    // The state before closing is kept to decide later whether the connection changed.
    const InstrumentStatus before = GetStatus();
    if (before.PortOpen)
        CloseLink();
    const int n = PortNumber(portText);
    bool detected = false;
    bool announce = false;
    {
        std::lock_guard lock(m_mutex);
        // Port numbers of 4 and above are not opened: PortOpen stays false from the close above
        // and m_comPort keeps its earlier text. Text that is not a number gives 0 and is still
        // tried.
        if (n < 4) {
            m_comPort = portText;
            m_status.PortOpen = m_pLink->Open(n, m_calibration.RefFrq, m_calibration.PhaseCalibration,
                                              m_calibration.AmplitudeCalibration, m_calibration.HardwareType);
        }
        if (m_status.PortOpen) {
            m_status.Detected = m_pLink->IsHardwarePresent();
            detected = m_status.Detected;
        }
        // The status check sees only what changes between its runs.
        announce =
            !m_firstCheck && (m_status.PortOpen != before.PortOpen || m_status.Detected != before.Detected);
    }
    // Settings are replayed outside the lock, since each setter takes the lock itself.
    if (detected)
        ApplySettings();
    // The status timer is restarted even when opening failed.
    m_timers.Kill(TimerStatus);
    ArmStatusTimer();
    if (announce)
        SendChange(ChangeDetected);
    return IsPortOpen();
}

int CTarvik::ClosePort()
{
    // Whoever shows the connection learns that it is down.
    if (CloseLink())
        SendChange(ChangeDetected);
    return 1;
}

bool CTarvik::CloseLink()
{
    // Any search and sweep end first, then the status timer is killed, and only then is the lock
    // taken to close the link.
    EndSearchAndSweepForClose();
    m_timers.Kill(TimerStatus);
    std::lock_guard lock(m_mutex);
    const bool wasOpen = m_status.PortOpen;
    m_pLink->Close();
    m_status.Detected = false;
    m_status.PortOpen = false;
    // Reports whether the port was open, so ClosePort announces only a real change.
    return wasOpen;
}

void CTarvik::AbortRunningJob()
{
    // AbortSearch tells an end even when none runs; only a running one is ended.
    if (IsSearchActive())
        AbortSearch();
    // The sweep abort is called whether or not a sweep runs.
    AbortFreqSweep();
}

std::string CTarvik::GetLinkError() const
{
    // The back-end guards its own error text.
    std::string error = m_port.LastError();
    if (!error.empty())
        return error;
    // The port is there and no box answers on it: name it and the next step.
    std::string comPort;
    {
        std::lock_guard lock(m_mutex);
        // With no open port, or with the box detected, there is nothing to explain and the result
        // is empty.
        if (!m_status.PortOpen || m_status.Detected)
            return {};
        comPort = m_comPort;
    }
    // The device name is asked outside the lock, using the port text copied under it.
    const std::string device = m_port.Device(PortNumber(comPort));
    return "no answer from the box on LPT" + comPort + (device.empty() ? "" : " (" + device + ")") +
           ": check that it is switched on and its cable is plugged in; see docs/hardware.md";
}
