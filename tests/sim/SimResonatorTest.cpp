/*
 * Checks the simulated resonator against a damped oscillator: amplitude and phase around
 * resonance, seeded measurement noise, and slow drift of the resonance. ResponseAt gives the
 * noiseless response at a frequency and time, Measure adds seeded noise, and ResonanceAt gives the
 * drifted resonance.
 */
#include "CSimResonator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double Pi = std::numbers::pi;

TEST(SimResonator, AmplitudePeaksAtResonance)
{
    const CSimResonator r(150000.0, 200.0, 0.5, 0.0, 1);
    // At exactly 150 kHz the response amplitude equals the third argument, 0.5.
    EXPECT_NEAR(r.ResponseAt(150000.0, 0).amplitude, 0.5, 1e-12);
    double best = 0.0;
    double bestHz = 0.0;
    for (double hz = 140000.0; hz <= 160000.0; hz += 10.0) {
        const double a = r.ResponseAt(hz, 0).amplitude;
        if (a > best) {
            best = a;
            bestHz = hz;
        }
    }
    // A damped oscillator peaks just below f0 (by f0 / 4Q^2, under a hertz here).
    EXPECT_NEAR(bestHz, 150000.0, 10.0);
    // Half power a bandwidth f0 / Q wide.
    const double halfWidth = 150000.0 / 200.0 / 2.0;
    // halfWidth = 150000 / 200 / 2 = 375 Hz, so both half-power points should read 0.5 / sqrt(2),
    // about 0.354.
    EXPECT_NEAR(r.ResponseAt(150000.0 + halfWidth, 0).amplitude, 0.5 / std::sqrt(2.0), 2e-3);
    EXPECT_NEAR(r.ResponseAt(150000.0 - halfWidth, 0).amplitude, 0.5 / std::sqrt(2.0), 2e-3);
    // Far below, the drive passes through divided by Q.
    EXPECT_NEAR(r.ResponseAt(10.0, 0).amplitude, 0.5 / 200.0, 1e-6);
}

TEST(SimResonator, PhaseTurnsHalfATurnAcrossResonance)
{
    const CSimResonator r(150000.0, 200.0, 0.5, 0.0, 1);
    EXPECT_NEAR(r.ResponseAt(150000.0, 0).phase, -Pi / 2, 1e-12);
    // These are the same 375 Hz half-power offsets, where the phase sits pi/4 away from -pi/2.
    EXPECT_NEAR(r.ResponseAt(150000.0 - 375.0, 0).phase, -Pi / 4, 2e-3);
    EXPECT_NEAR(r.ResponseAt(150000.0 + 375.0, 0).phase, -3 * Pi / 4, 2e-3);
    const double below = r.ResponseAt(100000.0, 0).phase;
    const double above = r.ResponseAt(200000.0, 0).phase;
    EXPECT_GT(below, -0.02);
    EXPECT_LT(above, -Pi + 0.02);
    // Monotonic all the way.
    double previous = 0.0;
    // previous starts at 0, so the first phase must be no greater than zero as well.
    for (double hz = 100000.0; hz <= 200000.0; hz += 100.0) {
        const double phase = r.ResponseAt(hz, 0).phase;
        EXPECT_LE(phase, previous) << hz;
        previous = phase;
    }
}

TEST(SimResonator, NoiseIsSeeded)
{
    CSimResonator a(150000.0, 200.0, 0.5, 0.01, 7);
    CSimResonator b(150000.0, 200.0, 0.5, 0.01, 7);
    CSimResonator c(150000.0, 200.0, 0.5, 0.01, 8);
    bool differs = false;
    double scatter = 0.0;
    // a and b share seed 7 and must agree on every reading; c, seeded 8, only has to differ once.
    for (int i = 0; i < 200; ++i) {
        const auto ma = a.Measure(150000.0, 0);
        const auto mb = b.Measure(150000.0, 0);
        const auto mc = c.Measure(150000.0, 0);
        EXPECT_EQ(ma.amplitude, mb.amplitude);
        EXPECT_EQ(ma.phase, mb.phase);
        differs = differs || ma.amplitude != mc.amplitude;
        scatter += (ma.amplitude - 0.5) * (ma.amplitude - 0.5);
    }
    EXPECT_TRUE(differs);
    // Noise per quadrature 0.01 V: the amplitude scatters by about that much.
    EXPECT_NEAR(std::sqrt(scatter / 200), 0.01, 0.003);
}

TEST(SimResonator, ResonanceDriftsSlowlyWithTime)
{
    // With 20 and 100 as the last two arguments, the checks expect +20 Hz at t = 25 and -20 Hz at
    // t = 75.
    const CSimResonator r(150000.0, 200.0, 0.5, 0.0, 1, 20.0, 100.0);
    EXPECT_DOUBLE_EQ(r.ResonanceAt(0.0), 150000.0);
    EXPECT_NEAR(r.ResonanceAt(25.0), 150020.0, 1e-9);
    EXPECT_NEAR(r.ResonanceAt(75.0), 149980.0, 1e-9);
    // The phase is -pi/2 at the drifted resonance, so ResponseAt follows the resonance at its time
    // argument.
    EXPECT_NEAR(r.ResponseAt(150020.0, 25.0).phase, -Pi / 2, 1e-12);
}

}  // namespace
