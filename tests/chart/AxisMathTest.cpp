/*
 * Tests the chart axis helpers as plain functions: rounding to nice numbers, picking steps from a
 * 1, 2, 2.5, 5 series, widening a data range to step multiples, listing tick positions, growing a
 * label step until labels fit, choosing decimals, formatting label text, and dropping labels that
 * crowd each other. Each test is table-driven: a row holds the input and the expected result, a
 * loop compares them and prints the input on failure. The rows concentrate on edges such as NaN,
 * infinity, zero, reversed or empty ranges and extreme magnitudes.
 */
#include "AxisMath.h"
#include "GroupDigits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// When down is true, rounding goes toward minus infinity, so -45.2 goes to -50 and rounding up
// gives -40.
struct RoundCase {
    double value;
    bool down;
    double expected;
};

TEST(AxisMath, RoundNice)
{
    const RoundCase cases[] = {
        {0.37, true, 0.3},
        {0.37, false, 0.4},
        {123, true, 100},
        {123, false, 200},
        {-45.2, true, -50},
        {-45.2, false, -40},
        {3, true, 2},
        {3, false, 3},
        {1, false, 2},
        {10, false, 10},
        {0, true, 0},
        {0, false, 0},
        {178.3, false, 200},
        {0.52, false, 0.6},
        {1e-10, false, 1e-10},
        {2.5e6, false, 3e6},
        {0.0004, true, 0.0003},
        {std::numeric_limits<double>::quiet_NaN(), false, 0},
        {std::numeric_limits<double>::infinity(), true, 0},
    };
    // The tolerance scales with the expected value, so rows expecting 0, including the NaN and
    // infinity rows, must match exactly.
    for (const RoundCase& c : cases)
        EXPECT_NEAR(AxisMath::RoundNice(c.value, c.down), c.expected, std::fabs(c.expected) * 1e-12)
            << c.value << (c.down ? " down" : " up");
}

// Only asks that the extremes return at all, with the right sign, for a huge value and a subnormal
// one.
TEST(AxisMath, RoundNiceTerminatesAtExtremes)
{
    EXPECT_GT(AxisMath::RoundNice(1e300, false), 0);
    EXPECT_GE(AxisMath::RoundNice(5e-320, true), 0);
}

TEST(AxisMath, NiceSteps)
{
    const struct {
        double raw, step, next;
    } cases[] = {
        {0.03, 0.05, 0.1},
        {36, 50, 100},
        {1, 1, 2},
        {1.1, 2, 2.5},
        {2.1, 2.5, 5},
        {249920, 250000, 500000},
        {0.00008, 0.0001, 0.0002},
        {7, 10, 20},
    };
    // Each row also feeds its nice step to NextNiceStep, walking the series 1, 2, 2.5, 5, 10: 2.1
    // gives 2.5, then 5.
    for (const auto& c : cases) {
        EXPECT_NEAR(AxisMath::NiceStep(c.raw), c.step, c.step * 1e-12) << c.raw;
        EXPECT_NEAR(AxisMath::NextNiceStep(c.step), c.next, c.next * 1e-12) << c.step;
    }
    // A zero or negative raw step falls back to 1.
    EXPECT_EQ(AxisMath::NiceStep(0), 1.0);
    EXPECT_EQ(AxisMath::NiceStep(-3), 1.0);
}

TEST(AxisMath, NiceRangeCoversDataOnStepMultiples)
{
    const struct {
        double lo, hi, min, max, step;
    } cases[] = {
        {0.37, 0.52, 0.35, 0.55, 0.05},
        {-90, 90, -100, 100, 50},
        {0, 1, 0, 1, 0.2},
        {0.5, 0.5, 0.44, 0.56, 0.02},  // one value: widened around it
        {0, 0, -1, 1, 0.5},
        {5, -5, 0, 1, 0.2},  // empty
    };
    for (const auto& c : cases) {
        // Asks for about 5 ticks: 0.37 to 0.52 becomes 0.35 to 0.55 in steps of 0.05, and a
        // reversed range falls back to 0 to 1 by 0.2.
        const AxisMath::Range r = AxisMath::NiceRange(c.lo, c.hi, 5);
        EXPECT_NEAR(r.min, c.min, 1e-9) << c.lo << ".." << c.hi;
        EXPECT_NEAR(r.max, c.max, 1e-9) << c.lo << ".." << c.hi;
        EXPECT_NEAR(r.step, c.step, 1e-12) << c.lo << ".." << c.hi;
    }
}

TEST(AxisMath, TickValues)
{
    using V = std::vector<double>;
    // Aligned ticks start at the first step multiple at or above the minimum (800 gives 500000).
    // Unaligned ticks count from the minimum itself and stop before passing the maximum (2000800,
    // not 2500800).
    const struct {
        double min, max, step;
        bool aligned;
        V expected;
    } cases[] = {
        // Accumulating 0.06 five times overshoots 0.6; the last tick stays.
        {0.3, 0.6, 0.06, false, {0.3, 0.36, 0.42, 0.48, 0.54, 0.6}},
        {-50, 200, 50, false, {-50, 0, 50, 100, 150, 200}},
        {800, 2500000, 500000, true, {500000, 1000000, 1500000, 2000000, 2500000}},
        {800, 2500000, 500000, false, {800, 500800, 1000800, 1500800, 2000800}},
        {-0.1, 0.1, 0.05, true, {-0.1, -0.05, 0, 0.05, 0.1}},
        // Degenerate input: only the minimum.
        {5, 5, 0, false, {5}},
        {5, 10, -1, false, {5}},
        {10, 5, 1, false, {10}},
        {0, 1e9, 1, false, {0}},
        {0.5, 0.5, 1, true, {0.5}},
        {std::nan(""), 1, 1, false, {std::nan("")}},
    };
    for (const auto& c : cases) {
        const V got = AxisMath::TickValues(c.min, c.max, c.step, c.aligned);
        ASSERT_EQ(got.size(), c.expected.size()) << c.min << ".." << c.max << " by " << c.step;
        for (size_t i = 0; i < got.size(); ++i) {
            // NaN never equals itself, so NaN rows are checked with isnan.
            if (std::isnan(c.expected[i]))
                EXPECT_TRUE(std::isnan(got[i]));
            else
                EXPECT_NEAR(got[i], c.expected[i], 1e-9) << i;
        }
    }
}

TEST(AxisMath, FitLabelStepGrowsUntilLabelsFit)
{
    const struct {
        double min, max, step, extent, span;
        bool nice;
        double expected;
    } cases[] = {
        {0, 100, 10, 40, 1000, false, 10},  // 10 labels x 40 px fit in 1000
        {0, 100, 10, 40, 300, false, 20},   // 5 x 40 = 200 <= 300
        {0, 100, 10, 40, 100, false, 40},   // 2 x 40 = 80
        {0, 100, 10, 40, 100, true, 50},    // 1-2-5: 20, 25, 50
        {0, 100, 10, 40, 10, false, 160},   // fewer than one label: stop
        {0, 100, 0, 40, 10, false, 0},      // a zero step is left alone
        // 2.5 steps of 64 px need 160 px: 152 px (2 whole steps) is not enough.
        {0, 2.5, 1, 64, 152, true, 2},
    };
    // The expected steps are exact, so EXPECT_DOUBLE_EQ allows only rounding-level difference.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(AxisMath::FitLabelStep(c.min, c.max, c.step, c.extent, c.span, c.nice), c.expected)
            << c.span << (c.nice ? " nice" : "");
}

TEST(AxisMath, DecimalsForStep)
{
    const struct {
        double step;
        int decimals;
    } cases[] = {{250000, 0}, {1, 0},      {0.5, 1}, {2.5, 1},    {0.25, 2},
                 {0.06, 2},   {0.0001, 4}, {0, 0},   {1.0 / 3, 9}};
    // A step with no short decimal expansion, such as one third, gets 9 decimals, and a zero step
    // gets 0.
    for (const auto& c : cases)
        EXPECT_EQ(AxisMath::DecimalsFor(c.step), c.decimals) << c.step;
}

TEST(AxisMath, LabelTexts)
{
    const struct {
        std::string got, expected;
    } cases[] = {
        {GroupDigits("1234567.50"), "1'234'567.50"},
        {GroupDigits("-1234.00Hz"), "-1'234.00Hz"},
        {GroupDigits("123"), "123"},
        {GroupDigits("1234Hz"), "1'234Hz"},
        {GroupDigits("abc"), "abc"},
        {AxisMath::FormatFixed(2500000, 0, true), "2'500'000"},
        {AxisMath::FormatFixed(-1e-17, 2, true), "0.00"},
        {AxisMath::FormatFixed(-0.5, 1, false), "-0.5"},
        {AxisMath::FormatValue("%9.2f", -1.5), "    -1.50"},
        {AxisMath::FormatValue("%.1f", 100000), "100000.0"},
        {AxisMath::FormatValue("x=%lf%%", 1), "x=1.000000%"},
        // Formats that would read other arguments are not trusted.
        {AxisMath::FormatValue("%s", 1.5), "1.5"},
        {AxisMath::FormatValue("%f %f", 1.5), "1.5"},
        {AxisMath::FormatValue("%n", 1.5), "1.5"},
        {AxisMath::FormatValue("%999999f", 1.5), "1.5"},
        {AxisMath::FormatValue("no conversion", 1.5), "1.5"},
        {AxisMath::SpacesToZeros("   -1.50"), "000-1.50"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected);
}

TEST(AxisMath, FormatTimeIsBounded)
{
    EXPECT_EQ(AxisMath::FormatTime("%Y", 0).size(), 4u);
    const std::string longFormat(300, 'x');
    // A 300-character format still yields at most 128 characters, and a NaN time yields an empty
    // string.
    EXPECT_LE(AxisMath::FormatTime(longFormat, 0).size(), 128u);
    EXPECT_EQ(AxisMath::FormatTime("%H", std::nan("")), "");
}

TEST(AxisMath, SelectLabelsSkipsCrowdedOnes)
{
    using S = std::vector<AxisMath::Span>;
    using B = std::vector<bool>;
    const struct {
        S spans;
        B drawn;
    } cases[] = {
        {{{0, 20}, {40, 60}, {80, 100}}, {true, true, true}},
        {{{0, 20}, {25, 45}, {50, 70}}, {true, false, true}},  // within 10 px: skipped
        {{{0, 20}, {30, 50}}, {true, false}},                  // exactly 10 px is too close
        {{{0, 20}, {5, 25}, {15, 35}, {40, 60}}, {true, false, false, true}},
        {{}, {}},
    };
    // A label is kept only if it starts more than 10 px past the end of the last kept label. In
    // the fourth row, 40 to 60 is kept because it is compared with the kept 0 to 20, not with the
    // skipped 15 to 35.
    for (const auto& c : cases)
        EXPECT_EQ(AxisMath::SelectLabels(c.spans, 10), c.drawn);
}

}  // namespace
