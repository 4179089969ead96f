#include "AxisMath.h"
#include "C2DScale.h"
#include "ChartTestSupport.h"
#include "DecimalCommaLocale.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// The decimal-comma locale for one test, "C" again afterwards.
class DecimalComma : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(DecimalCommaLocale::Activate()) << "the decimal-comma locale must be generated";
        char printed[16];
        std::snprintf(printed, sizeof printed, "%.1f", 1.5);
        ASSERT_STREQ(printed, "1,5") << "printf must follow the locale for the test to mean something";
    }
    void TearDown() override { DecimalCommaLocale::Restore(); }
};

// One rule for every number a chart shows: '.' as the decimal point and the
// apostrophe between digit groups, whatever the desktop's locale; axis
// labels in their default and in a given format, and hover texts, alike.
TEST_F(DecimalComma, EveryChartNumberReadsAlike)
{
    C2DScale scale;
    scale.SetFormat(C2DScale::kAxisX, C2DScale::kAutoFormat);
    scale.SetFormat(C2DScale::kAxisY, QStringLiteral("%.2f V"));
    CFreqChart chart;
    chart.Configure("Amplitude", "V");
    chart.Init(31000, 33000, 10);
    const struct {
        std::string got;
        const char* expected;
    } cases[] = {
        {scale.LabelText(C2DScale::kAxisX, 1234.5, 0.5).toStdString(), "1'234.5"},
        {scale.LabelText(C2DScale::kAxisY, 1.5, 0.5).toStdString(), "1.50 V"},
        {scale.LabelText(C2DScale::kAxisY, -2.25, 0.5).toStdString(), "-2.25 V"},
        {AxisMath::FormatValue("%g", 1234.5), "1234.5"},
        {AxisMath::FormatValue("%9.3e", -0.00125), "-1.250e-03"},
        {AxisMath::FormatValue("x=%.1f, y", 2.25), "x=2.2, y"},
        {AxisMath::FormatValue("%s", 1.5), "1.5"},  // untrusted format, "%g"
        {AxisMath::FormatFixed(2500000.25, 2, true), "2'500'000.25"},
        {chart.HoverText(CDataPoint(32768.4, 0.000412)).toStdString(), "(32768Hz, 0.000412V)"},
        {chart.HoverText(CDataPoint(32768.4, 0.5)).toStdString(), "(32768Hz, 0.50V)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected);
}

}  // namespace
