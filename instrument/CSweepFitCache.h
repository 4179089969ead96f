#pragma once

#include "ResonanceFitResult.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

// The resonance fit of one recorded sweep, computed when first asked and
// kept until the samples change (another sweep, or more samples). Callers
// on any thread; the computation runs outside the model's own lock.
class CSweepFitCache {
public:
    // What identifies the samples a fit was made from.
    struct Key {
        std::uint64_t generation;  // CSweepBuffer::Generation
        unsigned count;
        double startFrq;
        double lastFrq;

        bool operator==(const Key&) const = default;
    };

    // The kept result for `key`, or compute() made and kept.
    ResonanceFitResult Get(const Key& key, const std::function<ResonanceFitResult()>& compute);

private:
    std::mutex m_mutex;
    std::optional<Key> m_key;
    ResonanceFitResult m_result;
};
