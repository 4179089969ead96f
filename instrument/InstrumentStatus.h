#pragma once

#include <cstdint>

// What the status check learned about the box.
struct InstrumentStatus {
    bool PortOpen = false;
    bool Detected = false;
    std::int32_t Locked = 0;           // 1 locked
    std::int32_t AmplitudeStatus = 0;  // -1 too low, 0 in range, +1 too high
    double FrqShift = 0.0;             // Hz, mean of six readings (modes 0-2)
    double Phase = 0.0;                // rad, mean of six readings (mode 3)
    double Amplitude = 0.0;            // last reading (mode 3)

    bool operator==(const InstrumentStatus&) const = default;
};
