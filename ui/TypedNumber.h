#pragma once

#include <optional>
#include <string>
#include <string_view>

// Reads what people type into a numeric field with a unit: digit groups
// with apostrophes or spaces ("12'345.6", "12 345"), exponents ("2e5"), and
// an SI prefix with or without the unit, as long as the unit is the field's
// own ("150k", "150 kHz", "1.5MHz", "310 mV" in a volt field, "0.02 s" in a
// millisecond field). A bare prefix belongs to the field's base unit ("20m"
// in a millisecond field is 20 ms). "°" fields also take "deg". The decimal point is
// always '.', whatever the locale. Anything else is refused with a reason a
// person understands; no leading number is guessed out of garbage.
namespace TypedNumber {

struct Reading {
    std::optional<double> value;  // in the field's unit; set when accepted
    std::string refusal;          // why not, when refused
};

Reading Read(std::string_view typed, std::string_view fieldUnit);

}  // namespace TypedNumber
