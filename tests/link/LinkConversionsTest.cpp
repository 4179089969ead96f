/*
 * Checks CPLLBasic's unit conversions on a fake port: frequency and phase words, lock range
 * widths, scales, gain factors, filter bandwidths and clamping, both before and after Open changes
 * the calibration. DefaultsAtConstruction also shows that building a link makes no port calls.
 */
#include "CPLLBasic.h"
#include "FakePortIO.h"

#include <gtest/gtest.h>

#include <limits>
#include <numbers>

namespace {

constexpr double Pi = std::numbers::pi;

class LinkConversions : public ::testing::Test {
protected:
    FakePortIO port;
    CountingDelay delay;
    CPLLBasic link{port, delay};
};

TEST_F(LinkConversions, FrequencyWordRoundTripAtDefaultReference)
{
    // The expected words equal f / reference × 2^32 with the fraction dropped: 100000 / 24e6 ×
    // 4294967296 ≈ 17895697.07.
    EXPECT_EQ(link.FrequencyToWord(100000.0), 17895697u);
    EXPECT_EQ(link.FrequencyToWord(100000.0), 0x1111111u);
    // Converting back gives the frequency the word actually stands for, just under 100 kHz.
    EXPECT_DOUBLE_EQ(link.WordToFrequency(17895697), 99999.99962747097);
    EXPECT_EQ(link.GetFrequencyWord(), 17895697u);
    // A signed word turns into a negative frequency (the converter's shifts).
    EXPECT_DOUBLE_EQ(link.WordToFrequency(-262144), -1464.84375);
}

TEST_F(LinkConversions, FrequencyToWordStaysDefinedOutsideTheWordRange)
{
    EXPECT_EQ(link.FrequencyToWord(std::numeric_limits<double>::quiet_NaN()), 0u);
    // Input outside the word range saturates at the top word, and NaN maps to 0.
    EXPECT_EQ(link.FrequencyToWord(1e12), 0xFFFFFFFFu);
}

TEST_F(LinkConversions, WidthsScalesAndFactors)
{
    struct Case {
        int index;
        double lockWidth, outputScale, gainFactor, inputGainScale;
    };
    const double s = 10.0 / 7.07;
    // The widths equal reference / 2^16 × 2^index, e.g. 24e6 / 65536 = 366.2109375 at index 0, and
    // each output scale is its width / 20. Index −1 gives half the width of index 0, with zero
    // factors.
    const Case cases[] = {
        {0, 366.2109375, 18.310546875, 0.1, s * 1.0}, {1, 732.421875, 36.62109375, 1.0, s * 5.7},
        {2, 1464.84375, 73.2421875, 10.0, s * 32.49}, {3, 2929.6875, 146.484375, 100.0, s * 185.193},
        {4, 5859.375, 292.96875, 0.0, s * 1055.6},    {-1, 183.10546875, 9.1552734375, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_DOUBLE_EQ(link.LockRangeWidth(c.index), c.lockWidth);
        EXPECT_DOUBLE_EQ(link.OutputScale(c.index), c.outputScale);
        EXPECT_DOUBLE_EQ(link.OutputGainFactor(c.index), c.gainFactor);
        EXPECT_DOUBLE_EQ(link.InputGainScale(c.index), c.inputGainScale);
    }
    // The output sensitivities equal the output scale at the second index divided by the gain
    // factor at the first: 18.310546875 / 1.0 and 146.484375 / 100.
    EXPECT_DOUBLE_EQ(link.InputFullScale(0), 7.07);
    EXPECT_DOUBLE_EQ(link.OutputSensitivity(1, 0), 18.310546875);
    EXPECT_DOUBLE_EQ(link.OutputSensitivity(3, 3), 1.46484375);
    EXPECT_DOUBLE_EQ(link.PhaseSensitivity(), 1.0 / 4.5);
}

TEST_F(LinkConversions, FilterBandwidthDependsOnHardwareType)
{
    struct Case {
        int index;
        double standard, lowFrequency;
    };
    const Case cases[] = {{0, 1300, 200}, {1, 400, 100}, {2, 120, 50}, {3, 1300, 200}, {-1, 1300, 200}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(link.OutputFilterBandwidth(c.index), c.standard) << c.index;
    // Hardware type 2 switches every index to the low-frequency table; indices 3 and −1 take index
    // 0's value in both tables.
    link.Open(1, 24e6, 4.5, 7.07, 2);
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(link.OutputFilterBandwidth(c.index), c.lowFrequency) << c.index;
}

TEST_F(LinkConversions, PhaseWords)
{
    EXPECT_EQ(link.PhaseToWord(0.0), 0);
    // A full turn is 16384, so π gives 8192 and 1.5π gives 12288.
    EXPECT_EQ(link.PhaseToWord(Pi), 8192);
    EXPECT_EQ(link.PhaseToWord(1.5 * Pi), 12288);
    EXPECT_DOUBLE_EQ(link.WordToPhase(4096), Pi / 2);
    EXPECT_DOUBLE_EQ(link.WordToPhase(16384), 2 * Pi);
}

TEST_F(LinkConversions, ClampFrequency)
{
    struct Case {
        int hardwareType;
        double in, out;
        bool changed;
    };
    const Case cases[] = {
        {1, 100000.0, 100000.0, false}, {1, 2.6e6, 2.5e6, true},    {1, 9000.0, 9260.0, true},
        {1, 9260.0, 9260.0, false},     {2, 9000.0, 9000.0, false}, {2, 500.0, 817.0, true},
        {1, -5.0, 9260.0, true},
    };
    for (const Case& c : cases) {
        // Type 1 clamps into 9260 to 2.5e6, including negative input, and type 2 lowers the lower
        // limit to 817. The return value says whether f changed.
        link.Open(1, 24e6, 4.5, 7.07, c.hardwareType);
        double f = c.in;
        EXPECT_EQ(link.ClampFrequency(f), c.changed) << c.in;
        EXPECT_DOUBLE_EQ(f, c.out) << c.in;
    }
}

TEST_F(LinkConversions, ConversionsFollowTheCalibrationOfOpen)
{
    // With reference 12e6 the width halves to 183.10546875 and the word doubles; phase sensitivity
    // is 1 / 2.0, and the input gain scale is 10 / 5.0 × 1.
    link.Open(1, 12e6, 2.0, 5.0, 1);
    EXPECT_DOUBLE_EQ(link.LockRangeWidth(0), 183.10546875);
    EXPECT_DOUBLE_EQ(link.PhaseSensitivity(), 0.5);
    EXPECT_DOUBLE_EQ(link.InputGainScale(0), 2.0);
    EXPECT_EQ(link.FrequencyToWord(100000.0), 35791394u);
}

TEST_F(LinkConversions, DefaultsAtConstruction)
{
    EXPECT_EQ(link.ControlWord(), 0x2908u);
    EXPECT_EQ(link.GetPortBase(), 0u);
    EXPECT_DOUBLE_EQ(link.GetRefFrq(), 24e6);
    EXPECT_DOUBLE_EQ(link.GetPhaseCoefficient(), 4.5);
    EXPECT_DOUBLE_EQ(link.GetAmplitudeCoefficient(), 7.07);
    EXPECT_EQ(link.GetHardwareType(), 1);
    EXPECT_DOUBLE_EQ(link.GetMaxFrequency(), 2.5e6);
    EXPECT_DOUBLE_EQ(link.GetMinFrequency(), 9260.0);
    EXPECT_TRUE(port.calls.empty());
}

}  // namespace
