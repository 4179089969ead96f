#include <gtest/gtest.h>

#include "CSettlingEstimate.h"

#include <cmath>
#include <random>
#include <vector>

namespace {

// Steady-state samples of a line at f0 with full width `width`, over
// `count` steps from `start`, on a floor of `floor` volts.
std::vector<double> Line(double f0, double width, double start, double step, unsigned count,
                         double floor = 0.0)
{
    std::vector<double> samples;
    for (unsigned i = 0; i < count; ++i) {
        const double x = 2.0 * (start + i * step - f0) / width;
        samples.push_back(1.0 / std::sqrt(1.0 + x * x) + floor);
        samples.push_back(-std::atan2(x, 1.0));
        samples.push_back(0.0);
    }
    return samples;
}

TEST(SettlingEstimate, ReadsCentreWidthAndTauOffAResolvedLine)
{
    const auto samples = Line(20000.0, 4.0, 19970.0, 0.5, 121);
    const CSettlingEstimate estimate(samples.data(), 121, 19970.0, 0.5);
    const auto peak = estimate.FindPeak();
    ASSERT_TRUE(peak.found);
    EXPECT_TRUE(peak.resolved);
    EXPECT_FALSE(peak.atEdge);
    EXPECT_TRUE(peak.aboveNoise);
    EXPECT_NEAR(peak.frequency, 20000.0, 0.05);
    EXPECT_NEAR(peak.widthHz, 4.0, 0.2);

    // Q 5000 at 20 kHz: tau 80 ms, a settled step 239 ms or more.
    const SweepAdvice fast = estimate.Advise(60);
    EXPECT_TRUE(fast.valid);
    EXPECT_NEAR(fast.tauS, 0.0796, 0.004);
    EXPECT_NEAR(fast.q, 5000.0, 250.0);
    EXPECT_FALSE(fast.settled);
    EXPECT_NEAR(fast.stepTimeMs, 263, 13);  // 3 tau and a 10 % margin
    EXPECT_TRUE(fast.stepTimeReachable);
    EXPECT_LT(fast.rangeStart, 20000.0 - 4.0 * 4.0);
    EXPECT_GT(fast.rangeEnd, 20000.0 + 4.0 * 4.0);
    EXPECT_NEAR(fast.rangeStep, 1.0, 0.1);
    EXPECT_TRUE(estimate.Advise(250).settled);
}

// Detector noise alone: the magnitude of two seeded Gaussian quadratures.
std::vector<double> Floor(unsigned count)
{
    std::mt19937_64 random(7);
    std::normal_distribution<double> gauss(0.0, 0.01);
    std::vector<double> samples;
    for (unsigned i = 0; i < count; ++i) {
        samples.push_back(std::hypot(gauss(random), gauss(random)));
        samples.push_back(0.3 * std::cos(1.3 * i));
        samples.push_back(0.0);
    }
    return samples;
}

struct NoPeakCase {
    const char* name;
    std::vector<double> samples;
    bool atEdge;
};

TEST(SettlingEstimate, NoAdviceWithoutAPeakInsideTheRange)
{
    const NoPeakCase cases[] = {
        {"peak above the range", Line(20000.0, 40.0, 19000.0, 10.0, 60), true},
        {"peak below the range", Line(20000.0, 40.0, 20010.0, 10.0, 60), true},
        {"noise floor", Floor(60), false},
    };
    for (const auto& c : cases) {
        const unsigned count = static_cast<unsigned>(c.samples.size() / 3);
        const CSettlingEstimate estimate(c.samples.data(), count, 0.0, 1.0);
        const auto peak = estimate.FindPeak();
        EXPECT_EQ(peak.atEdge, c.atEdge) << c.name;
        if (!c.atEdge) {
            EXPECT_FALSE(peak.aboveNoise) << c.name;
        }
        const SweepAdvice advice = estimate.Advise(60);
        EXPECT_FALSE(advice.valid) << c.name;
        EXPECT_FALSE(advice.text.empty()) << c.name;
    }
}

// A line narrower than the steps is only bounded: the advice asks for a
// narrower range with finer steps.
TEST(SettlingEstimate, LineNarrowerThanTheStepsIsUnresolved)
{
    const auto samples = Line(300000.0, 10.0, 290000.5, 1000.0, 21);
    const CSettlingEstimate estimate(samples.data(), 21, 290000.5, 1000.0);
    const SweepAdvice advice = estimate.Advise(60);
    ASSERT_TRUE(advice.valid);
    EXPECT_FALSE(advice.resolved);
    EXPECT_GE(advice.widthHz, 1000.0);
    EXPECT_LT(advice.rangeStep, 1000.0);
    EXPECT_LT(advice.rangeEnd - advice.rangeStart, 20000.0);
}

TEST(SettlingEstimate, StepTimeBeyondTheLimitIsSaid)
{
    // Q 30000 at 11 kHz: tau 0.87 s, 3 tau above the longest step time.
    const auto samples = Line(11000.0, 11000.0 / 30000.0, 10998.0, 0.05, 81);
    const CSettlingEstimate estimate(samples.data(), 81, 10998.0, 0.05);
    const SweepAdvice advice = estimate.Advise(1000);
    ASSERT_TRUE(advice.valid);
    EXPECT_FALSE(advice.stepTimeReachable);
    EXPECT_EQ(advice.stepTimeMs, 1000);
    EXPECT_FALSE(advice.settled);
}

}  // namespace

namespace {

// A sweep far faster than the resonator: one sample rings it up, the
// following ones see it ring down by e^(-T/tau) per step. The width looks
// settled, the skew does not, and the tail's decay gives tau.
TEST(SettlingEstimate, RingingTailProvesTheSweepUnsettled)
{
    const double tauS = 0.48;
    const std::int32_t stepTimeMs = 60;
    std::vector<double> samples;
    for (unsigned i = 0; i < 40; ++i) {
        const double amplitude = i < 10 ? 0.001 : 0.3 * std::exp(-(i - 10.0) * stepTimeMs / 1000.0 / tauS);
        samples.insert(samples.end(), {amplitude, 0.0, 0.0});
    }
    const CSettlingEstimate estimate(samples.data(), 40, 10000.0, 1000.0);
    EXPECT_GT(estimate.FindPeak().tailSteps, 2.0);
    const SweepAdvice advice = estimate.Advise(stepTimeMs);
    ASSERT_TRUE(advice.valid);
    EXPECT_FALSE(advice.settled);
    EXPECT_NEAR(advice.tauS, tauS, 0.05);
    EXPECT_NEAR(advice.f0, 20000.0, 1.0);  // the sample that rang it up
    EXPECT_FALSE(advice.stepTimeReachable);
}

}  // namespace
