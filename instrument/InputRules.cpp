/*
 * Implements the input refusals. Each function checks one kind of value and returns an empty
 * string to accept it or a short reason to refuse it. The three calibration checks share one range
 * test in the unnamed namespace, and RefuseCalibration picks among them by store name.
 */
#include "InputRules.h"

#include "InstrumentLimits.h"
#include "NumberText.h"

#include <cmath>

namespace InputRules {

std::string RefuseNonFinite(double value)
{
    return std::isfinite(value) ? std::string() : std::string("not a finite number");
}

std::string RefuseFrequency(double hz)
{
    if (!std::isfinite(hz))
        return "not a finite number";
    // NaN is tested first because every comparison with NaN is false, so it would slip past this
    // test.
    if (hz <= 0.0)
        return "must be greater than 0 Hz";
    return {};
}

std::string RefuseStepTime(std::int64_t ms)
{
    if (ms <= 0)
        return "must be greater than 0 ms";
    return {};
}

namespace {

std::string RefuseOutside(double value, double min, double max, const char* unit)
{
    if (!std::isfinite(value))
        return "not a finite number";
    // Every minimum in InstrumentLimits lies above 0, so 0 and negative values get this plainer
    // text instead of the range text.
    if (value <= 0.0)
        return "must be greater than 0";
    // Both bounds are inclusive: 1e6 Hz and 1e8 Hz both pass as a reference frequency.
    if (value < min || value > max)
        return "outside " + NumberText::Shortest(min) + " to " + NumberText::Shortest(max) + " " + unit;
    return {};
}

}  // namespace

std::string RefuseRefFrq(double hz)
{
    return RefuseOutside(hz, InstrumentLimits::MinRefFrqHz, InstrumentLimits::MaxRefFrqHz, "Hz");
}

std::string RefusePhaseCalibration(double volts)
{
    return RefuseOutside(volts, InstrumentLimits::MinCalibrationVolts, InstrumentLimits::MaxCalibrationVolts,
                         "V");
}

std::string RefuseAmplitudeCalibration(double volts)
{
    return RefuseOutside(volts, InstrumentLimits::MinCalibrationVolts, InstrumentLimits::MaxCalibrationVolts,
                         "V");
}

std::string RefuseCalibration(std::string_view name, double value)
{
    if (name == "RefFrq")
        return RefuseRefFrq(value);
    if (name == "PhaseCalibration")
        return RefusePhaseCalibration(value);
    if (name == "AmplitudeCalibration")
        return RefuseAmplitudeCalibration(value);
    // Names match exactly, case included, so "refFrq" is refused as unknown.
    return "not a calibration value";
}

std::string RefuseCheckRate(std::int64_t ms)
{
    if (ms < InstrumentLimits::MinCheckRateMs)
        return "below the shortest status check period of " +
               NumberText::Integer(InstrumentLimits::MinCheckRateMs) + " ms";
    return {};
}

std::string RefuseSearchRange(double start, double end, double step)
{
    if (!std::isfinite(start) || !std::isfinite(end) || !std::isfinite(step))
        return "not a finite number";
    // The step is checked before the order, so step 0 with start above end reports the step.
    if (step <= 0.0)
        return "the step must be greater than 0";
    if (start >= end)
        return "the start must lie below the end";
    return {};
}

std::string RefuseConfigName(const std::string& name)
{
    if (name.empty())
        return "the name is empty";
    if (name.size() > InstrumentLimits::MaxConfigNameLength)
        return "the name is longer than " + NumberText::Integer(InstrumentLimits::MaxConfigNameLength) +
               " characters";
    // Bytes are read unsigned, so UTF-8 bytes above 0x7f pass. Only bytes below 0x20 (tab and line
    // breaks among them) and DEL are refused.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f)
            return "the name holds a control character";
    return {};
}

}  // namespace InputRules
