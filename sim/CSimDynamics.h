#pragma once

#include "CSimLoop.h"
#include "CSimNoise.h"
#include "CSimShiftNoise.h"

#include <complex>
#include <cstdint>
#include <random>

class CSimResonator;

// The cantilever in time, as the box's detector sees it. The complex
// envelope a of the oscillation follows
//   da/dt = -(1/tau + i Delta) (a - a_ss),   Delta = 2 pi (f - f0),
// with a_ss the steady-state response at the drive frequency f (near
// resonance A0 / (1 + i Delta tau)), taken over each interval with the exact
// step a <- a_ss + (a - a_ss) exp(-(1/tau + i Delta) h). Open loop the drive
// is the set frequency; closed, the loop's (CSimLoop). The loop's
// frequency minus the set frequency passes the output low-pass to become the
// frequency-shift reading.
//
// Time moves only when asked (AdvanceTo): each interval is cut where the
// drive moves within it (loop pull-in, drift) and taken whole where it does
// not, so a settled box costs one step however long it sat.
//
// Readings add band-limited noise: detector noise through the output
// low-pass and the cantilever's thermal motion (correlation time tau), both
// AR(1) per quadrature, from one seeded generator. The locked loop's shift
// carries the frequency noise those two cause (CSimShiftNoise: white thermal,
// detector rising with the modulation frequency, through the output
// low-pass), from a generator of its own.
class CSimDynamics {
public:
    // What the registers say.
    struct Controls {
        bool loopClosed = false;
        double setFrequency = 0.0;   // Hz
        double setPhase = 0.0;       // radians, the loop's phase set point
        double lockHalfWidth = 1.0;  // Hz
        double gainScale = 1.0;      // amplified volts per input volt
        double lowPassHz = 1300.0;   // output low-pass corner
    };
    struct Noise {
        double detector = 0.0;  // V rms per quadrature at `widestLowPassHz`
        double thermal = 0.0;   // V rms per quadrature
        double widestLowPassHz = 1300.0;
        std::uint64_t seed = 1;
    };
    struct Reading {
        std::complex<double> envelope;  // volts at the input, noise included
        double shift;                   // Hz, the loop's frequency minus the set one
    };

    // `resonator` must outlive this; `lockThreshold` in amplified volts.
    CSimDynamics(CSimResonator& resonator, double lockThreshold, const Noise& noise);

    // Lets time run to `t` (s) under the present controls.
    void AdvanceTo(double t);
    // Runs to `t`, then takes new register contents.
    void Apply(double t, const Controls& controls);
    // Runs to `t`, then changes the excitation (the steady amplitude at
    // resonance, volts at the input).
    void SetExcitation(double t, double volts);
    // Runs to `t` and reads with noise. `busTime` (s) is how long the port
    // traffic since the last reading took on the hardware: the noise sees it
    // even where the clock stood still (a manual clock), so readings taken
    // back to back are as correlated as they are on the hardware.
    Reading Measure(double t, double busTime = 0.0);

    std::complex<double> Envelope() const { return m_envelope; }
    // Amplified noise-free amplitude, as the window comparators see it.
    double AmplifiedAmplitude() const;
    const CSimLoop& Loop() const { return m_loop; }
    double Time() const { return m_time; }

private:
    CSimLoop::Inputs LoopInputs(double t) const;
    // The longest next step (s) from now; 0 for no limit.
    double MaxStep(const CSimLoop::Inputs& in) const;
    void Step(double h);
    // Passes the loop's frequency minus the set one, over a step that began
    // at `from`, through the output low-pass.
    void FilterShift(double h, double from, double lockPoint);

    CSimResonator& m_resonator;
    double m_lockThreshold;
    Noise m_noise;
    Controls m_controls;
    CSimLoop m_loop;
    double m_time = 0.0;
    std::complex<double> m_envelope{};
    double m_shift = 0.0;        // low-passed loop frequency minus set frequency
    double m_lastReading = 0.0;  // the noise's time (s) of the last reading
    std::mt19937_64 m_random;
    CSimNoise m_detectorNoise;
    CSimNoise m_thermalNoise;
    CSimShiftNoise m_shiftNoise;
};
