/*
 * Numeric helpers for chart axes: round steps and ranges, tick values, steps widened until labels
 * fit, and label text for values and times. NiceStep picks 1, 2, 2.5 or 5 times a power of ten,
 * and NiceRange and FitLabelStep build on it. DecimalsFor gives the decimals a step needs for
 * FormatFixed. SelectLabels drops labels that would overlap one already placed.
 */
#include "AxisMath.h"

#include "GroupDigits.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <locale.h>

namespace AxisMath {

double RoundNice(double value, bool down)
{
    if (!std::isfinite(value))
        return 0.0;
    bool negative = false;
    if (value < 0) {
        value = -value;
        down = !down;
        negative = true;
    }
    if (value == 0.0)
        return 0.0;

    double table[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Bring the table to the value's decade; the bound keeps subnormal and
    // huge values from looping for long.
    for (int guard = 0; guard < 2200; ++guard) {
        if (table[0] <= value) {
            if (table[9] >= value)
                break;
            for (double& t : table)
                t *= 10;
        } else {
            for (double& t : table)
                t /= 10;
        }
    }
    double result = 0.0;
    for (int i = 0; i < 9; ++i) {
        if (table[i] <= value && table[i + 1] >= value) {
            result = down ? table[i] : table[i + 1];
            break;
        }
    }
    return negative ? -result : result;
}

// Returns the smallest of 1, 2, 2.5, 5 and 10 times the decade that is not below raw; for example,
// 0.3 has decade 0.1, 0.25 falls short, so 0.5 is returned.
double NiceStep(double raw)
{
    if (!std::isfinite(raw) || raw <= 0)
        return 1.0;
    const double decade = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        if (m * decade >= raw * (1 - 1e-12))
            return m * decade;
    }
    return 10 * decade;
}

double NextNiceStep(double step)
{
    // The 1e-9 nudge lifts an exact nice step just past itself so the next larger one comes back,
    // as 2.5 becomes 5.
    return NiceStep(step * (1 + 1e-9));
}

Range NiceRange(double lo, double hi, int targetTicks)
{
    if (!std::isfinite(lo) || !std::isfinite(hi) || lo > hi)
        return {0.0, 1.0, NiceStep(1.0 / std::max(1, targetTicks))};
    if (hi - lo <= std::max(std::fabs(hi), std::fabs(lo)) * 1e-12) {
        // One value (or all equal): show it in the middle of a small range.
        const double pad = lo == 0.0 ? 1.0 : std::fabs(lo) * 0.1;
        lo -= pad;
        hi += pad;
    }
    const double step = NiceStep((hi - lo) / std::max(1, targetTicks));
    Range r;
    r.step = step;
    // The 1e-9 terms keep a bound already on a step multiple from widening by rounding error; lo
    // 0, hi 10, 5 ticks give step 2 and range 0 to 10.
    r.min = std::floor(lo / step + 1e-9) * step;
    r.max = std::ceil(hi / step - 1e-9) * step;
    if (r.max <= r.min)
        r.max = r.min + step;
    return r;
}

std::vector<double> TickValues(double min, double max, double step, bool aligned)
{
    if (!std::isfinite(min) || !std::isfinite(max) || !std::isfinite(step) || step <= 0 || max < min)
        return {min};
    const double tolerance = 1e-9;
    double first = 0;
    double last = 0;
    if (aligned) {
        // Example: min 0.3, max 1.2, step 0.5 gives 0.5 and 1.0 when aligned to multiples of step,
        // and 0.3 and 0.8 when counted from min.
        first = std::ceil(min / step - tolerance);
        last = std::floor(max / step + tolerance);
    } else {
        first = 0;
        last = std::floor((max - min) / step + tolerance);
    }
    if (!(last - first < kMaxTicks) || last < first)
        return {min};
    std::vector<double> values;
    values.reserve(static_cast<size_t>(last - first) + 1);
    for (double k = first; k <= last; k += 1) {
        double v = aligned ? k * step : min + k * step;
        if (std::fabs(v) < step * tolerance)
            v = 0.0;
        values.push_back(v);
    }
    if (values.empty())
        values.push_back(min);
    return values;
}

double FitLabelStep(double min, double max, double step, double labelExtent, double pixelSpan, bool nice)
{
    if (!std::isfinite(step) || step <= 0 || !(max > min))
        return step;
    // Neighbouring labels lie (step / range) x span pixels apart; the whole
    // ratio counts, since a truncated count overstates the room per label.
    double ratio = (max - min) / step;
    // Example: range 100, step 10, 60 px labels, 400 px span: ten labels need 600 px, so with nice
    // steps 20 is tried and fits in 300 px.
    while (ratio >= 1 && ratio * labelExtent > pixelSpan) {
        step = nice ? NextNiceStep(step) : step * 2;
        ratio = (max - min) / step;
    }
    return step;
}

int DecimalsFor(double step)
{
    step = std::fabs(step);
    if (!std::isfinite(step) || step == 0)
        return 0;
    double scaled = step;
    for (int d = 0; d <= 9; ++d) {
        // The first power of ten that makes the step a whole number of at least 1 gives the
        // decimals: 0.25, 2.5, 25, so 2.
        if (std::fabs(scaled - std::round(scaled)) <= 1e-9 * std::max(1.0, scaled) && std::round(scaled) >= 1)
            return d;
        scaled *= 10;
    }
    return 9;
}

std::string FormatFixed(double value, int decimals, bool group)
{
    std::string text = ::FormatFixed(value, std::clamp(decimals, 0, 12));
    // Text made only of a minus sign, zeros and a point, such as -0.00, loses its sign.
    if (!text.empty() && text[0] == '-' && text.find_first_not_of("0.", 1) == std::string::npos)
        text.erase(0, 1);
    return group ? ::GroupDigits(text) : text;
}

namespace {

// True when the format holds exactly one floating conversion and nothing
// else that printf would read an argument for.
bool IsSingleFloatFormat(const std::string& format)
{
    int conversions = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        ++i;
        if (i < format.size() && format[i] == '%')
            continue;
        // Only flags, a width and precision of at most two digits each, and an optional 'l' may
        // precede the conversion letter.
        while (i < format.size() && std::string("-+ #0").find(format[i]) != std::string::npos)
            ++i;
        int digits = 0;
        while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i])))
            ++i, ++digits;
        if (digits > 2)
            return false;
        if (i < format.size() && format[i] == '.') {
            ++i;
            digits = 0;
            while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i])))
                ++i, ++digits;
            if (digits > 2)
                return false;
        }
        if (i < format.size() && format[i] == 'l')
            ++i;
        if (i >= format.size() || std::string("fFeEgGaA").find(format[i]) == std::string::npos)
            return false;
        ++conversions;
    }
    return conversions == 1;
}

}  // namespace

std::string FormatValue(const std::string& format, double value)
{
    // Any other format is replaced by %g, so snprintf never reads an argument that was not passed.
    const std::string& used = IsSingleFloatFormat(format) ? format : std::string("%g");
    // The chart's numbers all read alike, '.' as the decimal point whatever
    // the process locale: printf runs in the "C" locale on this thread only.
    static const locale_t plain = ::newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    // If newlocale failed, formatting runs in the thread's current locale; otherwise the previous
    // locale is restored right after snprintf.
    const locale_t previous = plain != static_cast<locale_t>(nullptr) ? ::uselocale(plain) : nullptr;
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, used.c_str(), value);
    if (previous != static_cast<locale_t>(nullptr))
        ::uselocale(previous);
    return buffer;
}

std::string FormatTime(const std::string& format, double seconds)
{
    if (!std::isfinite(seconds))
        return {};
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (!localtime_r(&t, &local))
        return {};
    char buffer[129];
    const size_t n = std::strftime(buffer, sizeof buffer - 1, format.c_str(), &local);
    return std::string(buffer, n);
}

std::string SpacesToZeros(std::string text)
{
    std::replace(text.begin(), text.end(), ' ', '0');
    return text;
}

std::vector<bool> SelectLabels(const std::vector<Span>& spans, int gap)
{
    std::vector<bool> drawn(spans.size(), false);
    bool havePrevious = false;
    int previousRight = 0;
    for (size_t i = 0; i < spans.size(); ++i) {
        // A label is kept only if its left edge lies more than gap past the last kept label's
        // right edge: spans 0-40, 45-80 and 90-120 with gap 8 keep the first and third.
        if (!havePrevious || spans[i].left > previousRight + gap) {
            drawn[i] = true;
            havePrevious = true;
            previousRight = spans[i].right;
        }
    }
    return drawn;
}

}  // namespace AxisMath
