#pragma once

#include <optional>
#include <string>
#include <string_view>

// Reads a quantity typed with an SI prefix and an optional unit: "150k",
// "150 kHz", "1.5MHz", "310 mV" where volts are expected, "0.02 s" where
// milliseconds are. The number itself goes through NumberText's strict parse,
// so '.' is the decimal point whatever the locale. A bare prefix belongs to
// the expected unit's base ("20m" where ms are expected is 20 ms); a typed
// unit must be of the same kind (Hz, s, V, A, °; "deg" for °). Anything else
// is refused with a reason a person understands; no leading number is guessed
// out of garbage.
namespace QuantityText {

// How freely a front lets people spell a quantity.
struct Spelling {
    // Apostrophes and blanks of every kind, anywhere, are digit-group marks
    // ("12'345.6", "12 345"). Otherwise only spaces and tabs, and only around
    // the number, the prefix and the unit.
    bool digitGroups = false;
    // Unit symbols in any case ("150 khz"); "mhz" is then refused, as it
    // leaves milli or mega in doubt.
    bool caseBlindUnits = false;
    // "K" for kilo and the Greek mu for micro, as keyboards offer them ("u"
    // and the micro sign are always taken).
    bool standIns = false;
};

// The console job options: exact symbols, no digit groups.
inline constexpr Spelling kStrict{};
// The entry fields: what people type and paste.
inline constexpr Spelling kTyped{.digitGroups = true, .caseBlindUnits = true, .standIns = true};

struct Reading {
    std::optional<double> value;  // in the expected unit; set when accepted
    std::string refusal;          // why not, when refused
};

Reading Read(std::string_view text, std::string_view unit, Spelling spelling);

}  // namespace QuantityText
