// Recording files read back with the HDF5 C interface, also after the
// writing program was killed.
#include "CHdf5RecordingFile.h"
#include "TempFolder.h"

#include <gtest/gtest.h>
#include <hdf5.h>

#include <cmath>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Builds samples numbered from first. shift is the index across all blocks, locked alternates by
// position within the block, and every seventh overall index is Lost, so a reader can check each
// column after several blocks are joined.
std::vector<RecorderSample> Block(int first, int count)
{
    std::vector<RecorderSample> samples(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        RecorderSample& s = samples[static_cast<std::size_t>(i)];
        s.shift = first + i;
        s.amplitude = 0.5;
        s.locked = static_cast<std::int8_t>(i % 2);
        s.state = (first + i) % 7 == 0 ? SampleState::Lost : SampleState::Taken;
    }
    return samples;
}

// The header has one number with a unit, one number without, and one text; all of them come back
// as attributes of the file.
RecordingHeader Header()
{
    RecordingHeader header;
    header.rate = 2000.0;
    header.startTimeUtc = "2026-12-13T12:00:00.250Z";
    header.numbers = {{"CenterFrq", 155000.5, "Hz"}, {"OpMode", 0.0, ""}};
    header.texts = {{"Program", "Tarvik plus test"}};
    return header;
}

// Reads a whole dataset at the file root, converted to the given native type. Only the first
// extent is read into size, so the dataset is taken to be one-dimensional. An empty dataset yields
// an empty vector without a read.
template <class T>
std::vector<T> ReadColumn(hid_t file, const char* name, hid_t type)
{
    const hid_t set = H5Dopen2(file, name, H5P_DEFAULT);
    EXPECT_GE(set, 0) << name;
    const hid_t space = H5Dget_space(set);
    hsize_t size = 0;
    H5Sget_simple_extent_dims(space, &size, nullptr);
    std::vector<T> values(size);
    if (size > 0)
        H5Dread(set, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data());
    H5Sclose(space);
    H5Dclose(set);
    return values;
}

// NaN stands for a missing attribute; the killed-writer test relies on this to see that Complete
// was never written.
double ReadNumber(hid_t object, const char* name)
{
    double value = NAN;
    const hid_t attribute = H5Aopen(object, name, H5P_DEFAULT);
    if (attribute >= 0) {
        H5Aread(attribute, H5T_NATIVE_DOUBLE, &value);
        H5Aclose(attribute);
    }
    return value;
}

// Reads a string attribute in its own stored type. Returning c_str() cuts the text at the first
// NUL, which drops any padding. A missing attribute yields a marker that fails comparisons
// readably.
std::string ReadText(hid_t object, const char* name)
{
    const hid_t attribute = H5Aopen(object, name, H5P_DEFAULT);
    if (attribute < 0)
        return "(missing)";
    const hid_t type = H5Aget_type(attribute);
    std::string text(H5Tget_size(type), '\0');
    H5Aread(attribute, type, text.data());
    H5Tclose(type);
    H5Aclose(attribute);
    return text.c_str();
}

// Three blocks of 1000 give 3000 rows. Among 0 to 2999 there are 429 multiples of 7 (0, 7, ...,
// 2996), matching the Lost states Block writes; that count comes back as SamplesLost, and a clean
// Close sets Complete to 1.
TEST(RecordingFile, ReadsBackChannelsAndAttributes)
{
    TempFolder folder("tarvik-rec");
    const std::string path = folder / "r.h5";
    CHdf5RecordingFile file(path);
    ASSERT_TRUE(file.Open(Header())) << file.LastError();
    for (int b = 0; b < 3; ++b) {
        const auto block = Block(b * 1000, 1000);
        ASSERT_TRUE(file.Append(block.data(), block.size())) << file.LastError();
    }
    RecorderCounts counts;
    counts.taken = 2571;
    counts.lost = 429;
    ASSERT_TRUE(file.Close(counts)) << file.LastError();

    const hid_t h5 = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    ASSERT_GE(h5, 0);
    const auto shift = ReadColumn<double>(h5, "shift", H5T_NATIVE_DOUBLE);
    const auto locked = ReadColumn<signed char>(h5, "locked", H5T_NATIVE_SCHAR);
    const auto state = ReadColumn<unsigned char>(h5, "state", H5T_NATIVE_UCHAR);
    const auto phase = ReadColumn<double>(h5, "phase", H5T_NATIVE_DOUBLE);
    ASSERT_EQ(shift.size(), 3000u);
    ASSERT_EQ(state.size(), 3000u);
    for (std::size_t i = 0; i < shift.size(); ++i) {
        ASSERT_EQ(shift[i], double(i));
        // locked restarts its alternation in each block, hence the position modulo 1000 first.
        ASSERT_EQ(locked[i], static_cast<signed char>(i % 1000 % 2));
        // In the file, Taken is stored as 0 and Lost as 2.
        ASSERT_EQ(state[i], i % 7 == 0 ? 2 : 0);
        // Block never sets phase, and every phase read back is expected to be NaN.
        ASSERT_TRUE(std::isnan(phase[i]));
    }
    EXPECT_EQ(ReadNumber(h5, "SampleRate"), 2000.0);
    EXPECT_EQ(ReadText(h5, "StartTimeUtc"), "2026-12-13T12:00:00.250Z");
    EXPECT_EQ(ReadNumber(h5, "CenterFrq"), 155000.5);
    EXPECT_EQ(ReadText(h5, "CenterFrq_unit"), "Hz");
    EXPECT_EQ(ReadText(h5, "Program"), "Tarvik plus test");
    EXPECT_EQ(ReadNumber(h5, "SamplesLost"), 429.0);
    EXPECT_EQ(ReadNumber(h5, "Complete"), 1.0);
    const hid_t set = H5Dopen2(h5, "shift", H5P_DEFAULT);
    EXPECT_EQ(ReadText(set, "units"), "Hz");
    H5Dclose(set);
    H5Fclose(h5);
}

// An existing file is left untouched, and Open reports that it exists. A path inside a missing
// folder also fails, with a message.
TEST(RecordingFile, NeverReplacesAFile)
{
    TempFolder folder("tarvik-rec");
    const std::string path = folder / "old.h5";
    WriteFile(path, "precious");
    CHdf5RecordingFile file(path);
    EXPECT_FALSE(file.Open(Header()));
    EXPECT_NE(file.LastError().find("exists"), std::string::npos) << file.LastError();
    EXPECT_EQ(ReadFile(path), "precious");
    CHdf5RecordingFile nowhere(folder / "missing/r.h5");
    EXPECT_FALSE(nowhere.Open(Header()));
    EXPECT_FALSE(nowhere.LastError().empty());
}

// A child process appends five blocks of 700 and kills itself without Close. The parent must then
// read all 3500 rows and find no Complete attribute. _exit keeps the child from running the test
// framework's exit handlers; codes 3 and 4 name the step that failed.
TEST(RecordingFile, AKilledWriterLeavesEveryFlushedBlock)
{
    TempFolder folder("tarvik-rec");
    const std::string path = folder / "killed.h5";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CHdf5RecordingFile file(path);
        if (!file.Open(Header()))
            ::_exit(3);
        for (int b = 0; b < 5; ++b) {
            const auto block = Block(b * 700, 700);
            if (!file.Append(block.data(), block.size()))
                ::_exit(4);
        }
        ::raise(SIGKILL);  // never closed
        ::_exit(5);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Any _exit path ends the child normally rather than by signal, so a failed Open or Append
    // shows up here.
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    const hid_t h5 = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    ASSERT_GE(h5, 0);
    const auto shift = ReadColumn<double>(h5, "shift", H5T_NATIVE_DOUBLE);
    ASSERT_EQ(shift.size(), 3500u);
    EXPECT_EQ(shift.back(), 3499.0);
    EXPECT_TRUE(std::isnan(ReadNumber(h5, "Complete")));
    H5Fclose(h5);
}

}  // namespace

#include "CRecordingCsv.h"
#include "DecimalCommaLocale.h"

namespace {

// A decimal-comma locale is made active where one can be, and the text must still use points and
// semicolons. The 4 is the number of the first sample, so at the header's 2000 samples per second
// its time is 4/2000 = 0.002 s and the next is 0.0025 s.
TEST(RecordingCsv, ShortTraceAsTextWhateverTheLocale)
{
    const bool comma = DecimalCommaLocale::Activate();
    std::vector<RecorderSample> samples(2);
    // A kNotRead phase leaves its field empty, and a default-constructed lost sample leaves every
    // value column empty.
    samples[0] = {12.5, 0.25, RecorderSample::kNotRead, 1, SampleState::Taken};
    samples[1] = RecorderSample{};  // lost
    RecordingHeader header = Header();
    const std::string text = CRecordingCsv::Text(samples, 4, header);
    EXPECT_NE(text.find("# SampleRate = 2000\n"), std::string::npos) << text;
    EXPECT_NE(text.find("# CenterFrq = 155000.5\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Time [s];Shift [Hz];Amplitude [V];Phase [rad];Locked;State\n"
                        "0.002;12.5;0.25;;1;taken\n"
                        "0.0025;;;;;lost\n"),
              std::string::npos)
        << text;
    TempFolder folder("tarvik-rec");
    const auto written = CRecordingCsv::Write(folder / "t.csv", samples, 4, header);
    EXPECT_EQ(written.status, CFileTarget::Status::Written) << written.reason;
    // The written file must match Text byte for byte.
    EXPECT_EQ(ReadFile(folder / "t.csv"), text);
    // The locale is restored only if Activate changed it.
    if (comma)
        DecimalCommaLocale::Restore();
}

}  // namespace
