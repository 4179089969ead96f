/*
 * Turns a numeric suffix into the factor for its unit: a few special spellings first, then the
 * unit's symbol alone or a multiplier before it.
 */
#include "ScpiSuffix.h"

#include <array>
#include <numbers>
#include <utility>

namespace ScpiSuffix {

namespace {

// Prefixes are matched by equality, so their order does not matter.
constexpr std::array<std::pair<std::string_view, double>, 12> kMultipliers{{
    {"EX", 1e18},
    {"PE", 1e15},
    {"T", 1e12},
    {"G", 1e9},
    {"MA", 1e6},
    {"K", 1e3},
    {"M", 1e-3},
    {"U", 1e-6},
    {"N", 1e-9},
    {"P", 1e-12},
    {"F", 1e-15},
    {"A", 1e-18},
}};

std::string_view Symbol(Unit unit)
{
    switch (unit) {
    case Unit::Hertz:
        return "HZ";
    case Unit::Seconds:
        return "S";
    case Unit::Radians:
        return "RAD";
    case Unit::Volts:
        return "V";
    }
    return {};
}

}  // namespace

std::optional<double> Factor(Unit unit, std::string_view suffix)
{
    // Checked before the general rule, which would read "MHZ" as millihertz.
    if (unit == Unit::Hertz && suffix == "MHZ")
        return 1e6;
    if (unit == Unit::Radians && suffix == "DEG")
        return std::numbers::pi / 180.0;
    const std::string_view symbol = Symbol(unit);
    if (suffix == symbol)
        return 1.0;
    // A suffix no longer than the symbol is no match, so a bare "K" is refused; "KHZ" for Hertz
    // leaves the prefix "K" and gives 1e3, and "MS" for Seconds gives 1e-3.
    if (suffix.size() <= symbol.size() || suffix.substr(suffix.size() - symbol.size()) != symbol)
        return std::nullopt;
    const std::string_view prefix = suffix.substr(0, suffix.size() - symbol.size());
    for (const auto& [name, factor] : kMultipliers)
        if (prefix == name)
            return factor;
    return std::nullopt;
}

}  // namespace ScpiSuffix
