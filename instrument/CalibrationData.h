#pragma once

#include <cstdint>

// The instrument's calibration; handed to the link on every open.
struct CalibrationData {
    double RefFrq = 24000000.0;     // reference quartz, Hz
    double PhaseCalibration = 4.5;  // phase-channel volts at pi/2
    double AmplitudeCalibration = 7.07;
    std::int32_t HardwareType = 1;  // 2: low-frequency hardware

    bool operator==(const CalibrationData&) const = default;
};
