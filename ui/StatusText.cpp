/*
 * Turns a snapshot of the instrument state into the message line and the four status lines.
 * BuildStatusText picks the message by priority and builds each value column with FormatWithScale,
 * which lays text and an SI-prefixed scale from ScalesOf into one fixed-width column. Numbers go
 * through FormatC, which formats in the "C" locale, so the columns keep a decimal point whatever
 * the user's locale.
 */
#include "StatusText.h"

#include "GroupDigits.h"

#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <locale.h>
#include <numbers>

namespace {

// printf in the "C" locale, so a decimal comma of the user's locale never
// enters the fixed columns.
QString FormatC(const char* format, ...)
{
    // The "C" locale is made once and switched in for this thread only, and the previous locale
    // comes back before returning. Output longer than 127 characters is cut off.
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    locale_t previous = uselocale(cLocale);
    char buffer[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    uselocale(previous);
    return QString::fromUtf8(buffer);
}

QString Truncated(const QString& text, int capacity)
{
    // Keeps capacity - 1 characters, leaving room for the terminator of a buffer that size: 49 for
    // StatusBufferSize.
    return capacity > 0 ? text.left(capacity - 1) : QString();
}

constexpr double RadToDeg = 180.0 / std::numbers::pi;
const QString Unset = QStringLiteral(" -");
const QString OutOfRange = QStringLiteral("out of range");

}  // namespace

QString FormatFrequency(double hz)
{
    return QString::fromStdString(GroupDigits(FormatFixed(hz, 2) + "Hz"));
}

QString FormatWithScale(const QString& text, int capacity, int width, int digits, const QString& unit,
                        double value)
{
    const int unitLength = static_cast<int>(unit.size());
    QString scale;
    // The prefix follows the magnitude: 1500 is written "1.5k", 0.5 is written "500m", and zero
    // also falls to milli. When a prefix letter is added, the number is padded one column less, so
    // the scale still ends at width.
    if (std::fabs(value) >= 1000.0)
        scale = FormatC("%*.*gk", width - unitLength - 1, digits, value / 1000.0) + unit;
    else if (std::fabs(value) >= 1.0)
        scale = FormatC("%*.*g", width - unitLength, digits, value) + unit;
    else
        scale = FormatC("%*.*gm", width - unitLength - 1, digits, value * 1000.0) + unit;
    scale = Truncated(scale, capacity);

    const QString head = Truncated(text, capacity);
    // The text overwrites the scale from the left, and where the text is longer the rest is
    // appended: "12.5V" over a 22-wide "500mV" keeps the scale at the right.
    for (qsizetype i = 0; i < head.size(); ++i) {
        if (i < scale.size())
            scale[i] = head[i];
        else
            scale.append(head[i]);
    }
    return scale;
}

StatusScales ScalesOf(const StatusSnapshot& s)
{
    StatusScales scales;
    scales.input = s.inputFullScale;
    // Modes other than 3 scale in Hz/V; mode 3, which BuildStatusText treats as Lock-In, scales in
    // degrees per volt.
    if (s.opMode != 3) {
        scales.shift = s.outputScale;
        scales.output = s.outputPol == 0 ? -s.outputSensitivity : s.outputSensitivity;
        scales.unit = QStringLiteral("Hz/V");
    } else {
        const double degPerVolt = s.phaseSensitivity * RadToDeg;
        // A zero gain factor gives an output scale of 0 instead of a division by zero.
        const double outputScale = s.outputGainFactor != 0.0 ? degPerVolt / s.outputGainFactor : 0.0;
        scales.shift = degPerVolt;
        scales.output = s.outputPol == 0 ? -outputScale : outputScale;
        scales.unit = QStringLiteral("\u00B0/V");
    }
    return scales;
}

StatusText BuildStatusText(const StatusSnapshot& s)
{
    const StatusScales scales = ScalesOf(s);
    StatusText result;
    const bool linkUp = s.portOpen;
    const bool locked = linkUp && s.detected && s.locked != 0;
    const bool lockIn = s.opMode == 3;

    if (!linkUp) {
        result.message = QStringLiteral("Communication down");
    } else if (!s.detected) {
        result.message = QStringLiteral("Tarvik plus Hardware not detected!");
    } else {
        if (s.amplitudeStatus == 0)
            result.message = QStringLiteral("System ready");
        else if (s.amplitudeStatus < 0)
            result.message = QStringLiteral("Input amplitude too low.");
        else
            result.message = QStringLiteral("Input amplitude too high.");
        // Being out of lock range outweighs any amplitude message, except in Lock-In mode.
        if (!locked && !lockIn)
            result.message = QStringLiteral("Inputfrequency out of lockrange!");
    }
    // Where the link is down, the back-end's own reason says why.
    if ((!linkUp || !s.detected) && !s.linkError.isEmpty())
        result.message += QStringLiteral(" (") + s.linkError + QStringLiteral(")");

    QString input, shift, output, word;
    if (!lockIn) {
        QString a = Unset, b = Unset, c = Unset;
        if (locked) {
            a = FormatFrequency(s.currentFrq);
            b = FormatFrequency(s.frqShift);
            // Beyond the sensitivity the output would leave +-10 V.
            if (std::fabs(s.frqShift / 10.0) < s.outputSensitivity)
                c = FormatFrequency(s.outputPol == 1 ? s.frqShift : -s.frqShift);
            else
                c = OutOfRange;
            word = QStringLiteral("Locked");
        } else {
            // While unlocked, the three values stay at " -" and only the scales are shown.
            word = QStringLiteral("UnLocked");
        }
        input = FormatWithScale(a, StatusBufferSize, 22, 3, QStringLiteral("V"), scales.input);
        shift = FormatWithScale(b, StatusBufferSize, 22, 4, scales.unit, scales.shift);
        output = FormatWithScale(c, StatusBufferSize, 22, 4, scales.unit, scales.output);
    } else {
        const double phaseDeg = s.lockInPhase * RadToDeg;
        const double outputScale = std::fabs(scales.output);
        const QString a = FormatC("%.3gV", s.lockInAmplitude);
        const QString b = FormatC("%.2f\u00B0", phaseDeg);
        // The output saturates at +-10 V of its own scale (degrees per volt).
        const QString c = std::fabs(phaseDeg) / 10.0 < std::fabs(outputScale)
                              ? FormatC("%.2f\u00B0", s.outputPol != 1 ? -phaseDeg : phaseDeg)
                              : OutOfRange;
        // In Lock-In mode an unlocked status has no word, so any flags below start with a blank.
        word = locked ? QStringLiteral("Locked") : QString();
        input = FormatWithScale(a, StatusBufferSize, 22, 3, QStringLiteral("V"), scales.input);
        shift = FormatWithScale(b, StatusBufferSize, 22, 3, scales.unit, scales.shift);
        output = FormatWithScale(c, StatusBufferSize, 22, 3, scales.unit, scales.output);
    }

    if (s.inputAutoGain)
        word += QStringLiteral(" Auto");
    if (s.outputPol == 0)
        word += QStringLiteral(" Neg");
    // Guard is reported only outside Lock-In mode.
    if (!lockIn && s.autoTipGuard)
        word += QStringLiteral(" Guard");

    // Each of the four lines ends with "\r\n", including the last.
    result.area = QStringLiteral("Input : ") + input + QStringLiteral("\r\n") + QStringLiteral("dF    : ") +
                  shift + QStringLiteral("\r\n") + QStringLiteral("Output: ") + output +
                  QStringLiteral("\r\n") + QStringLiteral("Status: ") + word + QStringLiteral("\r\n");
    return result;
}
