#pragma once

#include <optional>
#include <string_view>

// SCPI suffixes of numeric values: a unit, with or without a multiplier
// (EX PE T G MA K M U N P F A; "M" is milli, "MA" mega), case-blind. As
// SCPI has it, "MHZ" is megahertz. Degrees are taken where radians are the
// unit. A bare multiplier ("150 K") is no suffix.
namespace ScpiSuffix {

enum class Unit {
    Hertz,
    Seconds,
    Radians,
    Volts,
};

// The factor that turns a value with `suffix` (upper-cased) into the unit;
// nullopt when the suffix is not one of the unit's.
std::optional<double> Factor(Unit unit, std::string_view suffix);

}  // namespace ScpiSuffix
