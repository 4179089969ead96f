#pragma once

// Finds where a recorded phase curve turns through the resonance: the
// steepest step between two valid neighbouring samples, grown step by step
// towards the steeper side until the phase has turned by more than 3/4 pi.
// Pure computation on the sweep's sample triples (amplitude, phase,
// phase standard deviation), no I/O.
class CPhaseCurve {
public:
    // A sample counts only when its phase was steady and it had a signal.
    static constexpr double kMaxDeviation = 0.2617993877991494;  // pi / 12
    static constexpr double kMinAmplitude = 0.001;
    // The phase turn that marks a resonance.
    static constexpr double kMinTurn = 2.356194490192345;  // 3 pi / 4

    struct Interval {
        bool found = false;
        unsigned lower = 0;  // sample index of the lower end
        unsigned upper = 0;  // sample index of the upper end
    };

    // `samples` holds `count` triples.
    CPhaseCurve(const double* samples, unsigned count);

    bool IsValid(long index) const;
    double Phase(unsigned index) const { return m_samples[3 * static_cast<unsigned long>(index) + 1]; }

    Interval FindSteepestInterval() const;
    // The same, with the steepest step taken only among the steps ending at
    // samples `first` .. `last` (where the amplitude says the line is): a
    // steeper step elsewhere (a noisy sample far off the line, or many fine
    // steps that each turn a little) does not decide where the line is.
    Interval FindSteepestInterval(unsigned first, unsigned last) const;
    // The phase turn between neighbouring samples, taken the short way
    // round: the nulling may land a phase a full turn from its neighbour.
    double Turn(unsigned index) const;
    // The phase of sample `index` on the branch of sample `base`: the
    // signed short-way turns added up from there.
    double UnwrappedPhase(unsigned base, unsigned index) const;

private:
    const double* m_samples;
    unsigned m_count;
};
