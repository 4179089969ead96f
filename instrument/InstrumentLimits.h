#pragma once

#include <cstddef>
#include <cstdint>

// The limits the instrument's settings live within, each named once. The
// model, the dialogs, the automation interface and the console all take them
// from here.
namespace InstrumentLimits {

// A sweep holds at most this many samples; a longer range widens the step.
inline constexpr unsigned MaxSweepSamples = 1023;
// Finest search step (Hz).
inline constexpr double MinSearchStepHz = 0.01;
// Time per sweep step (ms).
inline constexpr std::int32_t MinStepTimeMs = 10;
inline constexpr std::int32_t MaxStepTimeMs = 1000;
// A settled measurement waits this many amplitude time constants per step
// (the step response is then within e^-3, 5 %, of its end value).
inline constexpr double SettleTimeConstants = 3.0;
// Status check period (ms). Below this floor every check's port traffic
// (about 100 port calls) would leave the owner thread no time for anything
// else and starve the sweep of the link.
inline constexpr std::int32_t MinCheckRateMs = 50;
// Calibration: the box's reference quartz (Hz) and its two calibration
// voltages (phase and amplitude, V). Values outside these physical ranges
// are refused wherever they come from (window, bus, store, install run):
// a tuning word of an absurd reference would read 0 Hz or infinity.
inline constexpr double MinRefFrqHz = 1e6;
inline constexpr double MaxRefFrqHz = 1e8;
inline constexpr double MinCalibrationVolts = 0.01;
inline constexpr double MaxCalibrationVolts = 100.0;

// Longest configuration name accepted from any caller.
inline constexpr std::size_t MaxConfigNameLength = 200;

}  // namespace InstrumentLimits
