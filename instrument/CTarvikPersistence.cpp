/*
 * Loads and saves the model's named configurations, its calibration, its communication values and
 * its user-interface flags through a CRegistry built over a shared settings store. A load checks
 * the name and that no search or sweep runs. It reads every value into a copy of the current ones,
 * which serve as defaults, and keeps the current value where the input rules refuse the stored
 * one. It then commits the copy under the mutex, sanitizes the search range, and pushes settings
 * and change notices out. A save passes the same two checks, writes machine-scope values only
 * where they differ, batches all writes and reports each scope's outcome. Both record their
 * message as the last store message.
 */
#include "CTarvik.h"

#include "CNamedConfigurations.h"
#include "CRegistry.h"
#include "CSettingsStore.h"
#include "CStoreText.h"
#include "InputRules.h"
#include "InstrumentLimits.h"

#include <cerrno>
#include <cmath>
#include <type_traits>
#include <utility>

// Persistence of the model in the registry store: calibration and
// communication in the machine scope, the user-interface flags and the named
// configurations in the user scope.

namespace {

constexpr const char* SectionCalibration = "Calibration";
constexpr const char* SectionCommunication = "Communication";
constexpr const char* SectionUserInterface = "User Interface";
// Each named configuration has its own section: this prefix followed by the configuration name.
constexpr const char* SectionConfigPrefix = CNamedConfigurations::SectionPrefix;
constexpr const char* CalibrationNoticeName = "CalibrationNotice";

// Puts the separator only between parts: {"a","b","c"} with ", " gives "a, b, c", and an empty
// list gives "". An empty leading part leaves text empty, so the part after it gets no separator.
std::string Join(const std::vector<std::string>& parts, const char* separator)
{
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : separator) + part;
    return text;
}

// Why `configName` cannot name a stored configuration (its store section is
// `section`); empty when it can.
std::string RefuseConfigSection(const std::string& configName, const std::string& section)
{
    // The name rules are checked first, and the section is checked only for a name they accept, so
    // the name's own refusal text wins.
    std::string refusal = InputRules::RefuseConfigName(configName);
    if (refusal.empty() && !CStoreText::IsValidSection(section))
        refusal = "the name cannot be stored";
    return refusal;
}

// Reads one configuration, noting the values that were not there or not
// numbers; each keeps the value it had.
class ConfigReader {
public:
    // Holds the registry by reference, so it must not outlive the CRegistry it was given; section
    // is the full prefixed configuration section.
    ConfigReader(CRegistry& registry, std::string section)
        : m_registry(registry), m_section(std::move(section))
    {}

    // The current value is the default. It is replaced only when the registry reports no error for
    // this read; otherwise the name goes to the missing list.
    void Int(const char* name, std::int32_t& value)
    {
        const std::int32_t read = m_registry.GetInt(m_section, name, value);
        if (Note(name))
            value = read;
    }
    // Reads through Int into a 32-bit copy, so a stored 300 or -1 leaves the byte unchanged and is
    // listed as missing, although Int already counted it as found. A failed read leaves wide at
    // the old byte, so that name is listed once, not twice.
    void Byte(const char* name, std::uint8_t& value)
    {
        std::int32_t wide = value;
        Int(name, wide);
        if (wide >= 0 && wide <= 255)
            value = static_cast<std::uint8_t>(wide);
        else
            m_missing.push_back(name);
    }
    void Double(const char* name, double& value)
    {
        const double read = m_registry.GetDouble(m_section, name, value);
        if (Note(name))
            value = read;
    }

    const std::vector<std::string>& Missing() const { return m_missing; }
    // Counts the reads the registry answered without error; LoadConfiguration takes zero to mean
    // the configuration was never saved or cannot be read.
    int Found() const { return m_found; }

private:
    // Judges by the registry's last error, so it must run right after the Get it judges, with no
    // other registry call in between.
    bool Note(const char* name)
    {
        if (m_registry.GetLastError() == 0) {
            ++m_found;
            return true;
        }
        m_missing.push_back(name);
        return false;
    }

    CRegistry& m_registry;
    std::string m_section;
    std::vector<std::string> m_missing;
    int m_found = 0;
};

}  // namespace

void CTarvik::SetSettingsStore(std::shared_ptr<CSettingsStore> store)
{
    std::lock_guard lock(m_mutex);
    m_store = std::move(store);
}

// Only copying the store pointer happens under the mutex; the reads and writes done through the
// returned registry run outside it.
CRegistry CTarvik::MakeRegistry() const
{
    std::lock_guard lock(m_mutex);
    return CRegistry(m_store);
}

void CTarvik::SetLastStoreMessage(const std::string& message)
{
    std::lock_guard lock(m_mutex);
    m_lastStoreMessage = message;
}

std::string CTarvik::GetLastStoreMessage() const
{
    std::lock_guard lock(m_mutex);
    return m_lastStoreMessage;
}

std::int32_t CTarvik::GetCalibrationNotice() const
{
    std::lock_guard lock(m_mutex);
    return m_calibrationNotice;
}

// The model value changes under the lock; the store write follows after the lock is released, so
// no store access holds the mutex.
void CTarvik::SetCalibrationNotice(std::int32_t on)
{
    {
        std::lock_guard lock(m_mutex);
        m_calibrationNotice = on;
    }
    MakeRegistry().SetInt(SectionUserInterface, CalibrationNoticeName, on);
}

// One consistent copy of every value a load or save touches, taken under a single lock.
CTarvik::StoredValues CTarvik::GetStoredValues() const
{
    std::lock_guard lock(m_mutex);
    return StoredValues{m_settings, m_calibration, m_comPort, m_checkRate, m_showSearch, m_displayReminder};
}

// True only when the machine store holds a non-empty RefFrq text, whether or not the named
// configuration was found.
bool CTarvik::LoadSettings(const std::string& configName)
{
    return LoadConfiguration(configName).calibrationFound;
}

CTarvik::LoadReport CTarvik::LoadConfiguration(const std::string& configName)
{
    LoadReport report;
    const std::string config = SectionConfigPrefix + configName;
    const std::string refusal = RefuseConfigSection(configName, config);
    // A non-empty refusal stops the load before any store access; its text is also kept as the
    // last store message.
    if (!Admit(Gate::Always, refusal)) {
        report.config = LoadReport::Config::Refused;
        report.message = "Configuration not loaded: " + refusal + ".";
        SetLastStoreMessage(report.message);
        return report;
    }
    // A load would change the range and the operating point under a
    // running search or sweep (LastRefusal says Busy).
    if (!Admit(Gate::WhileIdle)) {
        report.config = LoadReport::Config::Busy;
        report.message = "Configuration \"" + configName + "\" not loaded: busy (a search or sweep runs).";
        SetLastStoreMessage(report.message);
        return report;
    }

    // Read into a copy, with the current values as defaults; no store access
    // happens under the mutex.
    StoredValues stored = GetStoredValues();
    InstrumentSettings& s = stored.settings;
    CalibrationData& cal = stored.calibration;
    // Collects scope problems and refused values; joined with "; " they become storeProblem.
    std::vector<std::string> problems;

    CRegistry reg = MakeRegistry();
    const std::shared_ptr<CSettingsStore> store = reg.Store();
    // A problem in either scope is reported but does not stop the load.
    for (CSettingsStore::Scope scope : {CSettingsStore::Scope::Machine, CSettingsStore::Scope::User}) {
        if (std::string problem = store->Problem(scope); !problem.empty())
            problems.push_back(problem);
    }

    // A stored value the input rules refuse keeps the current one.
    const auto refusable = [&](const std::string& where, auto value, const std::string& refused,
                               auto& target) {
        // An empty refusal means the value passes. Otherwise the target keeps its current value
        // and, for example, "Calibration\HardwareType: must be 1 or 2" is added to problems.
        if (refused.empty())
            target = value;
        else
            problems.push_back(where + ": " + refused);
    };
    const char* c = SectionCalibration;
    // Read with GetInt, not a machine-scope getter; only 1 or 2 is taken.
    const std::int32_t type = reg.GetInt(c, "HardwareType", cal.HardwareType);
    refusable("Calibration\\HardwareType", type, type == 1 || type == 2 ? "" : "must be 1 or 2",
              cal.HardwareType);
    // Calibration counts as found when RefFrq is present as text in the machine scope, even if its
    // number is then refused by the rules.
    report.calibrationFound = !reg.GetMachineString(c, "RefFrq", std::string()).empty();
    // Each pair names a key and points at its field, so all three calibration doubles go through
    // the same read-with-default and rule check.
    for (auto [name, field] :
         {std::pair{"RefFrq", &cal.RefFrq}, std::pair{"PhaseCalibration", &cal.PhaseCalibration},
          std::pair{"AmplitudeCalibration", &cal.AmplitudeCalibration}}) {
        const double value = reg.GetMachineDouble(c, name, *field);
        refusable(std::string("Calibration\\") + name, value, InputRules::RefuseCalibration(name, value),
                  *field);
    }

    // The port is taken as read, with no rule check.
    stored.comPort = reg.GetMachineString(SectionCommunication, "ComPort", stored.comPort);
    const std::int32_t rate = reg.GetMachineInt(SectionCommunication, "CheckRate", stored.checkRate);
    refusable("Communication\\CheckRate", rate, InputRules::RefuseCheckRate(rate), stored.checkRate);

    stored.showSearch = reg.GetInt(SectionUserInterface, "ShowSearch", stored.showSearch);
    stored.displayReminder = reg.GetInt(SectionUserInterface, "DisplayReminder", stored.displayReminder);
    // Read into a local with the current notice as default; it reaches the model only in the
    // locked commit below.
    const std::int32_t notice =
        reg.GetInt(SectionUserInterface, CalibrationNoticeName, GetCalibrationNotice());

    // Every configuration key goes through the reader, which keeps the current value for any key
    // that is missing or not a number.
    ConfigReader read(reg, config);
    read.Byte("OpMode", s.OpMode);
    read.Double("CenterFrq", s.CenterFrq);
    read.Double("OffsetFrq", s.OffsetFrq);
    read.Double("PhaseShift", s.PhaseShift);
    read.Byte("LockRange", s.LockRange);
    read.Byte("InputGain", s.InputGain);
    read.Int("InputAutoGain", s.InputAutoGain);
    read.Byte("OutputGain", s.OutputGain);
    read.Int("OutputPol", s.OutputPol);
    read.Byte("OutputLP", s.OutputLP);
    read.Int("AutoTipGuard", s.AutoTipGuard);
    read.Int("TipGuardPol", s.TipGuardPol);
    read.Int("TipGuardManual", s.TipGuardManual);
    read.Double("SearchStartFrq", s.SearchStartFrq);
    read.Double("SearchEndFrq", s.SearchEndFrq);
    read.Double("SearchStepFrq", s.SearchStepFrq);
    read.Int("SearchStepTime", s.SearchStepTime);

    const std::string quoted = "Configuration \"" + configName + "\"";
    // With no key found, a User-scope problem means Unreadable, otherwise NeverSaved; either way
    // the copy still holds the current configuration values.
    if (read.Found() == 0) {
        const bool unreadable = !store->Problem(CSettingsStore::Scope::User).empty();
        report.config = unreadable ? LoadReport::Config::Unreadable : LoadReport::Config::NeverSaved;
        report.configProblem =
            quoted + (unreadable ? " cannot be read" : " was never saved") + "; the current settings stay.";
    } else if (!read.Missing().empty()) {
        report.config = LoadReport::Config::Incomplete;
        report.missingKeys = read.Missing();
        report.configProblem = quoted + " lacks readable values for " + Join(read.Missing(), ", ") +
                               "; they keep their current values.";
    }
    if (!problems.empty())
        report.storeProblem = Join(problems, "; ") + ".";
    // The two parts are separated by a space only when both exist: "X." and "Y" give "X. Y".
    const bool both = !report.storeProblem.empty() && !report.configProblem.empty();
    report.message = report.storeProblem + (both ? " " : "") + report.configProblem;

    {
        // Everything is committed in one lock so no reader sees a half-loaded mix, and the range
        // is sanitized before the lock is released.
        std::lock_guard lock(m_mutex);
        m_settings = s;
        m_calibration = cal;
        m_comPort = stored.comPort;
        m_checkRate = stored.checkRate;
        m_showSearch = stored.showSearch;
        m_displayReminder = stored.displayReminder;
        m_calibrationNotice = notice;
        m_lastStoreMessage = report.message;
        SanitizeSearchRangeLocked();
    }
    ApplySettings();
    // ApplySettings leaves the search parameters out; their views learn of
    // the loaded ones (and the step the sample limit left) here.
    for (const std::int32_t code :
         {ChangeSearchStartFrq, ChangeSearchEndFrq, ChangeSearchStepFrq, ChangeSearchStepTime})
        SendChange(code);
    return report;
}

// Called with m_mutex held, as in LoadConfiguration.
void CTarvik::SanitizeSearchRangeLocked()
{
    // A hand-edited store must not yield a sweep with a reversed range or
    // more samples than the sweep buffer holds. Sound values pass unchanged.
    InstrumentSettings& s = m_settings;
    // The negated comparison also catches NaN, and both ends go back to the defaults together:
    // start 50 kHz with end 40 kHz resets both.
    if (!(s.SearchStartFrq < s.SearchEndFrq) || !std::isfinite(s.SearchStartFrq) ||
        !std::isfinite(s.SearchEndFrq)) {
        const InstrumentSettings defaults;
        s.SearchStartFrq = defaults.SearchStartFrq;
        s.SearchEndFrq = defaults.SearchEndFrq;
    }
    // The stored step is the asked one; the sample limit runs once on the
    // whole range, as for every other way the range is set.
    m_askedStepFrq = std::isfinite(s.SearchStepFrq) && s.SearchStepFrq > 0.0
                         ? s.SearchStepFrq
                         : InstrumentSettings{}.SearchStepFrq;
    // m_askedStepFrq keeps the asked step, while SearchStepFrq gets the step FitStep gives for the
    // whole range, which can differ from it.
    s.SearchStepFrq = FitStep(s.SearchStartFrq, s.SearchEndFrq, m_askedStepFrq);
    using InstrumentLimits::MaxStepTimeMs;
    using InstrumentLimits::MinStepTimeMs;
    // Values between the limits pass unchanged; any other value is clamped to the nearer limit, as
    // judged on this unsigned copy.
    const auto time = static_cast<std::uint32_t>(s.SearchStepTime);
    if (time < std::uint32_t{MinStepTimeMs} || time > std::uint32_t{MaxStepTimeMs})
        s.SearchStepTime = time < std::uint32_t{MinStepTimeMs} ? MinStepTimeMs : MaxStepTimeMs;
}

// True only when the user-scope configuration was written; a machine-scope failure does not change
// the result.
bool CTarvik::SaveSettings(const std::string& configName)
{
    return SaveConfiguration(configName).saved;
}

CTarvik::SaveReport CTarvik::SaveConfiguration(const std::string& configName)
{
    SaveReport report;
    const std::string config = SectionConfigPrefix + configName;
    const std::string refusal = RefuseConfigSection(configName, config);
    if (!Admit(Gate::Always, refusal)) {
        report.message = "Configuration not saved: " + refusal + ".";
        SetLastStoreMessage(report.message);
        return report;
    }
    // A running search or sweep holds temporary settings of its own (phase,
    // gain); they are no configuration (LastRefusal says Busy).
    if (!Admit(Gate::WhileIdle)) {
        report.message = "Configuration \"" + configName + "\" not saved: busy (a search or sweep runs).";
        SetLastStoreMessage(report.message);
        return report;
    }

    const StoredValues stored = GetStoredValues();
    const InstrumentSettings& s = stored.settings;
    const CalibrationData& cal = stored.calibration;
    CRegistry reg = MakeRegistry();

    // Machine scope: only what differs from what a load of the machine store
    // gives (its value, or the nominal one where it has none). Read first,
    // outside the batch; an unreadable machine store is left alone.
    const char* c = SectionCalibration;
    const CalibrationData nominal;
    // An unreadable machine store makes every differs call false, so nothing is written to the
    // machine scope.
    const bool machineReadable = reg.Store()->Problem(CSettingsStore::Scope::Machine).empty();
    // The type of value picks the getter at compile time: double, int32, or string for anything
    // else. A key that is absent compares against the fallback, so a value equal to it is not
    // written.
    const auto differs = [&](const char* section, const char* name, auto value, auto fallback) {
        using T = decltype(value);
        if constexpr (std::is_same_v<T, double>)
            return machineReadable && reg.GetMachineDouble(section, name, fallback) != value;
        else if constexpr (std::is_same_v<T, std::int32_t>)
            return machineReadable && reg.GetMachineInt(section, name, fallback) != value;
        else
            return machineReadable && reg.GetMachineString(section, name, fallback) != value;
    };
    const bool writeRef = differs(c, "RefFrq", cal.RefFrq, nominal.RefFrq);
    const bool writePhase = differs(c, "PhaseCalibration", cal.PhaseCalibration, nominal.PhaseCalibration);
    const bool writeAmplitude =
        differs(c, "AmplitudeCalibration", cal.AmplitudeCalibration, nominal.AmplitudeCalibration);
    const bool writePort =
        differs(SectionCommunication, "ComPort", stored.comPort, std::string(DefaultComPort));
    const bool writeRate = differs(SectionCommunication, "CheckRate", stored.checkRate, DefaultCheckRate);

    // Machine and user writes go into one batch; CommitBatch reports each scope's outcome
    // separately.
    reg.BeginBatch();
    if (writeRef)
        reg.SetMachineDouble(c, "RefFrq", cal.RefFrq);
    if (writePhase)
        reg.SetMachineDouble(c, "PhaseCalibration", cal.PhaseCalibration);
    if (writeAmplitude)
        reg.SetMachineDouble(c, "AmplitudeCalibration", cal.AmplitudeCalibration);
    if (writePort)
        reg.SetMachineString(SectionCommunication, "ComPort", stored.comPort);
    if (writeRate)
        reg.SetMachineInt(SectionCommunication, "CheckRate", stored.checkRate);

    // User-scope values are written whether or not they changed.
    reg.SetInt(SectionUserInterface, "ShowSearch", stored.showSearch);
    reg.SetInt(SectionUserInterface, "DisplayReminder", stored.displayReminder);
    reg.SetInt(config, "OpMode", s.OpMode);
    reg.SetDouble(config, "CenterFrq", s.CenterFrq);
    reg.SetDouble(config, "OffsetFrq", s.OffsetFrq);
    reg.SetDouble(config, "PhaseShift", s.PhaseShift);
    reg.SetInt(config, "LockRange", s.LockRange);
    reg.SetInt(config, "InputGain", s.InputGain);
    reg.SetInt(config, "InputAutoGain", s.InputAutoGain);
    reg.SetInt(config, "OutputGain", s.OutputGain);
    reg.SetInt(config, "OutputPol", s.OutputPol);
    reg.SetInt(config, "OutputLP", s.OutputLP);
    reg.SetInt(config, "AutoTipGuard", s.AutoTipGuard);
    reg.SetInt(config, "TipGuardPol", s.TipGuardPol);
    reg.SetInt(config, "TipGuardManual", s.TipGuardManual);
    reg.SetDouble(config, "SearchStartFrq", s.SearchStartFrq);
    reg.SetDouble(config, "SearchEndFrq", s.SearchEndFrq);
    reg.SetDouble(config, "SearchStepFrq", s.SearchStepFrq);
    reg.SetInt(config, "SearchStepTime", s.SearchStepTime);
    const CRegistry::BatchResult result = reg.CommitBatch();

    report.saved = result.userWritten;
    // False whenever the machine store was unreadable, whatever the batch reports.
    report.machineSaved = result.machineWritten && machineReadable;
    std::vector<std::string> problems;
    if (!result.userWritten)
        problems.push_back("Configuration \"" + configName + "\" not saved: " + result.userProblem);
    // How machine-wide values are kept when this user cannot write them.
    const std::string how =
        " (calibration, port and check rate are changed as root, or installed with tarvik-plus -Install)";
    // An unreadable machine store is reported with its own problem text in place of the batch's
    // machine problem.
    if (!machineReadable)
        problems.push_back(
            "Machine-wide settings not saved: " + reg.Store()->Problem(CSettingsStore::Scope::Machine) + how);
    else if (!result.machineWritten)
        problems.push_back("Machine-wide settings not saved: " + result.machineProblem + how);
    // Empty when both scopes succeeded, which clears the last store message.
    report.message = Join(problems, "; ");
    SetLastStoreMessage(report.message);
    return report;
}
