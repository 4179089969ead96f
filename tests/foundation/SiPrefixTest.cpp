/*
 * Table tests for SiPrefix::Parse, which reads one number with an optional SI prefix and the given
 * unit, and yields no value for anything else.
 */
#include "SiPrefix.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(SiPrefix, ReadsPrefixedQuantities)
{
    struct Case {
        const char* text;
        const char* unit;
        double value;
    };
    // Spaces around and between the parts are accepted, and an exponent combines with a prefix:
    // 1e3k gives 1e3 × 1e3 = 1e6.
    const Case cases[] = {
        {"150000", "Hz", 150000.0},  {"150k", "Hz", 150000.0}, {"150kHz", "Hz", 150000.0},
        {"150 kHz", "Hz", 150000.0}, {"1.5M", "Hz", 1.5e6},    {" 62.5 k ", "Hz", 62500.0},
        {"-2k", "Hz", -2000.0},      {"1e3k", "Hz", 1e6},      {"20ms", "s", 0.02},
        {"0.02 s", "s", 0.02},       {"500us", "s", 500e-6},   {"500\xC2\xB5s", "s", 500e-6},
        {"3n", "s", 3e-9},           {"2G", "Hz", 2e9},        {"10Hz", "Hz", 10.0},
    };
    for (const Case& c : cases) {
        const std::optional<double> value = SiPrefix::Parse(c.text, c.unit);
        ASSERT_TRUE(value.has_value()) << c.text;
        EXPECT_DOUBLE_EQ(*value, c.value) << c.text;
    }
}

TEST(SiPrefix, RefusesWhatIsNotOneQuantity)
{
    struct Case {
        const char* text;
        const char* unit;
    };
    // Refused inputs include wrong case in prefix or unit, doubled prefixes, locale separators,
    // hex, nan and inf, and results that overflow, either directly as 1e400 or after scaling as
    // 1e300G.
    const Case cases[] = {
        {"", "Hz"},      {"k", "Hz"},       {"Hz", "Hz"},    {"150K", "Hz"},   // no kelvin-kilo
        {"150kk", "Hz"}, {"150 k k", "Hz"}, {"150kHz", "s"}, {"150 Hz", "s"},  // wrong unit
        {"150x", "Hz"},  {"1,5k", "Hz"},    {"1'000", "Hz"}, {"nan", "Hz"},    {"inf", "Hz"},
        {"1e400", "Hz"}, {"1e300G", "Hz"},  {"0x10", "Hz"},  {"20 ms s", "s"}, {"150khz", "Hz"},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(SiPrefix::Parse(c.text, c.unit).has_value()) << "\"" << c.text << "\"";
}

}  // namespace
