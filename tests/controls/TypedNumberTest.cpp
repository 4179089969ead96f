/*
 * Table-driven checks of TypedNumber::Read. Each TypedCase names a field's unit and the text typed
 * into it, and the single parameterised test compares the reading's value and refusal text with
 * the row. Rows are grouped by unit into four instantiations. PrintTo labels each generated test
 * with the typed text and unit, both passed through Ascii, so that rows with non-ASCII units such
 * as the degree sign still print a readable name.
 */
#include "TypedNumber.h"

#include "AsciiName.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace {

// What people type into fields of each unit the dialogs use, and what the
// field reads: a value in its own unit, or a refusal with its reason.
struct TypedCase {
    // The field's own unit. A typed unit with a prefix is scaled into it, so "150k" in a Hz field
    // reads 150000 and "0.02 s" in a ms field reads 20.
    const char* unit;
    const char* typed;
    // Empty when the text is refused; refusal then holds the exact message expected.
    std::optional<double> value;
    // Defaults to empty, which is what an accepted reading's refusal must equal.
    const char* refusal = "";
};

// gtest finds this overload by argument-dependent lookup in the same namespace and uses it to name
// each row in test output and failure messages, instead of dumping the struct's bytes.
void PrintTo(const TypedCase& c, std::ostream* os)
{
    *os << "[" << Ascii(c.typed) << "] in " << Ascii(c.unit);
}

class TypedNumberTable : public ::testing::TestWithParam<TypedCase> {};

TEST_P(TypedNumberTable, ReadsValueOrRefuses)
{
    const TypedCase& c = GetParam();
    // Both parts of the reading are compared, so an accepted row also proves that no refusal text
    // was set, and a refused row proves that no value leaked out.
    const TypedNumber::Reading reading = TypedNumber::Read(c.typed, c.unit);
    EXPECT_EQ(reading.value, c.value);
    EXPECT_EQ(reading.refusal, c.refusal);
}

// A named alias, so refused rows read as such in the tables below.
constexpr std::nullopt_t kRefused = std::nullopt;

// These rows cover apostrophe and space digit separators, SI prefixes with or without the unit,
// and exponents. Where "m" and "M" would clash, a wrong case gets a hint, while "k" and "K" both
// read as kilo. A foreign unit is named together with the field's unit. A comma decimal, trailing
// junk, a bare prefix, infinities, NaN, an overflowing product (1e308 times G) and blank text each
// have their own message.
INSTANTIATE_TEST_SUITE_P(
    Frequency, TypedNumberTable,
    ::testing::Values(TypedCase{"Hz", "120000", 120000.0}, TypedCase{"Hz", "120'000.5", 120000.5},
                      TypedCase{"Hz", "120 000", 120000.0}, TypedCase{"Hz", "150k", 150000.0},
                      TypedCase{"Hz", "150 kHz", 150000.0}, TypedCase{"Hz", "150 khz", 150000.0},
                      TypedCase{"Hz", "150K", 150000.0}, TypedCase{"Hz", "1.5MHz", 1500000.0},
                      TypedCase{"Hz", "1.5 M", 1500000.0}, TypedCase{"Hz", "2e5", 200000.0},
                      TypedCase{"Hz", "2E+5Hz", 200000.0}, TypedCase{"Hz", "-3 Hz", -3.0},
                      TypedCase{"Hz", ".5", 0.5}, TypedCase{"Hz", "500mHz", 0.5},
                      TypedCase{"Hz", "1.5mhz", kRefused, "write mHz or MHz"},
                      TypedCase{"Hz", "1.5MHZ", kRefused, "write mHz or MHz"},
                      TypedCase{"Hz", "310 mV", kRefused, "the unit mV does not fit this field (Hz)"},
                      TypedCase{"Hz", "20ms", kRefused, "the unit ms does not fit this field (Hz)"},
                      TypedCase{"Hz", "1,5k", kRefused, "use '.' as the decimal point"},
                      TypedCase{"Hz", "1.5.3", kRefused, "\".3\" is no number or unit"},
                      TypedCase{"Hz", "0x10", kRefused, "\"x10\" is no number or unit"},
                      TypedCase{"Hz", "1e", kRefused, "\"e\" is no number or unit"},
                      TypedCase{"Hz", "k", kRefused, "\"k\" is not a number"},
                      TypedCase{"Hz", "-inf", kRefused, "\"-inf\" is not a number"},
                      TypedCase{"Hz", "NaN", kRefused, "\"NaN\" is not a number"},
                      TypedCase{"Hz", "1e308G", kRefused, "not a finite number"},
                      TypedCase{"Hz", "   ", kRefused, "no number typed"}));

// In a volt field a bare milli prefix ("310m") and a lowercase unit ("4.5 v") are both taken.
INSTANTIATE_TEST_SUITE_P(Volt, TypedNumberTable,
                         ::testing::Values(TypedCase{"V", "310 mV", 0.31}, TypedCase{"V", "4.5", 4.5},
                                           TypedCase{"V", "4.5V", 4.5}, TypedCase{"V", "4.5 v", 4.5},
                                           TypedCase{"V", "7070mV", 7.07}, TypedCase{"V", "310m", 0.31},
                                           TypedCase{"V", "2 Hz", kRefused,
                                                     "the unit Hz does not fit this field (V)"}));

// A bare prefix scales the base unit, seconds, not the field's unit. "20 m" is 20 milliseconds and
// stays 20. "1.5k" is 1.5 ks, that is 1500 s, which reads as 1500000 in ms. "20MS" is refused
// because both letters' case makes the prefix ambiguous.
INSTANTIATE_TEST_SUITE_P(
    Milliseconds, TypedNumberTable,
    ::testing::Values(TypedCase{"ms", "20ms", 20.0}, TypedCase{"ms", "20", 20.0},
                      TypedCase{"ms", "20 m", 20.0}, TypedCase{"ms", "0.02 s", 20.0},
                      TypedCase{"ms", "1.5k", 1500000.0}, TypedCase{"ms", "20MS", kRefused, "write ms or Ms"},
                      TypedCase{"ms", "20 Hz", kRefused, "the unit Hz does not fit this field (ms)"}));

// The degree field takes either the degree sign, written here as a universal character name, or
// "deg" as its unit.
INSTANTIATE_TEST_SUITE_P(
    Degree, TypedNumberTable,
    ::testing::Values(TypedCase{"\u00B0", "-90", -90.0}, TypedCase{"\u00B0", "-90\u00B0", -90.0},
                      TypedCase{"\u00B0", "45 deg", 45.0},
                      TypedCase{"\u00B0", "45 V", kRefused, "the unit V does not fit this field (\u00B0)"}));

}  // namespace
