/*
 * Builds the ordered key/value header that a header-format sweep file carries. It records the
 * program and save time, the sweep's start, step and sample count, each instrument setting, the
 * calibration, and the fit's outcome and message. Numbers use the shortest text that reads back
 * exactly, and phases are turned into degrees. The fit's values with their errors are appended
 * only for a valid fit.
 */
#include "CSweepFileHeader.h"

#include "CResonanceFit.h"
#include "NumberText.h"

#include <numbers>

namespace {

std::string Number(double value)
{
    return NumberText::Shortest(value);
}

std::string Integer(std::int64_t value)
{
    return NumberText::Integer(value);
}

std::string Degrees(double radians)
{
    // Degrees to match the data lines' phase column: pi radians gives 180.
    return NumberText::Shortest(radians * 180.0 / std::numbers::pi);
}

std::string UtcTime(std::time_t time)
{
    // No clock was given: an unknown time, not the epoch.
    if (time == 0)
        return {};
    // An empty value results when gmtime_r cannot split the time, and also when strftime returns 0
    // because the text does not fit.
    std::tm parts{};
    if (::gmtime_r(&time, &parts) == nullptr)
        return {};
    char text[32];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return std::string(text, n);
}

}  // namespace

SweepHeader CSweepFileHeader::Make(const Info& info)
{
    const InstrumentSettings& s = info.settings;
    const CalibrationData& c = info.calibration;
    const ResonanceFitResult& fit = info.fit;
    // This order is the order written to the file, since Text walks the header front to back.
    SweepHeader header = {
        {"Program", "Tarvik plus " + info.programVersion},
        {"Saved", UtcTime(info.savedAt)},
        {"SweepStartFrq", Number(info.sweepStartFrq)},
        {"SweepStepFrq", Number(info.sweepStepFrq)},
        {"SweepSamples", Integer(info.sweepSamples)},
        {"OpMode", Integer(s.OpMode)},
        {"CenterFrq", Number(s.CenterFrq)},
        {"OffsetFrq", Number(s.OffsetFrq)},
        {"PhaseShift", Degrees(s.PhaseShift)},
        {"LockRange", Integer(s.LockRange)},
        {"InputGain", Integer(s.InputGain)},
        {"InputAutoGain", Integer(s.InputAutoGain)},
        {"OutputGain", Integer(s.OutputGain)},
        {"OutputPol", Integer(s.OutputPol)},
        {"OutputLP", Integer(s.OutputLP)},
        {"AutoTipGuard", Integer(s.AutoTipGuard)},
        {"TipGuardPol", Integer(s.TipGuardPol)},
        {"TipGuardManual", Integer(s.TipGuardManual)},
        {"SearchStartFrq", Number(s.SearchStartFrq)},
        {"SearchEndFrq", Number(s.SearchEndFrq)},
        {"SearchStepFrq", Number(s.SearchStepFrq)},
        {"SearchStepTime", Integer(s.SearchStepTime)},
        {"RefFrq", Number(c.RefFrq)},
        {"PhaseCalibration", Number(c.PhaseCalibration)},
        {"AmplitudeCalibration", Number(c.AmplitudeCalibration)},
        {"HardwareType", Integer(c.HardwareType)},
        {"FitOutcome", CResonanceFit::OutcomeName(fit.outcome)},
        {"FitMessage", fit.message},
    };
    // An invalid fit still records its outcome and message above but no numbers, so Fit values
    // appear only for a usable fit.
    if (fit.valid) {
        const SweepHeader values = {
            {"FitResonanceFrq", Number(fit.resonanceFrq)},
            {"FitResonanceFrqError", Number(fit.resonanceFrqError)},
            {"FitQuality", Number(fit.quality)},
            {"FitQualityError", Number(fit.qualityError)},
            {"FitPeakAmplitude", Number(fit.peakAmplitude)},
            {"FitPeakAmplitudeError", Number(fit.peakAmplitudeError)},
            {"FitPhaseOffset", Degrees(fit.phaseOffset)},
            {"FitPhaseOffsetError", Degrees(fit.phaseOffsetError)},
            {"FitReducedChiSquare", Number(fit.reducedChiSquare)},
            {"FitSamples", Integer(fit.samples)},
        };
        header.insert(header.end(), values.begin(), values.end());
    }
    return header;
}
