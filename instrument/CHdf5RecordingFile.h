#pragma once

#include "IRecordingSink.h"

#include <cstdint>
#include <string>

// A recording as an HDF5 file (the HDF5 C library): one extendible, chunked
// dataset per channel at the root, "shift" (Hz), "amplitude" (V), "phase"
// (rad), "locked" (1, 0, -1 not read) and "state" (SampleState: 0 taken,
// 1 late, 2 lost, 3 paused, 4 no box), each with a "units" attribute. The
// root's attributes hold the sample rate, the start time (UTC), the box's
// settings and calibration (a number's unit in "<name>_unit"), and at the
// end the counts of each kind of sample. Every block is flushed to the file
// before Append returns, so a program killed at any moment leaves a file
// that opens and holds every block up to the last one flushed.
//
// It never replaces a file: a target that exists is refused.
class CHdf5RecordingFile : public IRecordingSink {
public:
    static constexpr unsigned kChunk = 2048;  // samples per chunk

    explicit CHdf5RecordingFile(std::string path);

    // Why `path` cannot receive a recording ("" when it can): it exists,
    // or its folder does not.
    static std::string RefuseTarget(const std::string& path);
    ~CHdf5RecordingFile() override;

    CHdf5RecordingFile(const CHdf5RecordingFile&) = delete;
    CHdf5RecordingFile& operator=(const CHdf5RecordingFile&) = delete;

    bool Open(const RecordingHeader& header) override;
    bool Append(const RecorderSample* samples, std::size_t count) override;
    bool Close(const RecorderCounts& counts) override;
    std::string LastError() const override { return m_error; }
    std::string Path() const override { return m_path; }

    // Dataset names in column order.
    static constexpr const char* kShift = "shift";
    static constexpr const char* kAmplitude = "amplitude";
    static constexpr const char* kPhase = "phase";
    static constexpr const char* kLocked = "locked";
    static constexpr const char* kState = "state";

private:
    enum Channel {
        Shift,
        Amplitude,
        Phase,
        Locked,
        State,
        ChannelCount
    };
    bool Fail(const std::string& what);
    bool CreateChannels();
    bool WriteColumn(int channel, const void* data, std::size_t count);
    void CloseHandles();

    std::string m_path;
    std::string m_error;
    std::int64_t m_file = -1;
    std::int64_t m_sets[ChannelCount] = {-1, -1, -1, -1, -1};
    std::uint64_t m_size = 0;
};
