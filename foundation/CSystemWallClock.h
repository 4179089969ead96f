#pragma once

#include "IWallClock.h"

// The machine's calendar clock (std::chrono::system_clock).
class CSystemWallClock final : public IWallClock {
public:
    std::int64_t NowMs() const override;
};
