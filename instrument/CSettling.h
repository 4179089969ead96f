#pragma once

#include "SweepAdvice.h"

#include <cstdint>

// The one settling rule of the program: the amplitude of a driven
// resonator follows a change of drive with tau = Q / (pi f0); a step held
// 3 tau reads the steady state within e^-3 (5 %). Everything that judges,
// advises or plans a step time (the search, the sweep dialog, the console,
// the bus, the fit, the find job) takes it from here, so one line gets one
// answer everywhere. Pure computation, no I/O.
class CSettling {
public:
    // The advised step time exceeds 3 tau by this factor, so that the next
    // sweep's own, slightly different estimate still finds it settled.
    static constexpr double kAdviceMargin = 1.1;

    // Amplitude time constant (s) of a line at `f0Hz` with quality `q`;
    // 0 when either is not positive.
    static double TauFromQ(double f0Hz, double q);
    // Amplitude time constant (s) of a line of full half-power width `widthHz`.
    static double TauFromWidth(double widthHz);
    // The shortest settled step time for `tauS`: 3 tau, in whole ms, not clamped.
    static double SettledStepTimeMs(double tauS);
    // The step time to advise for `tauS`: 3 tau plus the margin, whole ms,
    // not clamped to the allowed step times (see IsReachable).
    static double AdvisedStepTimeMs(double tauS);
    // A step of `stepTimeMs` lets a line of `tauS` settle.
    static bool IsSettled(double stepTimeMs, double tauS);
    // Some allowed step time (at most the longest) settles a line of `tauS`.
    static bool IsReachable(double tauS);
    // Samples of a sweep over [start, end] by `step` (1 for a bad step), at
    // most the most a sweep holds.
    static unsigned SampleCount(double startHz, double endHz, double stepHz);
    // Nominal duration (s) of a sweep of `samples` at `stepTimeMs` per
    // step: one step time per sample, then the hand-back.
    static double SweepDurationS(unsigned samples, std::int32_t stepTimeMs);
    // What a recorded sweep says about its line and how to measure it
    // settled: `samples` holds `count` triples (amplitude, phase, phase
    // deviation) taken at startHz + i * stepHz, `stepTimeMs` apart. Its
    // tauS is the sweep's estimate of tau, `settled` whether it settled.
    static SweepAdvice AdviseFromSweep(const double* samples, unsigned count, double startHz, double stepHz,
                                       std::int32_t stepTimeMs);
};
