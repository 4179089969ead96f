/*
 * Checks the status-text helpers against fixed tables. FormatFrequency prints hertz with two
 * decimals and apostrophe-grouped digits. FormatWithScale writes a measured text over a
 * right-aligned scale value in a fixed width, capped by the buffer size. BuildStatusText turns a
 * StatusSnapshot into a message and a four-line area. Every BuildStatusText case starts from one
 * locked PLL snapshot and changes only a few fields.
 */
#include "StatusText.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

struct FrequencyCase {
    double hz;
    const char* text;
};

class FormatFrequencyTable : public ::testing::TestWithParam<FrequencyCase> {};

TEST_P(FormatFrequencyTable, TwoDecimalsGroupedDigits)
{
    EXPECT_EQ(FormatFrequency(GetParam().hz).toStdString(), GetParam().text);
}

// Rounding is to two places, so 999.994 gives 999.99. Grouping starts from the decimal point, and
// the minus sign comes before the first group.
INSTANTIATE_TEST_SUITE_P(Values, FormatFrequencyTable,
                         ::testing::Values(FrequencyCase{12345.678, "12'345.68Hz"},
                                           FrequencyCase{-1234.0, "-1'234.00Hz"},
                                           FrequencyCase{1234567.891, "1'234'567.89Hz"},
                                           FrequencyCase{120000.0, "120'000.00Hz"},
                                           FrequencyCase{999.994, "999.99Hz"}, FrequencyCase{0.0, "0.00Hz"}));

// width is the field the scale is right-aligned in, digits is the number of significant digits of
// the scaled value, and expected is the whole field.
struct ScaleCase {
    const char* text;
    int width;
    int digits;
    const char* unit;
    double value;
    const char* expected;
};

class FormatWithScaleTable : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(FormatWithScaleTable, TextLeftScaleRight)
{
    const ScaleCase& c = GetParam();
    const QString result = FormatWithScale(QString::fromUtf8(c.text), StatusBufferSize, c.width, c.digits,
                                           QString::fromUtf8(c.unit), c.value);
    EXPECT_EQ(result.toStdString(), c.expected);
}

// A worked case: 0.5 V with 3 digits becomes "500mV", which is 5 characters, so 17 spaces fill the
// 22. In the long-text case the 18 characters of "1'234'567'890.12Hz" cover the first 18 of "
// 1.464kHz/V", which leaves its last 4, "Hz/V".
INSTANTIATE_TEST_SUITE_P(Values, FormatWithScaleTable,
                         ::testing::Values(
                             // Milli, none and kilo; the scale right-aligned in 22 characters.
                             ScaleCase{"", 22, 3, "V", 0.5, "                 500mV"},
                             ScaleCase{"", 22, 4, "Hz/V", 1464.0, "            1.464kHz/V"},
                             ScaleCase{"", 22, 4, "Hz/V", 18.310546875, "             18.31Hz/V"},
                             ScaleCase{"", 22, 3, "V", 1.0, "                    1V"},
                             ScaleCase{"", 22, 3, "V", 999.0, "                  999V"},
                             ScaleCase{"", 22, 3, "V", 1000.0, "                   1kV"},
                             // Negative scales keep their sign; the degree sign is one character.
                             ScaleCase{"", 22, 4, "Hz/V", -18.310546875, "            -18.31Hz/V"},
                             ScaleCase{"", 22, 3, "\u00B0/V", 12.732395, "               12.7\u00B0/V"},
                             // The measured text overwrites the padding.
                             ScaleCase{" -", 22, 3, "V", 0.5, " -               500mV"},
                             ScaleCase{"155'012.50Hz", 22, 3, "V", 1.41, "155'012.50Hz     1.41V"},
                             // A text longer than the padding overwrites the scale and may run on.
                             ScaleCase{"1'234'567'890.12Hz", 22, 4, "Hz/V", 1464.0, "1'234'567'890.12HzHz/V"},
                             ScaleCase{"out of range and then some", 22, 3, "V", 0.5,
                                       "out of range and then some"}));

TEST(FormatWithScale, NeverExceedsTheBuffer)
{
    const QString longText(80, QLatin1Char('x'));
    // Whether the text or the width is the longer, the result is cut to one less than
    // StatusBufferSize.
    EXPECT_EQ(FormatWithScale(longText, StatusBufferSize, 22, 3, "V", 0.5).size(), StatusBufferSize - 1);
    EXPECT_EQ(FormatWithScale(QString(), StatusBufferSize, 70, 3, "V", 0.5).size(), StatusBufferSize - 1);
}

// A locked PLL-mode state: every case below changes a few fields.
StatusSnapshot LockedPll()
{
    // Auto and Guard on the status line come from inputAutoGain and autoTipGuard, as the NoFlags
    // case shows. outputPol 1 is the positive polarity, and 0 adds Neg.
    StatusSnapshot s;
    s.portOpen = true;
    s.detected = true;
    s.locked = 1;
    s.amplitudeStatus = 0;
    s.opMode = 0;
    s.currentFrq = 155012.5;
    s.frqShift = 12.5;
    s.inputAutoGain = 1;
    s.outputPol = 1;
    s.autoTipGuard = 1;
    s.inputFullScale = 1.41;
    s.outputScale = 18.310546875;
    s.outputSensitivity = 18.310546875;
    s.outputGainFactor = 1.0;
    s.phaseSensitivity = 1.0 / 4.5;
    return s;
}

TEST(BuildStatusText, LockedPllModeLines)
{
    const StatusText text = BuildStatusText(LockedPll());
    // dF and Output both show frqShift here. The output scale, 18.310546875, is printed with four
    // digits as 18.31Hz/V, and each line ends with CR LF.
    EXPECT_EQ(text.area.toStdString(), "Input : 155'012.50Hz     1.41V\r\n"
                                       "dF    : 12.50Hz      18.31Hz/V\r\n"
                                       "Output: 12.50Hz      18.31Hz/V\r\n"
                                       "Status: Locked Auto Guard\r\n");
    EXPECT_EQ(text.message.toStdString(), "System ready");
}

// The lock-in mode with a reading of 0.123 V at 0.5 rad.
void LockInReading(StatusSnapshot& s)
{
    // opMode 3 selects the lock-in columns. 0.5 rad is printed as 28.65 degrees, since 0.5 × 180 /
    // π ≈ 28.648.
    s.opMode = 3;
    s.lockInAmplitude = 0.123;
    s.lockInPhase = 0.5;
}

struct StatusCase {
    const char* name;
    void (*change)(StatusSnapshot&);
    const char* message;
    // These are prefixes only, because each column is padded to 22 characters. The status field is
    // compared whole.
    const char* input;  // start of the value column of each line
    const char* shift;
    const char* output;
    const char* status;  // whole status line
};

class BuildStatusTable : public ::testing::TestWithParam<StatusCase> {};

TEST_P(BuildStatusTable, MessageAndColumns)
{
    const StatusCase& c = GetParam();
    StatusSnapshot s = LockedPll();
    c.change(s);
    const StatusText text = BuildStatusText(s);
    EXPECT_EQ(text.message.toStdString(), c.message);

    QStringList lines = text.area.split(QStringLiteral("\r\n"));
    // Splitting on CR LF after the fourth line leaves an empty fifth piece, so 5 pieces means
    // exactly four terminated lines.
    ASSERT_EQ(lines.size(), 5);  // four lines, each ended by CR LF
    EXPECT_TRUE(lines[4].isEmpty());
    const QStringList heads = {"Input : ", "dF    : ", "Output: ", "Status: "};
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(lines[i].startsWith(heads[i])) << lines[i].toStdString();
    // The 8 characters skipped are the line head, such as "Input : ".
    const auto column = [&](int i) { return lines[i].mid(8); };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(column(i).size(), 22) << column(i).toStdString();
    EXPECT_TRUE(column(0).startsWith(QString::fromUtf8(c.input))) << column(0).toStdString();
    EXPECT_TRUE(column(1).startsWith(QString::fromUtf8(c.shift))) << column(1).toStdString();
    EXPECT_TRUE(column(2).startsWith(QString::fromUtf8(c.output))) << column(2).toStdString();
    EXPECT_EQ(column(3).toStdString(), c.status);
}

// The message follows a priority order. A down link, an undetected box or a lost lock shows " - "
// in every value column and UnLocked. The lock message wins over an amplitude warning, and
// linkError is appended in parentheses only when the link is down or the box is not detected.
INSTANTIATE_TEST_SUITE_P(
    States, BuildStatusTable,
    ::testing::Values(
        StatusCase{"Unlocked", [](StatusSnapshot& s) { s.locked = 0; }, "Inputfrequency out of lockrange!",
                   " - ", " - ", " - ", "UnLocked Auto Guard"},
        StatusCase{"LinkDown", [](StatusSnapshot& s) { s.portOpen = false; }, "Communication down", " - ",
                   " - ", " - ", "UnLocked Auto Guard"},
        StatusCase{"NotDetected", [](StatusSnapshot& s) { s.detected = false; },
                   "Tarvik plus Hardware not detected!", " - ", " - ", " - ", "UnLocked Auto Guard"},
        StatusCase{"LinkDownWithReason",
                   [](StatusSnapshot& s) {
                       s.portOpen = false;
                       s.linkError = QStringLiteral("ppdev: cannot open /dev/parport0 (Permission denied)");
                   },
                   "Communication down (ppdev: cannot open /dev/parport0 (Permission denied))", " - ", " - ",
                   " - ", "UnLocked Auto Guard"},
        StatusCase{"NotDetectedWithReason",
                   [](StatusSnapshot& s) {
                       s.detected = false;
                       s.linkError = QStringLiteral("ppdev: reading the port failed: No such device");
                   },
                   "Tarvik plus Hardware not detected! (ppdev: reading the port failed: No such device)",
                   " - ", " - ", " - ", "UnLocked Auto Guard"},
        StatusCase{"ReasonOnlyWhereTheLinkIsDown",
                   [](StatusSnapshot& s) { s.linkError = QStringLiteral("an old failure"); }, "System ready",
                   "155'012.50Hz ", "12.50Hz ", "12.50Hz ", "Locked Auto Guard"},
        StatusCase{"AmplitudeLow", [](StatusSnapshot& s) { s.amplitudeStatus = -1; },
                   "Input amplitude too low.", "155'012.50Hz ", "12.50Hz ", "12.50Hz ", "Locked Auto Guard"},
        StatusCase{"AmplitudeHigh", [](StatusSnapshot& s) { s.amplitudeStatus = 1; },
                   "Input amplitude too high.", "155'012.50Hz ", "12.50Hz ", "12.50Hz ", "Locked Auto Guard"},
        StatusCase{"UnlockedBeatsAmplitude",
                   [](StatusSnapshot& s) {
                       // Both faults are set at once so the case shows which message wins.
                       s.locked = 0;
                       s.amplitudeStatus = 1;
                   },
                   "Inputfrequency out of lockrange!", " - ", " - ", " - ", "UnLocked Auto Guard"},
        StatusCase{"OutputBeyondTenVolts", [](StatusSnapshot& s) { s.frqShift = 200.0; }, "System ready",
                   "155'012.50Hz ", "200.00Hz ", "out of range ", "Locked Auto Guard"},
        StatusCase{"NegativePolarity", [](StatusSnapshot& s) { s.outputPol = 0; }, "System ready",
                   "155'012.50Hz ", "12.50Hz ", "-12.50Hz    -18.31Hz/V", "Locked Auto Neg Guard"},
        StatusCase{"NoFlags",
                   [](StatusSnapshot& s) {
                       // With both flags cleared, the status line is just "Locked".
                       s.inputAutoGain = 0;
                       s.autoTipGuard = 0;
                   },
                   "System ready", "155'012.50Hz ", "12.50Hz ", "12.50Hz ", "Locked"},
        StatusCase{"LockInLocked", LockInReading, "System ready", "0.123V ", "28.65\u00B0 ",
                   "28.65\u00B0         12.7\u00B0/V", "Locked Auto"},
        StatusCase{"LockInUnlockedKeepsValues",
                   [](StatusSnapshot& s) {
                       LockInReading(s);
                       // In lock-in mode the values stay visible when unlocked, and the status
                       // line loses its lock word but keeps its leading space.
                       s.locked = 0;
                   },
                   "System ready", "0.123V ", "28.65\u00B0 ", "28.65\u00B0 ", " Auto"},
        StatusCase{"LockInNegative",
                   [](StatusSnapshot& s) {
                       LockInReading(s);
                       s.outputPol = 0;
                   },
                   "System ready", "0.123V ", "28.65\u00B0 ", "-28.65\u00B0       -12.7\u00B0/V",
                   "Locked Auto Neg"},
        StatusCase{"LockInSaturated",
                   [](StatusSnapshot& s) {
                       s.opMode = 3;
                       // A gain factor of 100 divides the 12.7 degree/V scale down to 127m. The
                       // amplitude is left unset, and the case expects it printed as 0V.
                       s.outputGainFactor = 100.0;
                       s.lockInPhase = 0.5;
                   },
                   "System ready", "0V ", "28.65\u00B0 ", "out of range   127m\u00B0/V", "Locked Auto"}),
    [](const ::testing::TestParamInfo<StatusCase>& p) { return std::string(p.param.name); });

}  // namespace
