#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// What the instrument accepts from any way in (dialogs, automation, stored
// configurations, the install run, the command line). Each check returns an
// empty text when the value is acceptable, otherwise the reason, phrased to
// follow the value's name ("CenterFrq: not a finite number"). Range limits
// that clamp (tuning limits, step time) are not refusals: the model clamps
// those visibly.
namespace InputRules {

// Any phase or offset: a finite number.
std::string RefuseNonFinite(double value);
// A frequency the box is to run at: finite and above 0 Hz (the box's
// tuning limits then hold it, visibly).
std::string RefuseFrequency(double hz);
// Time per sweep step in ms: above 0 (the step-time range then holds it).
std::string RefuseStepTime(std::int64_t ms);
// Calibration: the reference frequency and the phase and amplitude
// calibration voltages, each within its range in InstrumentLimits.
std::string RefuseRefFrq(double hz);
std::string RefusePhaseCalibration(double volts);
std::string RefuseAmplitudeCalibration(double volts);
// The same by store name ("RefFrq", "PhaseCalibration",
// "AmplitudeCalibration"); an unknown name is refused.
std::string RefuseCalibration(std::string_view name, double value);
// Status check period in ms.
std::string RefuseCheckRate(std::int64_t ms);
// A search range as one triple.
std::string RefuseSearchRange(double start, double end, double step);
// A configuration name (not empty, not over-long, one line).
std::string RefuseConfigName(const std::string& name);

}  // namespace InputRules
