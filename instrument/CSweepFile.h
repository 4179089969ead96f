#pragma once

#include <string>

// Writes a recorded sweep as text: one line per sample with the frequency,
// the amplitude and the phase in degrees, ";"-separated, each number as
// "%.9g", CR LF line ends, no header. The frequency column starts at the
// start frequency and grows by (last - start) / (count - 1) per line.
//
// The text goes to a temporary file beside the target, which replaces the
// target only once everything was written, so a failed save leaves an
// earlier file intact.
class CSweepFile {
public:
    // `samples` holds `count` triples (amplitude, phase in radians, phase
    // deviation). Returns false, creating no file, when count is 0 or the
    // file could not be written completely.
    static bool Save(const std::string& fileName, const double* samples, unsigned count, double startFrq,
                     double lastFrq);

    // The text of one line, including its CR LF.
    static std::string FormatLine(double frequency, double amplitude, double phaseRad);
};
