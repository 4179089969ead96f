#include "CSettlingEstimate.h"

#include "CSettling.h"
#include "InstrumentLimits.h"
#include "NumberText.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

CSettlingEstimate::CSettlingEstimate(const double* samples, unsigned count, double startHz, double stepHz)
    : m_samples(samples), m_count(samples ? count : 0), m_start(startHz), m_step(stepHz)
{}

double CSettlingEstimate::HalfPowerIndex(unsigned peak, double level, int direction) const
{
    long i = static_cast<long>(peak);
    for (;;) {
        const long next = i + direction;
        if (next < 0 || next >= static_cast<long>(m_count))
            return -1.0;
        const double a = Amplitude(static_cast<unsigned>(i));
        const double b = Amplitude(static_cast<unsigned>(next));
        if (b < level) {
            // Straight line between the two samples that bracket the level.
            const double fraction = a > b ? (a - level) / (a - b) : 0.0;
            return static_cast<double>(i) + direction * fraction;
        }
        i = next;
    }
}

double CSettlingEstimate::Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    const auto middle = values.begin() + static_cast<long>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

bool CSettlingEstimate::StandsAboveNoise(double peakAmplitude) const
{
    if (!(peakAmplitude > 0.0))
        return false;
    std::vector<double> amplitudes(m_count);
    for (unsigned i = 0; i < m_count; ++i)
        amplitudes[i] = Amplitude(i);
    // A peak far above the bulk of the samples (a wide range).
    if (peakAmplitude >= kMinPeakOverMedian * Median(amplitudes))
        return true;
    // Or a rise far above the sample-to-sample scatter (a narrow range):
    // second differences cancel a smooth curve and keep the noise, whose
    // rms they multiply by sqrt(6); the median reads it robustly.
    if (m_count < 3)
        return false;
    std::vector<double> curvature;
    for (unsigned i = 1; i + 1 < m_count; ++i)
        curvature.push_back(std::fabs(Amplitude(i + 1) - 2.0 * Amplitude(i) + Amplitude(i - 1)));
    const double noise = Median(curvature) / (0.6745 * std::sqrt(6.0));
    const double floor = *std::min_element(amplitudes.begin(), amplitudes.end());
    return peakAmplitude - floor > kMinRiseOverScatter * noise;
}

CSettlingEstimate::Peak CSettlingEstimate::FindPeak() const
{
    Peak peak;
    if (m_count == 0)
        return peak;
    peak.found = true;
    for (unsigned i = 1; i < m_count; ++i)
        if (Amplitude(i) > Amplitude(peak.index))
            peak.index = i;
    peak.amplitude = Amplitude(peak.index);
    peak.frequency = Frequency(peak.index);
    peak.atEdge = peak.index == 0 || peak.index + 1 == m_count;

    peak.aboveNoise = StandsAboveNoise(peak.amplitude);
    const double level = peak.amplitude / std::numbers::sqrt2;
    const double lower = HalfPowerIndex(peak.index, level, -1);
    const double upper = HalfPowerIndex(peak.index, level, +1);
    peak.lowerIndex = lower;
    peak.upperIndex = upper;
    const double step = std::fabs(m_step);
    if (lower >= 0.0 && upper >= 0.0) {
        peak.widthHz = (upper - lower) * step;
        peak.resolved = upper - lower >= kMinStepsPerWidth;
        // A sweep that outruns the resonator leaves a ringing tail above
        // the peak: the upper half-power point lies far beyond the lower.
        // Otherwise the middle of the half-power points (a settled line is
        // symmetric); without enough samples across it, or on a skewed
        // line, the largest sample says more.
        const double below = peak.index - lower;
        const double above = upper - peak.index;
        if (above >= kMinTailSteps && above > kMaxSkew * below)
            peak.tailSteps = above;
        else if (peak.resolved)
            peak.frequency = Frequency((lower + upper) / 2.0);

    } else if (lower >= 0.0 || upper >= 0.0) {
        // One side only: twice the half width it shows.
        const double side = lower >= 0.0 ? peak.index - lower : upper - peak.index;
        peak.widthHz = 2.0 * side * step;
    } else {
        peak.widthHz = (m_count - 1) * step;
    }
    // A width under one step is only known to be below a step.
    peak.widthHz = std::max(peak.widthHz, step);
    return peak;
}

namespace {

std::string Hz(double value)
{
    return NumberText::Fixed(value, 2) + " Hz";
}

std::string Ms(double value)
{
    return NumberText::Integer(static_cast<std::int64_t>(std::llround(value))) + " ms";
}

}  // namespace

SweepAdvice CSettlingEstimate::Advise(std::int32_t stepTimeMs) const
{
    using namespace InstrumentLimits;
    SweepAdvice advice;
    const Peak peak = FindPeak();
    if (!peak.found) {
        advice.text = "No samples to judge.";
        return advice;
    }
    if (peak.atEdge) {
        advice.text = "The amplitude peaks at the edge of the range (" + Hz(peak.frequency) +
                      "): widen the range to include the resonance.";
        return advice;
    }
    if (!peak.aboveNoise) {
        advice.text = "No amplitude peak stands above the noise.";
        return advice;
    }
    advice.valid = true;
    advice.f0 = peak.frequency;
    advice.widthHz = peak.widthHz;
    advice.q = peak.frequency / peak.widthHz;
    advice.tauS = CSettling::TauFromWidth(peak.widthHz);
    if (peak.tailSteps > 0.0) {
        // The tail decays with tau: by 1/sqrt(2) over tailSteps steps, and
        // on down the whole ringing tail (a straight line in log amplitude,
        // which averages the beat with the drive).
        const double halfTau = peak.tailSteps * stepTimeMs / 1000.0 / std::log(std::numbers::sqrt2);
        advice.tauS = std::max({advice.tauS, halfTau, TailTau(peak, stepTimeMs)});
        advice.q = std::numbers::pi * advice.f0 * advice.tauS;
    }
    advice.resolved = peak.resolved;
    const double advisedMs = CSettling::AdvisedStepTimeMs(advice.tauS);
    // Settled only when known: the width of an unresolved line bounds tau
    // from below only, and a skewed line shows the sweep outran it.
    advice.settled =
        advice.resolved && CSettling::IsSettled(stepTimeMs, advice.tauS) && peak.tailSteps == 0.0;
    advice.stepTimeReachable = CSettling::IsReachable(advice.tauS);
    // A width the steps could not resolve says little about tau: a finer
    // sweep keeps at least the step time this one had.
    const double keptMs = advice.resolved ? advisedMs : std::max<double>(advisedMs, stepTimeMs);
    advice.neededStepTimeMs = keptMs;
    advice.stepTimeMs = static_cast<std::int32_t>(std::clamp<double>(keptMs, MinStepTimeMs, MaxStepTimeMs));
    AdviseRange(peak, advice);
    advice.text = AdviceText(advice, stepTimeMs);
    return advice;
}

double CSettlingEstimate::TailTau(const Peak& peak, std::int32_t stepTimeMs) const
{
    // Least squares of ln(amplitude) against time from the peak down to a
    // fifth of it.
    double n = 0.0, st = 0.0, sy = 0.0, stt = 0.0, sty = 0.0;
    for (unsigned i = peak.index; i < m_count; ++i) {
        const double a = Amplitude(i);
        if (!(a > kTailFloor * peak.amplitude))
            break;
        const double t = (i - peak.index) * stepTimeMs / 1000.0;
        const double y = std::log(a);
        n += 1.0;
        st += t;
        sy += y;
        stt += t * t;
        sty += t * y;
    }
    const double denominator = n * stt - st * st;
    if (n < 3.0 || !(denominator > 0.0))
        return 0.0;
    const double slope = (n * sty - st * sy) / denominator;
    return slope < 0.0 ? -1.0 / slope : 0.0;
}

void CSettlingEstimate::AdviseRange(const Peak& peak, SweepAdvice& advice) const
{
    const double step = std::fabs(m_step);
    if (advice.resolved) {
        advice.rangeStart = peak.frequency - kAdvisedHalfSpanWidths * peak.widthHz;
        advice.rangeEnd = peak.frequency + kAdvisedHalfSpanWidths * peak.widthHz;
        advice.rangeStep = peak.widthHz / kAdvisedStepsPerWidth;
    } else {
        // The true peak lies next to the largest sample, or a little below
        // it when the sweep lagged: look there with finer steps.
        advice.rangeStart = peak.frequency - kZoomStepsBelow * step;
        advice.rangeEnd = peak.frequency + kZoomStepsAbove * step;
        advice.rangeStep = step / kZoomFactor;
    }
    advice.rangeStep = std::max(advice.rangeStep, InstrumentLimits::MinSearchStepHz);
}

std::string CSettlingEstimate::AdviceText(const SweepAdvice& advice, std::int32_t stepTimeMs)
{
    using namespace InstrumentLimits;
    std::string text = "Resonance near " + Hz(advice.f0) + ", Q about " + NumberText::Fixed(advice.q, 0) +
                       ", tau " + Ms(advice.tauS * 1000.0) + ". ";
    if (!advice.resolved)
        text += "The line is narrower than the steps can show; sweep " + Hz(advice.rangeStart) + " to " +
                Hz(advice.rangeEnd) + " in steps of " + Hz(advice.rangeStep) + ". ";
    if (!advice.stepTimeReachable)
        text += "No allowed step time (" + Ms(MinStepTimeMs) + " to " + Ms(MaxStepTimeMs) +
                ") lets it settle: a settled step needs about " + Ms(advice.neededStepTimeMs) + ".";
    else if (advice.settled)
        text += Ms(stepTimeMs) + " per step lets the resonator settle.";
    else if (!advice.resolved)
        text += "Sweep it at " + Ms(advice.stepTimeMs) + " per step.";
    else
        text += Ms(stepTimeMs) + " per step is shorter than 3 tau: " + Ms(advice.stepTimeMs) +
                " per step gives a settled sweep.";
    return text;
}
