/*
 * Writes a recording to a new HDF5 file. Open checks the target, creates the file exclusively,
 * writes the root attributes and makes one empty, extendible dataset per channel. Append splits
 * each block of samples into per-channel columns, grows every dataset by the block, writes it at
 * the old end and flushes. Close adds the final counts and a Complete flag, then closes every
 * handle. m_size is the row count that all five datasets share, so Open must come before Append
 * and Close.
 */
#include "CHdf5RecordingFile.h"

#include <hdf5.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>
#include <vector>

// The handles live in std::int64_t members, so the build stops if hid_t has another width.
static_assert(std::is_same_v<hid_t, std::int64_t>, "hid_t is kept as a 64-bit integer");

namespace {

// The native type ids are values the library sets up at run time, so each entry holds a function
// that fetches its id instead of a constant.
struct ChannelInfo {
    const char* name;
    const char* units;
    hid_t (*type)();
};

hid_t Float64()
{
    return H5T_NATIVE_DOUBLE;
}
hid_t Int8()
{
    return H5T_NATIVE_SCHAR;
}
hid_t UInt8()
{
    return H5T_NATIVE_UCHAR;
}

// Indexed by the Channel enum in CreateChannels and WriteColumn, so the rows must keep the order
// Shift, Amplitude, Phase, Locked, State.
const ChannelInfo kChannels[] = {
    {CHdf5RecordingFile::kShift, "Hz", Float64},
    {CHdf5RecordingFile::kAmplitude, "V", Float64},
    {CHdf5RecordingFile::kPhase, "rad", Float64},
    {CHdf5RecordingFile::kLocked, "1 locked, 0 not locked, -1 not read", Int8},
    {CHdf5RecordingFile::kState, "0 taken, 1 late, 2 lost, 3 paused, 4 no box", UInt8},
};

// Writes a fixed-length, NUL-terminated string attribute sized to the text. A string type needs at
// least one byte, so empty text is stored as one NUL. The type and space are closed whether or not
// the write worked.
bool WriteText(hid_t object, const char* name, const std::string& text)
{
    const hid_t type = H5Tcopy(H5T_C_S1);
    H5Tset_size(type, text.empty() ? 1 : text.size());
    H5Tset_strpad(type, H5T_STR_NULLTERM);
    const hid_t space = H5Screate(H5S_SCALAR);
    const hid_t attribute = H5Acreate2(object, name, type, space, H5P_DEFAULT, H5P_DEFAULT);
    const char empty = '\0';
    const bool ok = attribute >= 0 && H5Awrite(attribute, type, text.empty() ? &empty : text.data()) >= 0;
    if (attribute >= 0)
        H5Aclose(attribute);
    H5Sclose(space);
    H5Tclose(type);
    return ok;
}

bool WriteNumber(hid_t object, const char* name, double value)
{
    const hid_t space = H5Screate(H5S_SCALAR);
    const hid_t attribute = H5Acreate2(object, name, H5T_NATIVE_DOUBLE, space, H5P_DEFAULT, H5P_DEFAULT);
    const bool ok = attribute >= 0 && H5Awrite(attribute, H5T_NATIVE_DOUBLE, &value) >= 0;
    if (attribute >= 0)
        H5Aclose(attribute);
    H5Sclose(space);
    return ok;
}

}  // namespace

CHdf5RecordingFile::CHdf5RecordingFile(std::string path) : m_path(std::move(path))
{
    // Failures are reported through LastError, not printed by the library.
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
}

CHdf5RecordingFile::~CHdf5RecordingFile()
{
    CloseHandles();
}

bool CHdf5RecordingFile::Fail(const std::string& what)
{
    m_error = what + " (" + m_path + ")";
    return false;
}

// lstat is used, so a dangling symbolic link also counts as an existing file. Any error other than
// ENOENT is reported rather than taken as free.
std::string CHdf5RecordingFile::RefuseTarget(const std::string& path)
{
    if (path.empty())
        return "no file name";
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0)
        return "the file exists; a recording never replaces a file";
    if (errno != ENOENT)
        return std::string("the target cannot be checked: ") + std::strerror(errno);
    // The folder is everything before the last slash: "data/run.h5" gives "data", "/run.h5" gives
    // "/", and "run.h5" gives ".".
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return "the folder " + folder + " does not exist";
    return {};
}

bool CHdf5RecordingFile::Open(const RecordingHeader& header)
{
    const std::string refusal = RefuseTarget(m_path);
    if (!refusal.empty())
        return Fail(refusal);
    // H5F_ACC_EXCL makes creation fail if a file appeared at the path after the check above.
    m_file = H5Fcreate(m_path.c_str(), H5F_ACC_EXCL, H5P_DEFAULT, H5P_DEFAULT);
    if (m_file < 0)
        return Fail("the file cannot be created");
    bool ok = WriteNumber(m_file, "SampleRate", header.rate) && WriteText(m_file, "SampleRate_unit", "Hz") &&
              WriteText(m_file, "StartTimeUtc", header.startTimeUtc);
    for (const auto& [name, text] : header.texts)
        ok = ok && WriteText(m_file, name.c_str(), text);
    for (const RecordingHeader::Number& number : header.numbers) {
        ok = ok && WriteNumber(m_file, number.name.c_str(), number.value);
        if (!number.unit.empty())
            ok = ok && WriteText(m_file, (number.name + "_unit").c_str(), number.unit);
    }
    // The partial file is removed, so a retry with the same path is not refused as existing.
    if (!ok || !CreateChannels()) {
        CloseHandles();
        ::unlink(m_path.c_str());
        return Fail("the file's header cannot be written");
    }
    // Flushed here, so a file whose program dies before the first block still opens with its
    // header.
    if (H5Fflush(m_file, H5F_SCOPE_LOCAL) < 0)
        return Fail("the file cannot be flushed");
    return true;
}

bool CHdf5RecordingFile::CreateChannels()
{
    // Each dataset starts with zero rows and no maximum. HDF5 allows this only for chunked layout,
    // here kChunk samples per chunk.
    const hsize_t none = 0;
    const hsize_t unlimited = H5S_UNLIMITED;
    const hsize_t chunk = kChunk;
    const hid_t space = H5Screate_simple(1, &none, &unlimited);
    const hid_t properties = H5Pcreate(H5P_DATASET_CREATE);
    H5Pset_chunk(properties, 1, &chunk);
    bool ok = space >= 0 && properties >= 0;
    // Stops at the first failure. Datasets made before it stay open until CloseHandles resets
    // them.
    for (int i = 0; ok && i < ChannelCount; ++i) {
        m_sets[i] = H5Dcreate2(m_file, kChannels[i].name, kChannels[i].type(), space, H5P_DEFAULT, properties,
                               H5P_DEFAULT);
        ok = m_sets[i] >= 0 && WriteText(m_sets[i], "units", kChannels[i].units);
    }
    H5Pclose(properties);
    H5Sclose(space);
    return ok;
}

// Grows one dataset to m_size + count rows and writes the block into the rows after the old end.
// For example, m_size 4096 and count 100 give an extent of 4196 and rows 4096 to 4195. m_size is
// not moved here, so every column of a block lands at the same offset.
bool CHdf5RecordingFile::WriteColumn(int channel, const void* data, std::size_t count)
{
    const hid_t set = m_sets[channel];
    const hsize_t size = m_size + count;
    if (H5Dset_extent(set, &size) < 0)
        return false;
    const hid_t fileSpace = H5Dget_space(set);
    const hsize_t start = m_size;
    const hsize_t n = count;
    const hid_t memorySpace = H5Screate_simple(1, &n, nullptr);
    bool ok = fileSpace >= 0 && memorySpace >= 0 &&
              H5Sselect_hyperslab(fileSpace, H5S_SELECT_SET, &start, nullptr, &n, nullptr) >= 0 &&
              H5Dwrite(set, kChannels[channel].type(), memorySpace, fileSpace, H5P_DEFAULT, data) >= 0;
    H5Sclose(memorySpace);
    H5Sclose(fileSpace);
    return ok;
}

// An empty block returns true without a flush. The columns are copied into contiguous arrays in
// each dataset's memory type.
bool CHdf5RecordingFile::Append(const RecorderSample* samples, std::size_t count)
{
    if (m_file < 0)
        return Fail("the file is not open");
    if (count == 0)
        return true;
    std::vector<double> shift(count), amplitude(count), phase(count);
    std::vector<std::int8_t> locked(count);
    std::vector<std::uint8_t> state(count);
    for (std::size_t i = 0; i < count; ++i) {
        shift[i] = samples[i].shift;
        amplitude[i] = samples[i].amplitude;
        phase[i] = samples[i].phase;
        locked[i] = samples[i].locked;
        state[i] = static_cast<std::uint8_t>(samples[i].state);
    }
    const bool ok = WriteColumn(Shift, shift.data(), count) &&
                    WriteColumn(Amplitude, amplitude.data(), count) &&
                    WriteColumn(Phase, phase.data(), count) && WriteColumn(Locked, locked.data(), count) &&
                    WriteColumn(State, state.data(), count);
    if (!ok)
        return Fail("a block could not be written to the file");
    // Advanced only after all five columns are written.
    m_size += count;
    if (H5Fflush(m_file, H5F_SCOPE_LOCAL) < 0)
        return Fail("a block could not be flushed to the file");
    return true;
}

// The counts are stored as doubles. Complete = 1 marks a file that was closed normally, and a file
// cut off earlier lacks it. The handles are closed even when the counts failed, and that failure
// is the one reported first.
bool CHdf5RecordingFile::Close(const RecorderCounts& counts)
{
    if (m_file < 0)
        return Fail("the file is not open");
    const bool ok = WriteNumber(m_file, "SamplesTaken", double(counts.taken)) &&
                    WriteNumber(m_file, "SamplesLate", double(counts.late)) &&
                    WriteNumber(m_file, "SamplesLost", double(counts.lost)) &&
                    WriteNumber(m_file, "SamplesPaused", double(counts.paused)) &&
                    WriteNumber(m_file, "SamplesNoBox", double(counts.noBox)) &&
                    WriteNumber(m_file, "SamplesOverrun", double(counts.overrun)) &&
                    WriteNumber(m_file, "Complete", 1.0);
    bool closed = true;
    for (std::int64_t& set : m_sets) {
        if (set >= 0 && H5Dclose(set) < 0)
            closed = false;
        set = -1;
    }
    if (H5Fclose(m_file) < 0)
        closed = false;
    m_file = -1;
    if (!ok)
        return Fail("the final counts could not be written");
    if (!closed)
        return Fail("the file could not be closed");
    return true;
}

// Ignores errors and resets each handle to -1, so a second call, or the destructor after Close,
// does nothing.
void CHdf5RecordingFile::CloseHandles()
{
    for (std::int64_t& set : m_sets) {
        if (set >= 0)
            H5Dclose(set);
        set = -1;
    }
    if (m_file >= 0)
        H5Fclose(m_file);
    m_file = -1;
}
