/*
 * Checks text conversion of doubles and integers against fixed tables. Most checks run with a
 * decimal-comma locale active, so output must still use '.' and a ',' in the input must be
 * refused. Shortest is checked by parsing its output back to the identical double. ParseDouble and
 * ParseInt32 accept only one whole finite number, with optional surrounding whitespace.
 */
#include "NumberText.h"

#include "DecimalCommaLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>

namespace {

struct FormatCase {
    double value;
    std::string scientific12;
    std::string general9;
    std::string fixed2;
};

// Expected strings per value are 12-digit scientific, 9 significant digits with trailing zeros
// dropped, and 2 decimals. The 1e-300 row shows Fixed rounding a tiny value to 0.00 while General
// switches to exponent form.
const FormatCase kFormatCases[] = {
    {0.1, "1.000000000000e-01", "0.1", "0.10"},
    {24e6, "2.400000000000e+07", "24000000", "24000000.00"},
    {-1464.84375, "-1.464843750000e+03", "-1464.84375", "-1464.84"},
    {0.0, "0.000000000000e+00", "0", "0.00"},
    {1e-300, "1.000000000000e-300", "1e-300", "0.00"},
    {123456.789012345, "1.234567890123e+05", "123456.789", "123456.79"},
};

class NumberTextFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(NumberTextFormat, MatchesTheStoredFormatsInEveryLocale)
{
    const FormatCase& c = GetParam();
    // The first pass runs in the current locale and the second in the decimal-comma locale.
    // Restore runs after each pass so the next test starts from the same state.
    for (bool comma : {false, true}) {
        if (comma) {
            ASSERT_TRUE(DecimalCommaLocale::Activate()) << "the decimal-comma locale must be generated";
        }
        EXPECT_EQ(NumberText::Scientific(c.value, 12), c.scientific12);
        EXPECT_EQ(NumberText::General(c.value, 9), c.general9);
        EXPECT_EQ(NumberText::Fixed(c.value, 2), c.fixed2);
        DecimalCommaLocale::Restore();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, NumberTextFormat, ::testing::ValuesIn(kFormatCases));

TEST(NumberText, ShortestReadsBackBitForBit)
{
    ASSERT_TRUE(DecimalCommaLocale::Activate());
    for (double v : {0.1, 1.0 / 3.0, 24e6, -2.5e-9, 6.02214076e23, std::numeric_limits<double>::min(),
                     std::numeric_limits<double>::max(), std::nextafter(1.0, 2.0)}) {
        const std::optional<double> back = NumberText::ParseDouble(NumberText::Shortest(v));
        ASSERT_TRUE(back.has_value()) << NumberText::Shortest(v);
        EXPECT_EQ(*back, v);
    }
    DecimalCommaLocale::Restore();
}

struct ParseCase {
    const char* text;
    std::optional<double> value;
};

// The nullopt rows must be refused whole: a comma decimal, digit groups, trailing junk, hex, inf,
// nan, the out-of-range 1e999, empty or blank text, two signs and two numbers.
const ParseCase kParseCases[] = {
    {"2.400000000000e+07", 24e6},
    {"  4.5\t", 4.5},
    {"+7", 7.0},
    {"-0.25", -0.25},
    {"1E3", 1000.0},
    {"4,5", std::nullopt},
    {"24'000'000.0", std::nullopt},
    {"2junk", std::nullopt},
    {"0x10", std::nullopt},
    {"inf", std::nullopt},
    {"nan", std::nullopt},
    {"1e999", std::nullopt},
    {"", std::nullopt},
    {"   ", std::nullopt},
    {"+-1", std::nullopt},
    {"1 2", std::nullopt},
};

class NumberTextParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(NumberTextParse, AcceptsOnlyOneWholeFiniteNumber)
{
    const ParseCase& c = GetParam();
    ASSERT_TRUE(DecimalCommaLocale::Activate());
    EXPECT_EQ(NumberText::ParseDouble(c.text), c.value) << '"' << c.text << '"';
    DecimalCommaLocale::Restore();
}

INSTANTIATE_TEST_SUITE_P(Table, NumberTextParse, ::testing::ValuesIn(kParseCases));

TEST(NumberText, IntegersAreStrictAndRangeChecked)
{
    EXPECT_EQ(NumberText::ParseInt32("42"), 42);
    EXPECT_EQ(NumberText::ParseInt32(" -1 "), -1);
    EXPECT_EQ(NumberText::ParseInt32("2147483647"), 2147483647);
    // 2147483648 is one past the largest int32, so overflow gives nullopt instead of wrapping.
    EXPECT_EQ(NumberText::ParseInt32("2147483648"), std::nullopt);
    EXPECT_EQ(NumberText::ParseInt32("3.0"), std::nullopt);
    EXPECT_EQ(NumberText::ParseInt32("0x10"), std::nullopt);
    EXPECT_EQ(NumberText::ParseInt32("12abc"), std::nullopt);
    EXPECT_EQ(NumberText::Integer(-123), "-123");
}

}  // namespace
