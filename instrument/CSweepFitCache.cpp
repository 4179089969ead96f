#include "CSweepFitCache.h"

ResonanceFitResult CSweepFitCache::Get(const Key& key, const std::function<ResonanceFitResult()>& compute)
{
    // Held while fitting: a second caller for the same sweep waits for the
    // result instead of fitting twice (a fit takes about a millisecond).
    std::lock_guard lock(m_mutex);
    if (m_key != key) {
        m_result = compute();
        m_key = key;
    }
    return m_result;
}
