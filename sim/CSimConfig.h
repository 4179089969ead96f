#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Settings of the simulated detector box, read from
// TARVIK_SIM="key=value,..." with the keys
//   f0            resonance frequency, Hz
//   q             quality factor
//   amplitude     resonator amplitude at resonance, volts at the box's input
//   noise         noise per quadrature, volts rms at the input
//   seed          seed of the noise generator
//   present       1/0 (true/false, yes/no, on/off): a box hangs on the port
//   ports         LPT numbers that exist, joined by ':' or '+' ("none" for
//                 none); the box hangs on the first
//   drift         amplitude of a slow sinusoidal drift of f0, Hz
//   drift_period  period of that drift, s
//   ref           the box's reference frequency, Hz
//   phase_cal     phase-channel voltage at a phase of pi/2, V
//   amp_cal       amplitude calibration of the input gain chain
struct CSimConfig {
    static constexpr const char* EnvironmentVariable = "TARVIK_SIM";

    double f0 = 155000.0;
    double q = 250.0;
    double amplitude = 0.5;
    double noise = 0.0005;
    std::uint64_t seed = 1;
    bool present = true;
    std::vector<int> ports{1};
    double drift = 0.0;
    double driftPeriod = 60.0;
    double refFrq = 24000000.0;
    double phaseCalibration = 4.5;
    double amplitudeCalibration = 7.07;

    struct ParseResult;

    // Applies `text` on top of `base`. Unknown keys and bad values are
    // reported (one message each) and leave the field as it was.
    static ParseResult Parse(std::string_view text, const CSimConfig& base);
    static ParseResult Parse(std::string_view text);
    // Parse() of TARVIK_SIM (defaults when unset).
    static ParseResult FromEnvironment();
};

struct CSimConfig::ParseResult {
    CSimConfig config;
    std::vector<std::string> errors;
};
