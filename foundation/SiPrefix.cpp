#include "SiPrefix.h"

#include "NumberText.h"

#include <array>
#include <cmath>
#include <utility>

namespace {

struct Prefix {
    std::string_view symbol;
    double factor;
};

// "µ" is the micro sign in UTF-8; "u" stands in for it on plain keyboards.
constexpr std::array<Prefix, 8> kPrefixes{{{"p", 1e-12},
                                           {"n", 1e-9},
                                           {"u", 1e-6},
                                           {"\xC2\xB5", 1e-6},
                                           {"m", 1e-3},
                                           {"k", 1e3},
                                           {"M", 1e6},
                                           {"G", 1e9}}};

std::string_view TrimRight(std::string_view text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<double> SiPrefix::Parse(std::string_view text, std::string_view unit)
{
    text = TrimRight(text);
    if (!unit.empty() && text.size() > unit.size() && text.ends_with(unit))
        text = TrimRight(text.substr(0, text.size() - unit.size()));

    double factor = 1.0;
    for (const Prefix& prefix : kPrefixes) {
        if (text.size() > prefix.symbol.size() && text.ends_with(prefix.symbol)) {
            factor = prefix.factor;
            text = TrimRight(text.substr(0, text.size() - prefix.symbol.size()));
            break;
        }
    }
    // The number must end in a digit or a point: "1e" or "k" alone are not numbers.
    if (text.empty())
        return std::nullopt;
    const std::optional<double> number = NumberText::ParseDouble(text);
    if (!number)
        return std::nullopt;
    const double value = *number * factor;
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}
