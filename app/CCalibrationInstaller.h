#pragma once

#include <string>
#include <vector>

class IUserPrompts;

// The install run's copy of the instrument calibration: from the
// calibration file that the installation names (machine value "Configfile"
// in section "Application") into the machine scope's "Calibration" section.
class CCalibrationInstaller {
public:
    struct Report {
        bool calibrationFileNamed = true;
        std::string calibrationFile;
        // Value names the machine store did not accept.
        std::vector<std::string> notStored;
        // "Name=text" of values that are not positive finite numbers; their
        // nominal defaults were installed instead.
        std::vector<std::string> rejected;

        bool Succeeded() const { return notStored.empty() && rejected.empty(); }
        // One line per problem, empty when the copy succeeded.
        std::string Describe() const;
    };

    static constexpr const char* NoCalibrationFileText =
        "ATTENTION:\nNo specific calibration file was found on the installation disk.\n"
        "Your Tarvik plus Detector will work but will not be fine calibrated.\n"
        "Please contact your distributor for help.";

    explicit CCalibrationInstaller(IUserPrompts& prompts) : m_prompts(prompts) {}

    // Warns when no calibration file is named, then copies the four values
    // (defaults for whatever the file lacks or holds unusable).
    Report Run();

private:
    IUserPrompts& m_prompts;
};
