/*
 * Tests the text format and the Save path of CSweepFile. FormatLine writes frequency, amplitude
 * and phase as three semicolon-separated numbers with nine significant digits, ending in CR LF,
 * with the phase turned from radians into degrees. Save takes one line per sample from triples of
 * doubles, and frequencies run evenly from start to last. The tests also check that a failed save
 * leaves no file, or leaves the earlier file, and leaves no temporary file. Each fixture test gets
 * a fresh temporary folder and counts its entries.
 */
#include <gtest/gtest.h>

#include "CSweepFile.h"
#include "FileSizeLimit.h"
#include "NumberText.h"
#include "TempFolder.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Lines of the file, split at CR LF; any other line end, or a field that is
// not a whole number text, fails the test.
std::vector<std::vector<double>> ParseSweepFile(const std::string& text)
{
    std::vector<std::vector<double>> rows;
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t end = text.find("\r\n", begin);
        // A last line with no CR LF is reported and then dropped by the break, so the loop cannot
        // spin on the same offset.
        EXPECT_NE(end, std::string::npos) << "line without CR LF";
        if (end == std::string::npos)
            break;
        const std::string line = text.substr(begin, end - begin);
        // A bare LF inside a CR LF line would mean the line ends are mixed.
        EXPECT_EQ(line.find('\n'), std::string::npos);
        std::vector<double> fields;
        std::stringstream in(line);
        std::string field;
        while (std::getline(in, field, ';')) {
            const auto value = NumberText::ParseDouble(field);
            EXPECT_TRUE(value.has_value()) << "not a number: '" << field << "'";
            // NaN keeps the field in place, so the row's field count still matches and only the
            // bad value fails.
            fields.push_back(value.value_or(std::nan("")));
        }
        rows.push_back(fields);
        // Skips the two bytes of the CR LF.
        begin = end + 2;
    }
    return rows;
}

class SweepFileTest : public ::testing::Test {
protected:
    // Stops the test before any file is written if the temporary folder could not be made.
    void SetUp() override { ASSERT_FALSE(m_temp.Path().empty()); }

    std::size_t FilesInDir() const
    {
        // Counts every entry in the folder, so a leftover temporary file of any name raises the
        // count.
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()));
    }

    TempFolder m_temp;
    // Declared after m_temp, so m_temp is built first and its path is ready when this is
    // initialised.
    fs::path m_dir{m_temp.Path()};
};

struct LineCase {
    double frequency;
    double amplitude;
    double phaseRad;
    const char* text;
};

TEST(SweepFileLine, NineSignificantDigitsSemicolonsCrLf)
{
    // Nine significant digits: 123456.789012 becomes 123456.789, and pi/2 rad becomes 90. Since
    // 1234567890 needs ten digits, it takes the exponent form 1.23456789e+09. One radian becomes
    // 57.2957795.
    const LineCase cases[] = {
        {100000.0, 0.5, 0.0, "100000;0.5;0\r\n"},
        {123456.789012, 1.0 / 3.0, std::numbers::pi / 2, "123456.789;0.333333333;90\r\n"},
        {2.5e6, 1e-7, -std::numbers::pi, "2500000;1e-07;-180\r\n"},
        {1234567890.0, 12345.6789, 1.0, "1.23456789e+09;12345.6789;57.2957795\r\n"},
    };
    for (const LineCase& c : cases)
        EXPECT_EQ(CSweepFile::FormatLine(c.frequency, c.amplitude, c.phaseRad), c.text);
}

TEST_F(SweepFileTest, ParsesBackToTheSamples)
{
    const unsigned count = 5;
    const double start = 10000.0;
    const double last = 10000.0 + 4 * 333.333333;
    std::vector<double> samples;
    for (unsigned i = 0; i < count; ++i) {
        samples.push_back(0.001 * (i + 1) / 3.0);    // amplitude
        samples.push_back(-1.2345678901 + 0.7 * i);  // phase, radians
        samples.push_back(0.05);                     // deviation: not saved
    }
    const fs::path file = m_dir / "sweep.txt";
    ASSERT_TRUE(CSweepFile::Save(file.string(), samples.data(), count, start, last));

    const std::string text = ReadFile(file);
    const auto rows = ParseSweepFile(text);
    ASSERT_EQ(rows.size(), count);
    // With five samples the step is (last - start) / 4 = 333.333333, so the rows are 10000,
    // 10333.333333 and so on.
    const double step = (last - start) / (count - 1);
    double frequency = start;
    for (unsigned i = 0; i < count; ++i) {
        ASSERT_EQ(rows[i].size(), 3u) << "line " << i;
        // A relative tolerance of 1e-8 covers the rounding to nine significant digits, which is at
        // most 5e-9 relative.
        EXPECT_NEAR(rows[i][0], frequency, std::fabs(frequency) * 1e-8);
        EXPECT_NEAR(rows[i][1], samples[3 * i], std::fabs(samples[3 * i]) * 1e-8);
        const double degrees = samples[3 * i + 1] * 180.0 / std::numbers::pi;
        EXPECT_NEAR(rows[i][2], degrees, std::fabs(degrees) * 1e-8);
        frequency += step;
    }
    // The very first line is the first sample at the start frequency.
    EXPECT_EQ(text.rfind("10000;", 0), 0u) << "no header line";
    EXPECT_EQ(FilesInDir(), 1u) << "no temporary file left behind";
}

TEST_F(SweepFileTest, OneSampleWritesTheStartFrequency)
{
    const double sample[3] = {0.25, 0.0, 0.0};
    const fs::path file = m_dir / "one.txt";
    // With start equal to last, the one line carries the start frequency.
    ASSERT_TRUE(CSweepFile::Save(file.string(), sample, 1, 50000.0, 50000.0));
    EXPECT_EQ(ReadFile(file), "50000;0.25;0\r\n");
}

TEST_F(SweepFileTest, NoSamplesCreatesNoFile)
{
    const fs::path file = m_dir / "none.txt";
    const double sample[3] = {};
    EXPECT_FALSE(CSweepFile::Save(file.string(), sample, 0, 1.0, 2.0));
    EXPECT_EQ(FilesInDir(), 0u);
}

TEST_F(SweepFileTest, ReplacesAnEarlierFile)
{
    const fs::path file = m_dir / "sweep.txt";
    // The old content is longer, so an exact match below shows the file was replaced and not
    // overwritten in place with the tail left over.
    std::ofstream(file) << "older and longer content\r\nsecond line\r\n";
    const double sample[3] = {1.0, 0.0, 0.0};
    ASSERT_TRUE(CSweepFile::Save(file.string(), sample, 1, 1000.0, 1000.0));
    EXPECT_EQ(ReadFile(file), "1000;1;0\r\n");
}

TEST_F(SweepFileTest, UnwritablePathFails)
{
    const double sample[3] = {1.0, 0.0, 0.0};
    // A missing parent folder, a folder as the target and an empty path must each fail without
    // creating anything.
    EXPECT_FALSE(CSweepFile::Save((m_dir / "missing" / "x.txt").string(), sample, 1, 1.0, 1.0));
    EXPECT_FALSE(CSweepFile::Save(m_dir.string(), sample, 1, 1.0, 1.0));  // a folder
    EXPECT_FALSE(CSweepFile::Save("", sample, 1, 1.0, 1.0));
    EXPECT_EQ(FilesInDir(), 0u);
}

// A save that fails half way (here: the file-size limit is hit) leaves the
// earlier file as it was and no temporary file behind.
TEST_F(SweepFileTest, FailedSaveKeepsTheEarlierFile)
{
    const fs::path file = m_dir / "sweep.txt";
    const std::string earlier = "1000;1;0\r\n";
    std::ofstream(file, std::ios::binary) << earlier;

    // 1023 lines of this size come to far more than the 4096-byte limit, so the write stops part
    // way.
    std::vector<double> samples(3 * 1023, 0.123456789);
    bool saved_ok = true;
    {
        // The inner block ends the limit's lifetime before the file is read back.
        const FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.Set());
        saved_ok = CSweepFile::Save(file.string(), samples.data(), 1023, 1e4, 1e6);
    }

    EXPECT_FALSE(saved_ok);
    EXPECT_EQ(ReadFile(file), earlier);
    // Only the earlier file is left.
    EXPECT_EQ(FilesInDir(), 1u);
}

// Saving to a symbolic link writes the file it points to and keeps the link.
TEST_F(SweepFileTest, SymbolicLinkIsWrittenThrough)
{
    const fs::path real = m_dir / "real.txt";
    const fs::path link = m_dir / "link.txt";
    std::ofstream(real) << "old";
    fs::create_symlink(real, link);
    const double sample[3] = {2.0, 0.0, 0.0};
    ASSERT_TRUE(CSweepFile::Save(link.string(), sample, 1, 3000.0, 3000.0));
    // The link is still a link and was not replaced by a regular file.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadFile(real), "3000;2;0\r\n");
}

}  // namespace
