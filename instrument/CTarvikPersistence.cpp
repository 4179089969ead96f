#include "CTarvik.h"

#include "CRegistry.h"
#include "InstrumentLimits.h"

#include <cerrno>
#include <cmath>

// Persistence of the model in the registry store: calibration and
// communication in the machine scope, the user-interface flags and the named
// configurations in the user scope.

namespace {

constexpr const char* SectionCalibration = "Calibration";
constexpr const char* SectionCommunication = "Communication";
constexpr const char* SectionUserInterface = "User Interface";
constexpr const char* SectionConfigPrefix = "Instrument Configuration\\";

// The store refuses section names that would change its file's structure.
// A read probe finds out without reading or writing any setting.
bool IsSectionAccepted(const std::string& section)
{
    CRegistry probe;
    probe.GetMachineString(section, "OpMode", std::string());
    return probe.GetLastError() != EINVAL;
}

}  // namespace

CTarvik::StoredValues CTarvik::GetStoredValues() const
{
    std::lock_guard lock(m_mutex);
    return StoredValues{m_settings, m_calibration, m_comPort, m_checkRate, m_showSearch, m_displayReminder};
}

bool CTarvik::LoadSettings(const std::string& configName)
{
    const std::string config = SectionConfigPrefix + configName;
    if (!IsSectionAccepted(config))
        return false;

    // Read into a copy, with the current values as defaults; no store access
    // happens under the mutex.
    StoredValues stored = GetStoredValues();
    InstrumentSettings& s = stored.settings;
    CalibrationData& cal = stored.calibration;

    CRegistry reg;
    const char* c = SectionCalibration;
    cal.HardwareType = reg.GetInt(c, "HardwareType", cal.HardwareType);
    const bool hasCalibration = !reg.GetMachineString(c, "RefFrq", std::string()).empty();
    cal.RefFrq = reg.GetMachineDouble(c, "RefFrq", cal.RefFrq);
    cal.PhaseCalibration = reg.GetMachineDouble(c, "PhaseCalibration", cal.PhaseCalibration);
    cal.AmplitudeCalibration = reg.GetMachineDouble(c, "AmplitudeCalibration", cal.AmplitudeCalibration);

    stored.comPort = reg.GetMachineString(SectionCommunication, "ComPort", stored.comPort);
    stored.checkRate = reg.GetMachineInt(SectionCommunication, "CheckRate", stored.checkRate);

    stored.showSearch = reg.GetInt(SectionUserInterface, "ShowSearch", stored.showSearch);
    stored.displayReminder = reg.GetInt(SectionUserInterface, "DisplayReminder", stored.displayReminder);

    auto u8 = [&](const char* name, std::uint8_t value) {
        return static_cast<std::uint8_t>(reg.GetInt(config, name, value));
    };
    auto i32 = [&](const char* name, std::int32_t value) { return reg.GetInt(config, name, value); };
    auto dbl = [&](const char* name, double value) { return reg.GetDouble(config, name, value); };
    s.OpMode = u8("OpMode", s.OpMode);
    s.CenterFrq = dbl("CenterFrq", s.CenterFrq);
    s.OffsetFrq = dbl("OffsetFrq", s.OffsetFrq);
    s.PhaseShift = dbl("PhaseShift", s.PhaseShift);
    s.LockRange = u8("LockRange", s.LockRange);
    s.InputGain = u8("InputGain", s.InputGain);
    s.InputAutoGain = i32("InputAutoGain", s.InputAutoGain);
    s.OutputGain = u8("OutputGain", s.OutputGain);
    s.OutputPol = i32("OutputPol", s.OutputPol);
    s.OutputLP = u8("OutputLP", s.OutputLP);
    s.AutoTipGuard = i32("AutoTipGuard", s.AutoTipGuard);
    s.TipGuardPol = i32("TipGuardPol", s.TipGuardPol);
    s.TipGuardManual = i32("TipGuardManual", s.TipGuardManual);
    s.SearchStartFrq = dbl("SearchStartFrq", s.SearchStartFrq);
    s.SearchEndFrq = dbl("SearchEndFrq", s.SearchEndFrq);
    s.SearchStepFrq = dbl("SearchStepFrq", s.SearchStepFrq);
    s.SearchStepTime = i32("SearchStepTime", s.SearchStepTime);

    {
        std::lock_guard lock(m_mutex);
        m_settings = s;
        m_calibration = cal;
        m_comPort = stored.comPort;
        m_checkRate = stored.checkRate;
        m_showSearch = stored.showSearch;
        m_displayReminder = stored.displayReminder;
        SanitizeSearchRangeLocked();
    }
    ApplySettings();
    return hasCalibration;
}

void CTarvik::SanitizeSearchRangeLocked()
{
    // A hand-edited store must not yield a sweep with a reversed range or
    // more samples than the sweep buffer holds. Sound values pass unchanged.
    InstrumentSettings& s = m_settings;
    if (!(s.SearchStartFrq < s.SearchEndFrq) || !std::isfinite(s.SearchStartFrq) ||
        !std::isfinite(s.SearchEndFrq)) {
        const InstrumentSettings defaults;
        s.SearchStartFrq = defaults.SearchStartFrq;
        s.SearchEndFrq = defaults.SearchEndFrq;
    }
    if (!(s.SearchStepFrq >= InstrumentLimits::MinSearchStepHz) ||
        SearchStepCountLocked() > InstrumentLimits::MaxSweepSamples)
        SetSearchStepFrqLocked(std::isfinite(s.SearchStepFrq) ? s.SearchStepFrq : 0.0);
    using InstrumentLimits::MaxStepTimeMs;
    using InstrumentLimits::MinStepTimeMs;
    const auto time = static_cast<std::uint32_t>(s.SearchStepTime);
    if (time < std::uint32_t{MinStepTimeMs} || time > std::uint32_t{MaxStepTimeMs})
        s.SearchStepTime = time < std::uint32_t{MinStepTimeMs} ? MinStepTimeMs : MaxStepTimeMs;
}

bool CTarvik::SaveSettings(const std::string& configName)
{
    const std::string config = SectionConfigPrefix + configName;
    if (!IsSectionAccepted(config))
        return false;

    const StoredValues stored = GetStoredValues();
    const InstrumentSettings& s = stored.settings;
    const CalibrationData& cal = stored.calibration;

    // Every write is attempted: a refused machine-scope write (ordinary
    // users may lack the right) must not keep the user's own values unsaved.
    CRegistry reg;
    bool ok = true;
    const char* c = SectionCalibration;
    ok &= reg.SetMachineDouble(c, "RefFrq", cal.RefFrq);
    ok &= reg.SetMachineDouble(c, "PhaseCalibration", cal.PhaseCalibration);
    ok &= reg.SetMachineDouble(c, "AmplitudeCalibration", cal.AmplitudeCalibration);
    ok &= reg.SetMachineString(SectionCommunication, "ComPort", stored.comPort);
    ok &= reg.SetMachineInt(SectionCommunication, "CheckRate", stored.checkRate);
    ok &= reg.SetInt(SectionUserInterface, "ShowSearch", stored.showSearch);
    ok &= reg.SetInt(SectionUserInterface, "DisplayReminder", stored.displayReminder);
    ok &= reg.SetInt(config, "OpMode", s.OpMode);
    ok &= reg.SetDouble(config, "CenterFrq", s.CenterFrq);
    ok &= reg.SetDouble(config, "OffsetFrq", s.OffsetFrq);
    ok &= reg.SetDouble(config, "PhaseShift", s.PhaseShift);
    ok &= reg.SetInt(config, "LockRange", s.LockRange);
    ok &= reg.SetInt(config, "InputGain", s.InputGain);
    ok &= reg.SetInt(config, "InputAutoGain", s.InputAutoGain);
    ok &= reg.SetInt(config, "OutputGain", s.OutputGain);
    ok &= reg.SetInt(config, "OutputPol", s.OutputPol);
    ok &= reg.SetInt(config, "OutputLP", s.OutputLP);
    ok &= reg.SetInt(config, "AutoTipGuard", s.AutoTipGuard);
    ok &= reg.SetInt(config, "TipGuardPol", s.TipGuardPol);
    ok &= reg.SetInt(config, "TipGuardManual", s.TipGuardManual);
    ok &= reg.SetDouble(config, "SearchStartFrq", s.SearchStartFrq);
    ok &= reg.SetDouble(config, "SearchEndFrq", s.SearchEndFrq);
    ok &= reg.SetDouble(config, "SearchStepFrq", s.SearchStepFrq);
    ok &= reg.SetInt(config, "SearchStepTime", s.SearchStepTime);
    return ok;
}
