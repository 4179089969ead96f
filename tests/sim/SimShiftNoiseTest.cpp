// The frequency noise of the locked loop's output against the variances its
// densities give through the output low-pass.
#include "CSimShiftNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double Pi = std::numbers::pi;

struct Case {
    double thermal;        // Hz/sqrt(Hz)
    double detectorPhase;  // rad/sqrt(Hz)
    double cornerHz;
    double spacing;  // s between readings
};

// White density n through a first-order low-pass at fc: n^2 pi fc / 2.
// f_m n_d through the loop filter's pole B = 2 fc and the low-pass:
// n_d^2 pi B^2 fc^2 / (2 (B + fc)).
double ExpectedVariance(const Case& c)
{
    const double fc = c.cornerHz;
    const double b = 2.0 * fc;
    return c.thermal * c.thermal * Pi * fc / 2.0 +
           c.detectorPhase * c.detectorPhase * Pi * b * b * fc * fc / (2.0 * (b + fc));
}

class SimShiftNoiseVariance : public testing::TestWithParam<Case> {};

TEST_P(SimShiftNoiseVariance, MatchesTheFilteredDensities)
{
    const Case c = GetParam();
    CSimShiftNoise noise(7);
    const CSimShiftNoise::Densities densities{c.thermal, c.detectorPhase};
    constexpr int kReadings = 200000;
    double sum = 0.0;
    double squares = 0.0;
    for (int i = 0; i < kReadings; ++i) {
        const double x = noise.Next(c.spacing, densities, c.cornerHz);
        sum += x;
        squares += x * x;
    }
    const double mean = sum / kReadings;
    const double variance = squares / kReadings - mean * mean;
    EXPECT_NEAR(variance / ExpectedVariance(c), 1.0, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Parts, SimShiftNoiseVariance,
                         testing::Values(Case{0.02, 0.0, 1300.0, 5e-4},    // thermal, wide
                                         Case{0.02, 0.0, 120.0, 5e-4},     // thermal, narrow
                                         Case{0.0, 2e-5, 1300.0, 5e-4},    // detector, wide
                                         Case{0.0, 2e-5, 120.0, 1e-2},     // detector, slow readings
                                         Case{0.01, 3e-5, 400.0, 1e-4}));  // both

TEST(SimShiftNoise, DensitiesFollowTheDetectionLimit)
{
    // x_th 1 mV per quadrature at A = 0.5 V, f0 155 kHz, Q 250:
    // (0.001 / 0.5) sqrt(155000 / (pi 250)).
    const auto d = CSimShiftNoise::Of(0.001, 0.0005, 1300.0, 0.5, 155000.0, 250.0);
    EXPECT_NEAR(d.thermal, 0.002 * std::sqrt(155000.0 / (Pi * 250.0)), 1e-12);
    EXPECT_NEAR(d.detectorPhase, 0.0005 / std::sqrt(Pi * 1300.0 / 2.0) / 0.5, 1e-15);
    const auto none = CSimShiftNoise::Of(0.001, 0.0005, 1300.0, 0.0, 155000.0, 250.0);
    EXPECT_EQ(none.thermal, 0.0);
    EXPECT_EQ(none.detectorPhase, 0.0);
}

TEST(SimShiftNoise, SameSeedSameReadings)
{
    CSimShiftNoise a(3);
    CSimShiftNoise b(3);
    const CSimShiftNoise::Densities d{0.02, 2e-5};
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(a.Next(1e-3, d, 400.0), b.Next(1e-3, d, 400.0));
}

}  // namespace
