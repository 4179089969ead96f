#pragma once

#include <optional>
#include <string_view>

// Quantities typed with an SI prefix and an optional unit: "150k", "150 kHz",
// "1.5M", "20ms", "0.02 s". The number itself goes through NumberText's
// strict parse; the prefix is one of p n u µ m k M G (case matters: m is
// milli, M mega) and the unit, when given, must be exactly the expected one.
// Anything else is refused, never guessed.
namespace SiPrefix {

// The value in the base unit ("150kHz" with unit "Hz" gives 150000), or
// nullopt for text that is not one finite quantity of that unit.
std::optional<double> Parse(std::string_view text, std::string_view unit);

}  // namespace SiPrefix
