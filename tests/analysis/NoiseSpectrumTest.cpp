// Welch's density estimate against signals whose spectrum is known.
#include "CNoiseSpectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr double Pi = std::numbers::pi;

// Mean of the density squared over [low, high] Hz, as a density.
double Band(const NoiseSpectrum& s, double low, double high)
{
    double sum = 0.0;
    int n = 0;
    for (std::size_t k = 0; k < s.frequencies.size(); ++k)
        if (s.frequencies[k] >= low && s.frequencies[k] <= high) {
            sum += s.density[k] * s.density[k];
            ++n;
        }
    return n ? std::sqrt(sum / n) : 0.0;
}

TEST(NoiseSpectrum, WhiteNoiseGivesItsDensity)
{
    // Variance n^2 rate / 2 is white noise of one-sided density n.
    const double rate = 1000.0;
    const double density = 0.1;
    std::mt19937_64 random(5);
    std::normal_distribution<double> gauss(0.0, density * std::sqrt(rate / 2.0));
    std::vector<double> x(200000);
    for (double& v : x)
        v = gauss(random);
    const NoiseSpectrum s = CNoiseSpectrum::Welch(x.data(), x.size(), rate, 1024);
    ASSERT_EQ(s.density.size(), 513u);
    EXPECT_EQ(s.segments, 389u);  // 50 % overlap
    EXPECT_DOUBLE_EQ(s.resolutionHz, rate / 1024);
    EXPECT_DOUBLE_EQ(s.frequencies.back(), rate / 2);
    EXPECT_NEAR(Band(s, 5.0, 495.0) / density, 1.0, 0.02);
}

TEST(NoiseSpectrum, ASineKeepsItsPower)
{
    // Parseval: the density squared summed over frequency is the mean square a^2 / 2.
    const double rate = 2000.0;
    const double a = 3.0;
    std::vector<double> x(65536);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = 7.0 + a * std::sin(2 * Pi * 123.4 * static_cast<double>(i) / rate);  // the mean goes
    const NoiseSpectrum s = CNoiseSpectrum::Welch(x.data(), x.size(), rate, 4096);
    double power = 0.0;
    std::size_t peak = 0;
    for (std::size_t k = 0; k < s.density.size(); ++k) {
        power += s.density[k] * s.density[k] * s.resolutionHz;
        if (s.density[k] > s.density[peak])
            peak = k;
    }
    EXPECT_NEAR(power, a * a / 2, 0.01 * a * a / 2);
    EXPECT_NEAR(s.frequencies[peak], 123.4, s.resolutionHz);
}

TEST(NoiseSpectrum, GapsLeaveTheirSegmentsOut)
{
    std::vector<double> x(64 * 16, 1.0);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin(static_cast<double>(i));
    x[100] = NAN;  // the segments starting at 88 and 96 hold it
    const NoiseSpectrum whole = CNoiseSpectrum::Welch(x.data(), 64, 1.0, 16);
    EXPECT_EQ(whole.segments, 7u);
    const NoiseSpectrum s = CNoiseSpectrum::Welch(x.data(), x.size(), 1.0, 16);
    EXPECT_EQ(s.segments, 127u - 2u);
    std::vector<double> gap(64, NAN);
    EXPECT_TRUE(CNoiseSpectrum::Welch(gap.data(), gap.size(), 1.0, 16).density.empty());
}

TEST(NoiseSpectrum, RefusesUnusableArguments)
{
    std::vector<double> x(100, 0.0);
    EXPECT_TRUE(CNoiseSpectrum::Welch(x.data(), x.size(), 1.0, 24).density.empty());   // not a power of two
    EXPECT_TRUE(CNoiseSpectrum::Welch(x.data(), x.size(), 1.0, 128).density.empty());  // longer than the data
    EXPECT_TRUE(CNoiseSpectrum::Welch(x.data(), x.size(), 0.0, 16).density.empty());
    EXPECT_TRUE(CNoiseSpectrum::Welch(x.data(), x.size(), NAN, 16).density.empty());
    EXPECT_EQ(CNoiseSpectrum::DefaultSegmentLength(10), 16u);
    EXPECT_EQ(CNoiseSpectrum::DefaultSegmentLength(60000), 8192u);
    EXPECT_EQ(CNoiseSpectrum::DefaultSegmentLength(100000000), 65536u);
}

TEST(NoiseSpectrum, ThermalLimitOfACantilever)
{
    // 300 kHz, Q 30000, k 40 N/m, 10 nm at 300 K:
    // sqrt(3e5 * 1.380649e-23 * 300 / (pi * 40 * 30000)) / 1e-8.
    const double expected = std::sqrt(3e5 * 1.380649e-23 * 300.0 / (Pi * 40.0 * 30000.0)) / 1e-8;
    EXPECT_NEAR(CNoiseSpectrum::ThermalLimit(3e5, 30000, 1e-8, 40, 300), expected, 1e-12 * expected);
    EXPECT_NEAR(expected, 0.001816, 0.000001);
    EXPECT_EQ(CNoiseSpectrum::ThermalLimit(3e5, 0, 1e-8, 40, 300), 0.0);
    EXPECT_EQ(CNoiseSpectrum::ThermalLimit(3e5, 30000, NAN, 40, 300), 0.0);
}

}  // namespace
