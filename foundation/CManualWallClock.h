#pragma once

#include "IWallClock.h"

#include <atomic>
#include <cstdint>

// Calendar time for tests: it shows what it was set to.
class CManualWallClock final : public IWallClock {
public:
    explicit CManualWallClock(std::int64_t ms = 0) : m_ms(ms) {}

    std::int64_t NowMs() const override { return m_ms.load(); }
    void Set(std::int64_t ms) { m_ms.store(ms); }

private:
    std::atomic<std::int64_t> m_ms;
};
