/*
 * Checks the sweep text format against a fixed golden text, then round-trips records through files
 * in both formats and exercises the reader's refusals. Each record is four samples of amplitude,
 * phase in radians and deviation, built by FromBuffer from the shared sample array. The file keeps
 * nine significant digits and phase in degrees, so read-back values are compared with Rounded
 * rather than with the exact record. The last tests check that reading rejects files that are not
 * ordinary files and that a decimal-comma locale changes nothing.
 */
#include <gtest/gtest.h>

#include "CSweepFile.h"
#include "DecimalCommaLocale.h"
#include "NumberText.h"
#include "TempFolder.h"

#include <cmath>
#include <numbers>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using Format = CSweepFile::Format;

// Four samples (amplitude, phase in radians, deviation) over three steps.
const std::vector<double> kSamples = {
    0.5,  0.0,        0.01, 1.0 / 3.0, std::numbers::pi / 2, 0.01, 1e-7, -std::numbers::pi,
    0.01, 12345.6789, 1.0,  0.01,
};
constexpr double kStart = 100000.0;
constexpr double kLast = 100000.0 + 3 * 333.333333;
// Made independently with Python's "%.9g" formatting.
constexpr const char* kGolden = "100000;0.5;0\r\n100333.333;0.333333333;90\r\n"
                                "100666.667;1e-07;-180\r\n101000;12345.6789;57.2957795\r\n";

SweepRecord Record()
{
    // The third value of each sample is dropped; the golden lines carry only frequency, amplitude
    // and phase.
    return CSweepFile::FromBuffer(kSamples.data(), 4, kStart, kLast);
}

// The record as the file's nine digits keep it.
SweepRecord Rounded(const SweepRecord& record)
{
    SweepRecord rounded;
    for (std::size_t i = 0; i < record.Size(); ++i) {
        rounded.frequencies.push_back(
            *NumberText::ParseDouble(NumberText::General(record.frequencies[i], 9)));
        rounded.amplitudes.push_back(*NumberText::ParseDouble(NumberText::General(record.amplitudes[i], 9)));
        // Phase is rounded in degrees, as the file stores it, then turned back into radians; 1
        // radian gives 57.2957795 degrees, as in the golden text.
        const double degrees =
            *NumberText::ParseDouble(NumberText::General(record.phases[i] * 180.0 / std::numbers::pi, 9));
        rounded.phases.push_back(degrees * std::numbers::pi / 180.0);
    }
    return rounded;
}

const SweepHeader kHeader = {
    {"Program", "Tarvik plus 1.0.0.1"}, {"CenterFrq", "155000"}, {"FitQuality", "249.987"}};

TEST(SweepFileFormat, LegacyTextIsByteIdentical)
{
    EXPECT_EQ(CSweepFile::Text(Record(), Format::Legacy), kGolden);
    // Legacy output ignores any header given to it.
    EXPECT_EQ(CSweepFile::Text(Record(), Format::Legacy, kHeader), kGolden)
        << "the legacy format has no header";
}

TEST(SweepFileFormat, HeaderFormatPutsKeysAndColumnsBeforeTheSameLines)
{
    const std::string expected = std::string("# Tarvik plus frequency sweep\r\n"
                                             "# Program = Tarvik plus 1.0.0.1\r\n"
                                             "# CenterFrq = 155000\r\n"
                                             "# FitQuality = 249.987\r\n") +
                                 CSweepFile::kColumnLine + "\r\n" + kGolden;
    EXPECT_EQ(CSweepFile::Text(Record(), Format::Header, kHeader), expected);
    // A value never breaks its line.
    const std::string text = CSweepFile::Text(Record(), Format::Header, {{"FitMessage", "two\r\nlines"}});
    // The CR LF inside the value comes out as two spaces, so the header line ends only at its own
    // CR LF.
    EXPECT_NE(text.find("# FitMessage = two  lines\r\n"), std::string::npos);
}

// Both formats: file written, read back equal (to the nine digits), and
// written again byte for byte.
TEST(SweepFileFormat, RoundTripsThroughAFile)
{
    TempFolder temp;
    for (Format format : {Format::Legacy, Format::Header}) {
        SCOPED_TRACE(format == Format::Legacy ? "legacy" : "header");
        const std::string path = temp / "sweep.csv";
        const CSweepFile::SaveResult saved = CSweepFile::Write(path, Record(), format, kHeader);
        ASSERT_EQ(saved.status, CSweepFile::SaveStatus::Written) << saved.reason;
        const CSweepFile::ReadResult read = CSweepFile::Read(path);
        ASSERT_TRUE(read.ok) << read.error;
        EXPECT_EQ(read.format, format);
        // Exact equality holds only because Rounded reproduces the nine-digit rounding that Write
        // applies.
        EXPECT_EQ(read.record.frequencies, Rounded(Record()).frequencies);
        EXPECT_EQ(read.record.amplitudes, Rounded(Record()).amplitudes);
        for (std::size_t i = 0; i < read.record.Size(); ++i)
            EXPECT_NEAR(read.record.phases[i], Record().phases[i], 1e-8);
        EXPECT_EQ(read.header, format == Format::Header ? kHeader : SweepHeader{});
        // Writing the read record again must give the same bytes, so nothing is lost or
        // reformatted in a second pass.
        EXPECT_EQ(CSweepFile::Text(read.record, format, read.header), ReadFile(path));
    }
}

TEST(SweepFileFormat, ReaderTakesLineFeedsAndAMissingLastLineEnd)
{
    // A comment with no key is skipped, and the key and value are split at the first " = ",
    // leaving "a = b" whole; -90 degrees reads as -pi/2.
    const CSweepFile::ReadResult read =
        CSweepFile::Parse("# note without a key\n# Key_2 = a = b\n10;1;-90\n20;2;0");
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.record.Size(), 2u);
    EXPECT_EQ(read.header, (SweepHeader{{"Key_2", "a = b"}}));
    EXPECT_DOUBLE_EQ(read.record.phases[0], -std::numbers::pi / 2);
    ASSERT_NE(CSweepFile::Find(read.header, "Key_2"), nullptr);
    EXPECT_EQ(CSweepFile::Find(read.header, "Missing"), nullptr);
}

struct BadText {
    const char* name;
    std::string text;
    unsigned line;
    const char* says;
};

TEST(SweepFileFormat, ReaderRefusesGarbageWithItsLineNumber)
{
    const std::string columns = std::string(CSweepFile::kColumnLine) + "\r\n";
    // A line of 0 marks errors about the whole text rather than one line; line numbers count from
    // 1.
    const BadText cases[] = {
        {"a word", "1;2;3\r\nabc\r\n", 2, "not a number"},
        {"two fields", "1;2\r\n", 1, "found 2 fields"},
        {"four fields", "1;2;3;4\r\n", 1, "more than three"},
        {"decimal comma", "1;2,5;3\r\n", 1, "field 2"},
        {"trailing text", "1;2;3x\r\n", 1, "field 3"},
        {"not finite", "1;inf;3\r\n", 1, "field 2"},
        {"empty field", "1;;3\r\n", 1, "field 2"},
        {"empty line", "1;2;3\r\n\r\n4;5;6\r\n", 2, "empty line"},
        {"comment after the data", "1;2;3\r\n# late = 1\r\n", 2, "after the samples"},
        {"columns after the data", "1;2;3\r\n" + columns, 2, "after the samples"},
        {"key twice", "# a = 1\r\n# a = 2\r\n1;2;3\r\n", 2, "given twice"},
        {"NUL byte", std::string("1;2;3\r\n1;2\0;3\r\n", 15), 2, "field 2"},
        {"no samples", "# a = 1\r\n" + columns, 0, "no samples"},
        {"empty file", "", 0, "no samples"},
    };
    for (const BadText& c : cases) {
        SCOPED_TRACE(c.name);
        const CSweepFile::ReadResult read = CSweepFile::Parse(c.text);
        EXPECT_FALSE(read.ok);
        EXPECT_EQ(read.line, c.line);
        EXPECT_NE(read.error.find(c.says), std::string::npos) << read.error;
        // Only errors tied to a line must begin with "line N: ".
        if (c.line) {
            EXPECT_EQ(read.error.rfind("line " + std::to_string(c.line) + ": ", 0), 0u) << read.error;
        }
    }
}

// What is not an ordinary file is refused at once, a FIFO without waiting
// for a writer.
TEST(SweepFileFormat, ReaderRefusesWhatIsNoFile)
{
    TempFolder temp;
    ASSERT_EQ(::mkfifo((temp / "fifo").c_str(), 0644), 0);
    // The FIFO has no writer, so a reader that opened it before checking its type would block
    // here.
    EXPECT_FALSE(CSweepFile::Read(temp / "fifo").ok);
    EXPECT_FALSE(CSweepFile::Read(temp.Path()).ok);
    const CSweepFile::ReadResult missing = CSweepFile::Read(temp / "missing.csv");
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.error.find("missing.csv"), std::string::npos);
}

// Under a decimal-comma locale the file still has decimal points and reads
// back the same.
TEST(SweepFileFormat, DecimalCommaLocaleChangesNothing)
{
    // Everything that depends on the locale is done first and the locale is restored before any
    // assertion, so a failed ASSERT cannot leave the comma locale active for later tests.
    ASSERT_TRUE(DecimalCommaLocale::Activate()) << "the decimal-comma locale could not be generated";
    const std::string legacy = CSweepFile::Text(Record(), Format::Legacy);
    const std::string header =
        CSweepFile::Text(Record(), Format::Header, {{"FitQuality", NumberText::Shortest(249.5)}});
    TempFolder temp;
    const CSweepFile::SaveResult saved = CSweepFile::Write(temp / "de.csv", Record(), Format::Legacy);
    const CSweepFile::ReadResult read = CSweepFile::Parse(header);
    DecimalCommaLocale::Restore();

    EXPECT_EQ(legacy, kGolden);
    EXPECT_EQ(header.find(','), std::string::npos);
    ASSERT_EQ(saved.status, CSweepFile::SaveStatus::Written);
    EXPECT_EQ(ReadFile(temp / "de.csv"), kGolden);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.record.frequencies, Rounded(Record()).frequencies);
}

}  // namespace
