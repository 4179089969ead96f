#pragma once

#include "RecorderSample.h"
#include "RecorderStatus.h"
#include "RecordingHeader.h"

#include <cstddef>
#include <string>

// Where a recording goes while it runs: opened once, then whole blocks, each
// on disk before Append returns, then closed with the final counts.
class IRecordingSink {
public:
    virtual ~IRecordingSink() = default;
    virtual bool Open(const RecordingHeader& header) = 0;
    virtual bool Append(const RecorderSample* samples, std::size_t count) = 0;
    virtual bool Close(const RecorderCounts& counts) = 0;
    // Why the last call failed, for people.
    virtual std::string LastError() const = 0;
    virtual std::string Path() const = 0;
};
