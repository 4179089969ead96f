#pragma once

#include <memory>
#include <string>
#include <vector>

class CSettingsStore;
class IUserPrompts;

// The install run's copy of the instrument calibration: from the
// calibration file that the installation names (machine value "Configfile"
// in section "Application") into the machine scope's "Calibration" section.
//
// Strict: every value must be a plain decimal number (no digit grouping,
// no decimal comma, no trailing text, no hexadecimal, at most
// kMaxValueLength characters), the three values within their physical
// ranges (InstrumentLimits), the hardware type 1 or 2. A value that is not,
// or a named calibration file that is missing, empty, unreadable, without
// a [Calibration] section or with a key given twice, installs nothing. Keys the file lacks take their nominal values;
// no file named at all installs the nominal calibration after a warning.
// The four values are written in one batch: all or none.
class CCalibrationInstaller {
public:
    struct Refusal {
        std::string name;    // "RefFrq"
        std::string text;    // the value as the file has it
        std::string reason;  // "not a number", "must be greater than 0", ...
    };
    struct Report {
        bool calibrationFileNamed = true;
        std::string calibrationFile;
        // Why the named file could not be read ("does not exist", ...).
        std::string fileProblem;
        // What a strict reader does not pass over in the named file: no
        // [Calibration] section, a key given twice (with its line).
        std::vector<std::string> fileNotes;
        // Values of the file that were refused; nothing was installed.
        std::vector<Refusal> rejected;
        // Value names the machine store did not accept, and why.
        std::vector<std::string> notStored;
        std::string storeProblem;

        bool Succeeded() const
        {
            return fileProblem.empty() && fileNotes.empty() && notStored.empty() && rejected.empty();
        }
        // One line per problem naming file, key and value; empty when the
        // copy succeeded.
        std::string Describe() const;
    };

    // Longest value text taken; a refused value is shown up to kShownLength.
    static constexpr std::size_t kMaxValueLength = 64;
    static constexpr std::size_t kShownLength = 40;

    static constexpr const char* NoCalibrationFileText =
        "ATTENTION:\nNo specific calibration file was found on the installation disk.\n"
        "Your Tarvik plus Detector will work but will not be fine calibrated.\n"
        "Please contact your distributor for help.";

    // `store`: the settings store of the run, whose machine scope names the
    // calibration file and receives the calibration.
    CCalibrationInstaller(IUserPrompts& prompts, std::shared_ptr<CSettingsStore> store)
        : m_prompts(prompts), m_store(std::move(store))
    {}

    // Warns when no calibration file is named, then copies the four values
    // (nominal ones for whatever the file lacks), or refuses as above.
    Report Run();

private:
    IUserPrompts& m_prompts;
    std::shared_ptr<CSettingsStore> m_store;
};
