#pragma once

#include <cstdint>
#include <numbers>

// The seventeen settings of the instrument model, named by their registry
// value names. Index fields are 8-bit, flags 0/1, frequencies in Hz, the
// phase in radians, the step time in milliseconds.
struct InstrumentSettings {
    std::uint8_t OpMode = 0;
    double CenterFrq = 100000.0;
    double OffsetFrq = 0.0;
    double PhaseShift = -std::numbers::pi / 2;
    std::uint8_t LockRange = 0;
    std::uint8_t InputGain = 0;
    std::int32_t InputAutoGain = 1;
    std::uint8_t OutputGain = 1;
    std::int32_t OutputPol = 1;
    std::uint8_t OutputLP = 0;
    std::int32_t AutoTipGuard = 1;
    std::int32_t TipGuardPol = 1;
    std::int32_t TipGuardManual = 0;
    double SearchStartFrq = 10000.0;
    double SearchEndFrq = 1e6;
    double SearchStepFrq = 1000.0;
    std::int32_t SearchStepTime = 60;

    bool operator==(const InstrumentSettings&) const = default;
};
