#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Settings of the simulated detector box, read from
// TARVIK_SIM="key=value,..." with the keys
//   f0             resonance frequency, Hz
//   q              quality factor
//   amplitude      oscillation amplitude at resonance in steady state, volts
//                  at the box's input (the excitation)
//   noise          detector noise per quadrature, volts rms at the input,
//                  at the widest output low-pass
//   thermal        thermal motion of the cantilever per quadrature, as a
//                  multiple of `noise`
//   seed           seed of the noise generator
//   present        1/0 (true/false, yes/no, on/off): a box hangs on the port
//   ports          LPT numbers that exist, joined by ':' or '+' ("none" for
//                  none); the box hangs on the first
//   drift          amplitude of a slow sinusoidal drift of f0, Hz
//   drift_period   period of that drift, s
//   ref            the box's reference frequency, Hz
//   phase_cal      phase-channel voltage at a phase of pi/2, V
//   amp_cal        amplitude calibration of the input gain chain
//   hardware       1, or 2 for the low-frequency hardware (output low-pass
//                  corners)
//   dynamic        1/0: the oscillation settles with tau = Q / (pi f0) and
//                  the loop has to acquire lock; 0 answers with the steady
//                  state at once
//   lock_threshold amplified amplitude (V) below which the loop cannot lock
//   unplug_at      simulator time (s) at which the cable is pulled
//   replug_at      simulator time (s) at which it is plugged back in
struct CSimConfig {
    static constexpr const char* EnvironmentVariable = "TARVIK_SIM";
    // A scheduled fault that never happens.
    static constexpr double kNever = -1.0;

    double f0 = 155000.0;
    double q = 250.0;
    double amplitude = 0.5;
    double noise = 0.0005;
    double thermal = 1.0;
    std::uint64_t seed = 1;
    bool present = true;
    std::vector<int> ports{1};
    double drift = 0.0;
    double driftPeriod = 60.0;
    double refFrq = 24000000.0;
    double phaseCalibration = 4.5;
    double amplitudeCalibration = 7.07;
    int hardwareType = 1;
    bool dynamic = true;
    double lockThreshold = 0.05;
    double unplugAt = kNever;
    double replugAt = kNever;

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
