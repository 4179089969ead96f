/*
 * Turns doubles and integers into text with std::to_chars and reads them back with
 * std::from_chars, neither of which uses the locale. The parsers trim blanks, drop a lone leading
 * '+', filter the characters and insist that the whole token is consumed.
 */
#include "NumberText.h"

#include "TrimBlanks.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace NumberText {
namespace {

std::string Chars(double value, std::chars_format format, int precision)
{
    // Longest fixed text: 309 integer digits, a point and the decimals.
    char buffer[400 + std::numeric_limits<double>::max_digits10];
    // A negative precision selects the overload without one, which gives the shortest text that
    // reads back exactly.
    const auto result = precision < 0
                            ? std::to_chars(buffer, buffer + sizeof buffer, value, format)
                            : std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
    // A buffer too small yields an empty string rather than a cut number.
    if (result.ec != std::errc{})
        return {};
    return std::string(buffer, result.ptr);
}

// from_chars takes no '+'; a '-' it reads itself. A sign must be followed by
// the number at once.
std::string_view DropPlus(std::string_view text)
{
    // "+5" becomes "5", but "+" alone and "+-5" keep the '+', which from_chars then refuses.
    if (!text.empty() && text.front() == '+' && text.size() > 1 && text[1] != '-')
        text.remove_prefix(1);
    return text;
}

}  // namespace

std::string Scientific(double value, int digits)
{
    return Chars(value, std::chars_format::scientific, digits < 0 ? 0 : digits);
}

std::string General(double value, int precision)
{
    // %g treats precision 0 as 1, so anything below 1 is raised to 1.
    return Chars(value, std::chars_format::general, precision < 1 ? 1 : precision);
}

std::string Fixed(double value, int decimals)
{
    return Chars(value, std::chars_format::fixed, decimals < 0 ? 0 : decimals);
}

std::string Shortest(double value)
{
    return Chars(value, std::chars_format::general, -1);
}

std::string Integer(std::int64_t value)
{
    // 24 bytes hold the longest int64 text, "-9223372036854775808" (20 characters), so to_chars
    // cannot fail here.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::optional<double> ParseDouble(std::string_view text)
{
    text = DropPlus(TrimBlanks(text));
    if (text.empty())
        return std::nullopt;
    // Only decimal digits, point, sign and exponent: from_chars would also
    // read "inf", "nan" and hexadecimal forms in some modes.
    for (char c : text) {
        const bool allowed =
            (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
        if (!allowed)
            return std::nullopt;
    }
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // Leftover characters refuse the whole text: "1.2.3" is read only up to "1.2". An exponent too
    // large for a double comes back as an error.
    if (result.ec != std::errc{} || result.ptr != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> ParseInt64(std::string_view text)
{
    text = DropPlus(TrimBlanks(text));
    if (text.empty())
        return std::nullopt;
    std::int64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (result.ec != std::errc{} || result.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<std::int32_t> ParseInt32(std::string_view text)
{
    // "3000000000" parses as an int64 but exceeds the 32-bit maximum, so it is refused here rather
    // than wrapped.
    const auto value = ParseInt64(text);
    if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
        *value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(*value);
}

}  // namespace NumberText
