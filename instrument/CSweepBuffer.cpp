/*
 * Keeps one sweep's samples for one writer and lock-free readers. Reset sizes the storage and
 * bumps the generation. Append writes a sample's three values and its frequency, then publishes
 * the new count. At reads only below the acquire-loaded count, so it never returns an unpublished
 * sample.
 */
#include "CSweepBuffer.h"

void CSweepBuffer::Reset(unsigned capacity)
{
    m_count.store(0, std::memory_order_release);
    m_values.resize(static_cast<std::size_t>(capacity) * kValuesPerSample, 0.0);
    m_frequencies.resize(capacity, 0.0);
    m_capacity = capacity;
    // Bumped after the resize, so a fit keyed on the previous generation turns stale once the new
    // storage is in place.
    m_generation.fetch_add(1, std::memory_order_acq_rel);
}

bool CSweepBuffer::Append(double amplitude, double phase, double deviation, double frequency)
{
    // Only the writer changes the count, so a relaxed read of its own value
    // is enough here.
    const unsigned n = m_count.load(std::memory_order_relaxed);
    if (n >= m_capacity)
        return false;
    double* sample = m_values.data() + static_cast<std::size_t>(n) * kValuesPerSample;
    sample[0] = amplitude;
    sample[1] = phase;
    sample[2] = deviation;
    m_frequencies[n] = frequency;
    m_count.store(n + 1, std::memory_order_release);
    return true;
}

double CSweepBuffer::At(unsigned sample, unsigned element) const
{
    if (element >= kValuesPerSample || sample >= Count())
        return 0.0;
    return m_values[static_cast<std::size_t>(sample) * kValuesPerSample + element];
}
