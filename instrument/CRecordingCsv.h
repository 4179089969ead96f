#pragma once

#include "CFileTarget.h"
#include "RecorderSample.h"
#include "RecordingHeader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A short recorded trace as text: "# key = value" lines (rate, start time,
// settings, calibration), a column-name line, then one line per sample,
// "time;shift;amplitude;phase;locked;state", ';'-separated, numbers in the
// shortest text that reads back exactly, a value not read left empty. The
// time counts from the recording's start (sample n at n / rate).
class CRecordingCsv {
public:
    // More rows than this belong in the recording's HDF5 file.
    static constexpr std::size_t kMaxRows = 1000000;

    static std::string Text(const std::vector<RecorderSample>& samples, std::uint64_t firstIndex,
                            const RecordingHeader& header);
    // Written safely (CFileTarget); refused for more than kMaxRows samples.
    static CFileTarget::Result Write(const std::string& path, const std::vector<RecorderSample>& samples,
                                     std::uint64_t firstIndex, const RecordingHeader& header);
};
