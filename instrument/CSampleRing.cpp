/*
 * Keeps samples in a fixed vector indexed by count modulo capacity, while m_count grows without
 * bound, so sample numbers stay absolute across wraps. Push, Clear and Count each take the mutex
 * once. CopyFrom takes it once per piece of up to 4096 samples, and Last builds on CopyFrom.
 */
#include "CSampleRing.h"

#include <algorithm>

namespace {

// Samples copied per hold of the lock.
constexpr std::size_t kPiece = 4096;

}  // namespace

// A capacity of 0 is raised to 1 so the modulo in Push and CopyFrom never divides by zero.
CSampleRing::CSampleRing(std::size_t capacity) : m_samples(std::max<std::size_t>(capacity, 1)) {}

void CSampleRing::Clear()
{
    std::lock_guard lock(m_mutex);
    // Only the count is reset; old entries stay in the vector but are unreachable, because every
    // bound is derived from m_count.
    m_count = 0;
}

void CSampleRing::Push(const RecorderSample& sample)
{
    std::lock_guard lock(m_mutex);
    // With capacity 4, sample 6 lands in slot 2 and overwrites sample 2.
    m_samples[m_count % m_samples.size()] = sample;
    ++m_count;
}

std::uint64_t CSampleRing::Count() const
{
    std::lock_guard lock(m_mutex);
    return m_count;
}

std::uint64_t CSampleRing::CopyFrom(std::uint64_t first, std::size_t maxCount,
                                    std::vector<RecorderSample>& out) const
{
    std::uint64_t next = first;
    std::uint64_t start = first;
    bool begun = false;
    std::size_t copied = 0;
    while (copied < maxCount) {
        std::lock_guard lock(m_mutex);
        // The oldest number still held: count 10 with capacity 4 gives 6.
        const std::uint64_t oldest = m_count > m_samples.size() ? m_count - m_samples.size() : 0;
        // Before the first piece, a request for overwritten samples moves up to the oldest one.
        // After it, skipping ahead would leave a gap in `out`, so copying stops.
        if (next < oldest) {
            if (begun)
                break;  // overwritten between pieces: hand over what is whole
            next = oldest;
        }
        if (!begun) {
            start = next;
            begun = true;
        }
        if (next >= m_count)
            break;
        const auto piece = static_cast<std::size_t>(
            std::min<std::uint64_t>({m_count - next, kPiece, static_cast<std::uint64_t>(maxCount - copied)}));
        for (std::size_t i = 0; i < piece; ++i)
            out.push_back(m_samples[(next + i) % m_samples.size()]);
        next += piece;
        copied += piece;
    }
    // When nothing was copied this is still the adjusted starting number. `out` is appended to and
    // never cleared.
    return start;
}

std::vector<RecorderSample> CSampleRing::Last(std::size_t count, std::uint64_t& first) const
{
    // The total is read once, so samples pushed afterwards are not included.
    std::uint64_t total;
    {
        std::lock_guard lock(m_mutex);
        total = m_count;
    }
    // The count is capped at capacity: total 10, capacity 4 and a request for 8 give from = 6.
    count = std::min<std::size_t>(count, m_samples.size());
    const std::uint64_t from = total > count ? total - count : 0;
    std::vector<RecorderSample> out;
    out.reserve(static_cast<std::size_t>(total - from));
    // If samples were overwritten after the total was read, CopyFrom starts later and returns
    // fewer, and `first` reports that later number.
    first = CopyFrom(from, static_cast<std::size_t>(total - from), out);
    return out;
}
