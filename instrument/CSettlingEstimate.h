#pragma once

#include "SweepAdvice.h"

#include <cstdint>
#include <string>
#include <vector>

// Reads a resonance off the amplitude column of a sweep: the peak, its
// half-power width, hence f0, Q and the amplitude time constant
// tau = Q / (pi f0) = 1 / (pi width). A sweep faster than the resonator
// settles shows a wider, later peak, so the width it measures implies a tau
// no longer than the true one: when even that tau exceeds a third of the
// step time, the sweep's own data prove it unsettled.
// Pure computation on the sweep's sample triples, no I/O; the settling
// rule itself (tau, settled and advised step times) is CSettling's.
class CSettlingEstimate {
public:
    // The peak counts as a resonance rather than noise when it stands this
    // far above the median amplitude of the sweep, or rises this far above
    // the sample-to-sample scatter (in its rms).
    static constexpr double kMinPeakOverMedian = 3.0;
    static constexpr double kMinRiseOverScatter = 8.0;
    // A width spanning fewer steps than this is not measured, only bounded:
    // the line is unresolved. A line sampled at a third of its width shows
    // its half-power points about three steps apart.
    static constexpr double kMinStepsPerWidth = 2.0;
    // The advised range reaches this many widths to each side of the peak,
    // in steps of a quarter width.
    static constexpr double kAdvisedHalfSpanWidths = 6.0;
    static constexpr double kAdvisedStepsPerWidth = 4.0;
    // A line whose upper half-power point lies more than this many times
    // farther from the peak than the lower one, and at least this many
    // steps away, is skewed by the sweep: unsettled, whatever its width.
    static constexpr double kMaxSkew = 2.0;
    static constexpr double kMinTailSteps = 2.0;
    // The tail's decay is read down to this fraction of the peak.
    static constexpr double kTailFloor = 0.2;
    // An unresolved line: the advised range reaches from this many steps
    // below the largest sample to this many above, with steps this many
    // times finer.
    static constexpr double kZoomStepsBelow = 3.0;
    static constexpr double kZoomStepsAbove = 2.0;
    static constexpr double kZoomFactor = 8.0;

    struct Peak {
        bool found = false;  // at least one sample
        unsigned index = 0;  // sample with the largest amplitude
        double amplitude = 0.0;
        double frequency = 0.0;   // Hz, refined between samples
        double widthHz = 0.0;     // full width at half power
        bool atEdge = false;      // the largest amplitude is the first or last sample
        bool aboveNoise = false;  // it stands clear of the sweep's median
        bool resolved = false;    // both half-power points lie inside, width >= kMinStepsPerWidth steps
        // Fractional sample indices of the half-power points (-1 where the
        // amplitude does not fall that far inside the range).
        double lowerIndex = -1.0;
        double upperIndex = -1.0;
        // Steps from the peak to the upper half-power point when the line is
        // skewed upwards like a sweep that outran the resonator, else 0.
        double tailSteps = 0.0;
    };

    // `samples` holds `count` triples measured at startHz + i * stepHz.
    CSettlingEstimate(const double* samples, unsigned count, double startHz, double stepHz);

    Peak FindPeak() const;
    // The advice for a sweep that ran `stepTimeMs` per step.
    SweepAdvice Advise(std::int32_t stepTimeMs) const;

private:
    double Amplitude(unsigned index) const { return m_samples[3 * static_cast<unsigned long>(index)]; }
    double Frequency(double index) const { return m_start + index * m_step; }
    // Fractional index where the amplitude falls below `level`, walking from
    // the peak by `direction`; negative when it never does.
    double HalfPowerIndex(unsigned peak, double level, int direction) const;
    bool StandsAboveNoise(double peakAmplitude) const;
    static double Median(std::vector<double> values);
    // Tau from the log-linear decay of a skewed line's tail (0 without one).
    double TailTau(const Peak& peak, std::int32_t stepTimeMs) const;
    // The narrower range (and step) to sweep next around the peak.
    void AdviseRange(const Peak& peak, SweepAdvice& advice) const;
    static std::string AdviceText(const SweepAdvice& advice, std::int32_t stepTimeMs);

    const double* m_samples;
    unsigned m_count;
    double m_start;
    double m_step;
};
