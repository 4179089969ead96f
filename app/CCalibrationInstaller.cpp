#include "CCalibrationInstaller.h"

#include "CConfig.h"
#include "CRegistry.h"
#include "GroupDigits.h"
#include "IUserPrompts.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr const char* Section = "Calibration";

struct DoubleValue {
    const char* name;
    const char* defaultText;
    double nominal;
};

constexpr DoubleValue DoubleValues[] = {
    {"RefFrq", "24000000.0", 24000000.0},
    {"PhaseCalibration", "4.50", 4.5},
    {"AmplitudeCalibration", "7.07", 7.07},
};
constexpr const char* HardwareTypeName = "HardwareType";
constexpr const char* HardwareTypeDefault = "1";
constexpr std::int32_t HardwareTypeNominal = 1;

// False unless the text begins with a positive finite number (a text with
// no leading number reads as 0). A zero reference frequency would divide
// every frequency conversion by zero.
bool ParsePositive(const std::string& text, double& value)
{
    const double parsed = ParseLeadingNumber(text);
    if (!std::isfinite(parsed) || parsed <= 0.0)
        return false;
    value = parsed;
    return true;
}

bool ParsePositiveInt(const std::string& text, std::int32_t& value)
{
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || errno == ERANGE || parsed <= 0 || parsed > INT32_MAX)
        return false;
    value = static_cast<std::int32_t>(parsed);
    return true;
}

}  // namespace

std::string CCalibrationInstaller::Report::Describe() const
{
    std::string text;
    for (const std::string& entry : rejected)
        text += "Not a positive number, the nominal value was installed instead: " + entry + "\n";
    for (const std::string& name : notStored)
        text += "Not stored in the machine-wide settings: Calibration\\" + name + "\n";
    return text;
}

CCalibrationInstaller::Report CCalibrationInstaller::Run()
{
    Report report;
    CRegistry registry;
    report.calibrationFile = registry.GetMachineString("Application", "Configfile", "");
    if (report.calibrationFile.empty()) {
        report.calibrationFileNamed = false;
        m_prompts.ShowMessage(nullptr, QString::fromUtf8(NoCalibrationFileText));
    }

    CConfig file(report.calibrationFile);
    file.SetSection(Section);

    for (const DoubleValue& entry : DoubleValues) {
        const std::string text = file.GetValue(entry.name, entry.defaultText);
        double value = entry.nominal;
        if (!ParsePositive(text, value))
            report.rejected.push_back(std::string(entry.name) + "=" + text);
        if (!registry.SetMachineDouble(Section, entry.name, value))
            report.notStored.push_back(entry.name);
    }

    const std::string typeText = file.GetValue(HardwareTypeName, HardwareTypeDefault);
    std::int32_t type = HardwareTypeNominal;
    if (!ParsePositiveInt(typeText, type))
        report.rejected.push_back(std::string(HardwareTypeName) + "=" + typeText);
    if (!registry.SetMachineInt(Section, HardwareTypeName, type))
        report.notStored.push_back(HardwareTypeName);

    return report;
}
