#include "GroupDigits.h"

#include "NumberText.h"

#include <cmath>

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

std::string GroupDigits(std::string_view text)
{
    // End of the integer part: the decimal point, else just after the last digit.
    std::size_t end = text.find('.');
    if (end == std::string_view::npos) {
        end = 0;
        for (std::size_t i = text.size(); i > 0; --i) {
            if (IsDigit(text[i - 1])) {
                end = i;
                break;
            }
        }
    }
    std::size_t begin = end;
    while (begin > 0 && IsDigit(text[begin - 1]))
        --begin;

    std::string result(text.substr(0, begin));
    const std::size_t digits = end - begin;
    for (std::size_t i = 0; i < digits; ++i) {
        if (i > 0 && (digits - i) % 3 == 0)
            result += '\'';
        result += text[begin + i];
    }
    result += text.substr(end);
    return result;
}

std::string FormatFixed(double value, int decimals)
{
    if (!std::isfinite(value))
        return std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
    std::string text = NumberText::Fixed(value, decimals);
    // A value that rounds to zero shows no sign: "0.00", not "-0.00".
    if (!text.empty() && text.front() == '-' && text.find_first_not_of("0.", 1) == std::string::npos)
        text.erase(0, 1);
    return text;
}
