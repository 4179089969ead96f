/*
 * Checks two text helpers: GroupDigits, which puts an apostrophe between each group of three
 * digits in the integer part of a number text, and FormatFixed, which writes a double with a fixed
 * count of decimals. A parameter table feeds GroupDigits texts with signs, units, fractions, a
 * leading letter and no digits at all. The FormatFixed tests switch the process to a decimal-comma
 * locale to show that the point stays a point, and check that a value rounding to zero loses its
 * minus sign.
 */
#include "GroupDigits.h"
#include "DecimalCommaLocale.h"

#include "AsciiName.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include <clocale>
#include <cmath>

namespace {

struct GroupCase {
    const char* text;
    const char* grouped;
};

// gtest uses this to name each case in its output, and the text goes through Ascii so that the
// degree sign prints readably.
void PrintTo(const GroupCase& c, std::ostream* os)
{
    *os << "[" << Ascii(c.text) << "]";
}

class GroupDigitsTable : public ::testing::TestWithParam<GroupCase> {};

TEST_P(GroupDigitsTable, InsertsApostrophesLeftOfThePoint)
{
    EXPECT_EQ(GroupDigits(GetParam().text), GetParam().grouped);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, GroupDigitsTable,
    ::testing::Values(GroupCase{"-1234.00Hz", "-1'234.00Hz"}, GroupCase{"1234567.50Hz", "1'234'567.50Hz"},
                      GroupCase{"12345.68Hz", "12'345.68Hz"}, GroupCase{"123.45", "123.45"},
                      GroupCase{"999", "999"}, GroupCase{"1000", "1'000"}, GroupCase{"-1234", "-1'234"},
                      GroupCase{"1234567Hz", "1'234'567Hz"},      // no point: from the last digit
                      GroupCase{"-90.00\u00B0", "-90.00\u00B0"},  // UTF-8 unit bytes are no digits
                      GroupCase{"0.12345", "0.12345"},            // fraction digits stay ungrouped
                      GroupCase{"x1234.5", "x1'234.5"},           // stops at the first non-digit
                      GroupCase{"Hz", "Hz"}, GroupCase{"", ""}));

TEST(FormatFixed, IgnoresTheProcessLocale)
{
    ASSERT_TRUE(DecimalCommaLocale::Activate()) << "the decimal-comma locale must be generated";
    // A formatter that followed the active locale would give "1234,50" here, so the point shows
    // that FormatFixed does not use it.
    EXPECT_EQ(FormatFixed(1234.5, 2), "1234.50");
    // Rounded to 0 decimals, -0.125 becomes zero, so the sign goes and the result reads "0" rather
    // than "-0".
    EXPECT_EQ(FormatFixed(-0.125, 0), "0");
    EXPECT_EQ(FormatFixed(2.0, 0), "2");
    DecimalCommaLocale::Restore();
}

// A value that rounds to zero shows no sign: a field never reads "-0.00Hz".
TEST(FormatFixed, ZeroHasNoSign)
{
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {-0.0, 2, "0.00"},     {-0.004, 2, "0.00"}, {-0.006, 2, "-0.01"}, {-0.4, 0, "0"},
        {-1e-300, 3, "0.000"}, {-2.5, 1, "-2.5"},   {0.0, 0, "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFixed(c.value, c.decimals), c.text) << c.value;
}

}  // namespace
