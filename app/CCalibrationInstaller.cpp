/*
 * Installs the calibration coefficients and the hardware type from the configuration file named in
 * the machine-wide settings into the machine-wide store, and reports what happened. Run either
 * installs every value or none. It checks each coefficient's text for length, number form and
 * range, and checks that the hardware type is 1 or 2. Any refusal stops before the write. The
 * values are written in one batch, and Report::Describe turns the outcome into text lines.
 */
#include "CCalibrationInstaller.h"

#include "CConfig.h"
#include "CRegistry.h"
#include "IUserPrompts.h"
#include "InputRules.h"
#include "NumberText.h"

#include <cstdint>
#include <optional>

namespace {

constexpr const char* Section = "Calibration";

struct DoubleValue {
    const char* name;
    const char* defaultText;
};

// Each entry is read under its name and falls back to its default text when absent.
constexpr DoubleValue DoubleValues[] = {
    {"RefFrq", "24000000.0"},
    {"PhaseCalibration", "4.50"},
    {"AmplitudeCalibration", "7.07"},
};
constexpr const char* HardwareTypeName = "HardwareType";
constexpr const char* HardwareTypeDefault = "1";

// The reason a coefficient's text is refused, or empty.
// The value as a report shows it: one line, at most kShownLength characters.
std::string Shown(const std::string& text)
{
    constexpr std::size_t kShown = CCalibrationInstaller::kShownLength;
    // If the limit were 5, "1.2\n345678" would show as "1.2?3...": cut to five characters, the
    // control character replaced, and dots added because text was cut.
    std::string shown = text.substr(0, kShown);
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20)
            c = '?';
    return text.size() > kShown ? shown + "..." : shown;
}

std::string RefuseLength(const std::string& text)
{
    if (text.size() <= CCalibrationInstaller::kMaxValueLength)
        return {};
    return "longer than " + std::to_string(CCalibrationInstaller::kMaxValueLength) + " characters (" +
           std::to_string(text.size()) + ")";
}

std::string RefuseCoefficient(const char* name, const std::string& text, double& value)
{
    // Checks run in order: length first, so an overlong text is never parsed, then number form,
    // then the calibration range rule.
    if (std::string tooLong = RefuseLength(text); !tooLong.empty())
        return tooLong;
    const std::optional<double> parsed = NumberText::ParseDouble(text);
    if (!parsed)
        return "not a number";
    // The parsed value is stored even when the range rule then refuses it; Run writes nothing in
    // that case.
    value = *parsed;
    return InputRules::RefuseCalibration(name, value);
}

std::string RefuseHardwareType(const std::string& text, std::int32_t& value)
{
    if (std::string tooLong = RefuseLength(text); !tooLong.empty())
        return tooLong;
    const std::optional<std::int32_t> parsed = NumberText::ParseInt32(text);
    if (!parsed)
        return "not a whole number";
    // Only 1 and 2 are accepted; on any refusal `value` keeps what the caller set.
    if (*parsed != 1 && *parsed != 2)
        return "must be 1 or 2";
    value = *parsed;
    return {};
}

}  // namespace

std::string CCalibrationInstaller::Report::Describe() const
{
    std::string text;
    // An empty file name is shown as "the calibration file".
    const std::string file = calibrationFile.empty() ? std::string("the calibration file") : calibrationFile;
    if (!fileProblem.empty())
        text += "Calibration file " + file + " " + fileProblem + "; nothing was installed.\n";
    for (const std::string& note : fileNotes)
        text += "Calibration file " + file + " " + note + "; nothing was installed.\n";
    for (const Refusal& refusal : rejected)
        text += file + ": [" + Section + "] " + refusal.name + "=\"" + refusal.text +
                "\" refused: " + refusal.reason + "; nothing was installed.\n";
    for (const std::string& name : notStored)
        text += "Not stored in the machine-wide settings: Calibration\\" + name + "\n";
    if (!storeProblem.empty())
        text += storeProblem + "\n";
    return text;
}

CCalibrationInstaller::Report CCalibrationInstaller::Run()
{
    Report report;
    CRegistry registry(m_store);
    report.calibrationFile = registry.GetMachineString("Application", "Configfile", "");
    // An empty setting means no file is named: the user is told, and the defaults below give the
    // nominal calibration.
    if (report.calibrationFile.empty()) {
        report.calibrationFileNamed = false;
        m_prompts.ShowMessage(nullptr, QString::fromUtf8(NoCalibrationFileText));
    }

    // No file named: the nominal calibration. A named file must be read.
    CConfig file(report.calibrationFile);
    file.SetSection(Section);
    // A named file that fails to load, or loads with notes, installs nothing.
    if (report.calibrationFileNamed && !file.GetLoadProblem().empty()) {
        report.fileProblem = file.GetLoadProblem();
        return report;
    }
    if (report.calibrationFileNamed && !file.GetLoadNotes().empty()) {
        report.fileNotes = file.GetLoadNotes();
        return report;
    }

    // Every value is checked before any is written, so the report lists all refusals at once.
    double values[std::size(DoubleValues)] = {};
    for (std::size_t i = 0; i < std::size(DoubleValues); ++i) {
        const std::string text = file.GetValue(DoubleValues[i].name, DoubleValues[i].defaultText);
        if (std::string reason = RefuseCoefficient(DoubleValues[i].name, text, values[i]); !reason.empty())
            report.rejected.push_back(Refusal{DoubleValues[i].name, Shown(text), reason});
    }
    const std::string typeText = file.GetValue(HardwareTypeName, HardwareTypeDefault);
    std::int32_t type = 1;
    if (std::string reason = RefuseHardwareType(typeText, type); !reason.empty())
        report.rejected.push_back(Refusal{HardwareTypeName, Shown(typeText), reason});
    if (!report.rejected.empty())
        return report;

    // All values go into one batch, and the outcome is only known at CommitBatch.
    registry.BeginBatch();
    for (std::size_t i = 0; i < std::size(DoubleValues); ++i)
        registry.SetMachineDouble(Section, DoubleValues[i].name, values[i]);
    registry.SetMachineInt(Section, HardwareTypeName, type);
    const CRegistry::BatchResult result = registry.CommitBatch();
    // When the machine-wide write fails, every name is listed as not stored, along with the
    // store's problem.
    if (!result.machineWritten) {
        for (const DoubleValue& entry : DoubleValues)
            report.notStored.push_back(entry.name);
        report.notStored.push_back(HardwareTypeName);
        report.storeProblem = result.machineProblem;
    }
    return report;
}
