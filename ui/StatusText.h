#pragma once

#include <QString>

#include <cstdint>

// What the main dialog's status area shows, taken from the model at once.
struct StatusSnapshot {
    bool portOpen = false;
    bool detected = false;
    std::int32_t locked = 0;
    std::int32_t amplitudeStatus = 0;  // -1 too low, 0 in range, +1 too high
    std::uint8_t opMode = 0;
    double currentFrq = 0.0;       // Hz: centre + offset + shift
    double frqShift = 0.0;         // Hz
    double lockInAmplitude = 0.0;  // V
    double lockInPhase = 0.0;      // rad
    std::int32_t inputAutoGain = 0;
    std::int32_t outputPol = 1;
    std::int32_t autoTipGuard = 0;
    double inputFullScale = 0.0;     // V
    double outputScale = 0.0;        // Hz/V at output gain 1
    double outputSensitivity = 0.0;  // Hz/V at the current output gain
    double outputGainFactor = 1.0;
    double phaseSensitivity = 0.0;  // rad/V
    QString linkError;              // the port back-end's last failure, if any
};

// The four lines of the status area ("\r\n" after each) and the message line.
struct StatusText {
    QString area;
    QString message;
};

// Buffers of the status texts hold 50 characters with the terminator.
inline constexpr int StatusBufferSize = 50;

// "%.2fHz" with apostrophes between digit groups: 12345.678 -> "12'345.68Hz".
QString FormatFrequency(double hz);

// A column `width` characters wide with `text` at the left and the scale
// `value` with an SI prefix (k, none, m), `digits` significant digits and
// `unit` right-aligned: ("12.5V", 22, 3, "V", 0.5) -> "12.5V            500mV".
// A text longer than the padding overwrites the start of the scale. At most
// capacity - 1 characters.
QString FormatWithScale(const QString& text, int capacity, int width, int digits, const QString& unit,
                        double value);

// The scales beside the three value columns, as the status area shows
// them: the input range (V) and the dF and Output scales in `unit` (Hz/V,
// or degrees per volt in the Lock-In mode; the Output scale negative when
// the polarity is).
struct StatusScales {
    double input = 0.0;
    double shift = 0.0;
    double output = 0.0;
    QString unit;
};
StatusScales ScalesOf(const StatusSnapshot& status);

// Status area and message line for the model's state.
StatusText BuildStatusText(const StatusSnapshot& status);
