#pragma once

#include "RecorderSample.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

// The recorder's samples in a ring: one writer (the sampling thread) pushes,
// any thread copies snapshots. Samples are numbered from 0 since the last
// Clear; the ring holds the newest Capacity() of them. Readers copy in
// short pieces, so a large snapshot never holds the writer up for long.
class CSampleRing {
public:
    explicit CSampleRing(std::size_t capacity);

    void Clear();
    void Push(const RecorderSample& sample);
    // Samples pushed since Clear.
    std::uint64_t Count() const;
    std::size_t Capacity() const { return m_samples.size(); }

    // Appends to `out` the samples numbered from `first` on, at most
    // `maxCount`, that the ring still holds; returns the number of the first
    // one copied (above `first` when older ones were overwritten).
    std::uint64_t CopyFrom(std::uint64_t first, std::size_t maxCount, std::vector<RecorderSample>& out) const;
    // The newest `count` samples (fewer when fewer are held); `first` gets
    // the number of the first one.
    std::vector<RecorderSample> Last(std::size_t count, std::uint64_t& first) const;

private:
    mutable std::mutex m_mutex;
    std::vector<RecorderSample> m_samples;
    std::uint64_t m_count = 0;
};
