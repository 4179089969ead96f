#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

// The samples of a frequency sweep: three doubles per sample (amplitude,
// phase in radians, phase standard deviation in radians), and beside them
// the frequency the box was tuned to for each (the tuning word's value, not
// the one asked for).
//
// One writer (the sweep step) appends while readers on other threads look
// at the published samples without a lock: a sample's three values are
// written before the count that covers them is published (release), and a
// reader takes the count with acquire before it touches a sample. The
// storage is sized by Reset and never moves while samples are appended.
class CSweepBuffer {
public:
    static constexpr unsigned kValuesPerSample = 3;

    CSweepBuffer() = default;
    CSweepBuffer(const CSweepBuffer&) = delete;
    CSweepBuffer& operator=(const CSweepBuffer&) = delete;

    // Sizes the storage for `capacity` samples and sets the count to 0.
    // Values already stored in the kept part stay as they were; new space
    // is zero. Only while no writer runs and no reader holds Data().
    void Reset(unsigned capacity);

    // Stores one sample taken at `frequency` (Hz) and publishes it. Returns
    // false, writing nothing, when the storage is full.
    bool Append(double amplitude, double phase, double deviation, double frequency);

    // Published sample count (acquire): every sample below it is complete.
    unsigned Count() const { return m_count.load(std::memory_order_acquire); }
    unsigned Capacity() const { return m_capacity; }
    // Counts the Reset calls: samples of one sweep share a generation, so a
    // result computed from them (the resonance fit) knows when it is stale.
    std::uint64_t Generation() const { return m_generation.load(std::memory_order_acquire); }

    // Read-only view of the storage, three doubles per sample. Only the
    // samples below a count read earlier are complete.
    const double* Data() const { return m_values.data(); }
    // The samples' frequencies (Hz), one per sample, under the same rule.
    const double* Frequencies() const { return m_frequencies.data(); }

    // Element `element` (0..2) of sample `sample`; 0.0 unless the sample is
    // published and the element exists.
    double At(unsigned sample, unsigned element) const;

private:
    std::vector<double> m_values;
    std::vector<double> m_frequencies;
    unsigned m_capacity = 0;
    std::atomic<unsigned> m_count{0};
    std::atomic<std::uint64_t> m_generation{0};
};
