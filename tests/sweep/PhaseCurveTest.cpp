#include <gtest/gtest.h>

#include "CPhaseCurve.h"

#include <cmath>
#include <numbers>
#include <ostream>
#include <vector>

namespace {

struct Sample {
    double amplitude;
    double phase;
    double deviation;
};

constexpr double kSteady = 0.01;
constexpr double kNoisy = 0.3;  // above pi/12: the sample is not valid

std::vector<double> Flatten(const std::vector<Sample>& samples)
{
    std::vector<double> values;
    for (const Sample& s : samples) {
        values.push_back(s.amplitude);
        values.push_back(s.phase);
        values.push_back(s.deviation);
    }
    return values;
}

// Steady samples with the given phases and a clear signal.
std::vector<Sample> Phases(std::initializer_list<double> phases)
{
    std::vector<Sample> samples;
    for (double p : phases)
        samples.push_back({1.0, p, kSteady});
    return samples;
}

std::vector<Sample> With(std::vector<Sample> samples, unsigned index, Sample replacement)
{
    samples[index] = replacement;
    return samples;
}

struct IntervalCase {
    const char* name;
    std::vector<Sample> samples;
    bool found;
    unsigned lower;
    unsigned upper;
};

void PrintTo(const IntervalCase& c, std::ostream* os)
{
    *os << c.name;
}

class PhaseCurveIntervals : public ::testing::TestWithParam<IntervalCase> {};

TEST_P(PhaseCurveIntervals, FindsTheSteepestTurn)
{
    const IntervalCase& c = GetParam();
    const std::vector<double> values = Flatten(c.samples);
    const CPhaseCurve curve(values.data(), static_cast<unsigned>(c.samples.size()));
    const CPhaseCurve::Interval interval = curve.FindSteepestInterval();
    EXPECT_EQ(interval.found, c.found);
    if (c.found) {
        EXPECT_EQ(interval.lower, c.lower);
        EXPECT_EQ(interval.upper, c.upper);
    }
}

const double kQuarter = std::numbers::pi / 4;

INSTANTIATE_TEST_SUITE_P(
    Table, PhaseCurveIntervals,
    ::testing::Values(
        IntervalCase{"Empty", {}, false, 0, 0}, IntervalCase{"OneSample", Phases({1.0}), false, 0, 0},
        IntervalCase{"Flat", Phases({0.5, 0.5, 0.5, 0.5}), false, 0, 0},
        // Turns by 2.5 rad: grows from the steepest step (2..3)
        // towards the steeper neighbour each time.
        IntervalCase{"Resonance", Phases({0.0, 0.125, 0.5, 1.25, 2.0, 2.375, 2.5}), true, 1, 6},
        // Less than 3 pi / 4 in all: the lower side runs out first.
        IntervalCase{"TurnTooSmall", Phases({0.0, 0.3, 1.0, 1.3, 1.4}), false, 0, 0},
        // The steepest pair is samples 0 and 1, the step above is smaller:
        // the steepest step alone ends the lower side.
        IntervalCase{"SteepestAtStartEnough", Phases({0.0, 2.5, 2.6, 2.7}), true, 0, 1},
        IntervalCase{"SteepestAtStartTooSmall", Phases({0.0, 2.0, 2.6, 2.7}), false, 0, 0},
        // Equal neighbouring steps: the upper one is taken.
        IntervalCase{"TieTakesUpper", Phases({0.0, 1.0, 2.0, 3.0, 4.0}), true, 1, 4},
        // Of two equally steep steps the first is the seed; the second
        // would have grown into a resonance.
        IntervalCase{"FirstSteepestWins", Phases({0.0, 2.0, 2.0, 2.0, 2.5, 4.5, 5.0}), false, 0, 0},
        // A falling phase counts by its size.
        IntervalCase{"FallingPhase", Phases({0.0, -0.25, -1.25, -2.25, -2.75}), true, 1, 4},
        // A noisy sample inside the turn splits it: neither half turns enough.
        IntervalCase{"NoisySampleSplitsTurn",
                     With(Phases({0.0, kQuarter, 2 * kQuarter, 3 * kQuarter, 4 * kQuarter, 5 * kQuarter}), 3,
                          {1.0, 3 * kQuarter, kNoisy}),
                     false, 0, 0},
        // A sample without signal is not valid either.
        IntervalCase{"WeakSampleSplitsTurn",
                     With(Phases({0.0, kQuarter, 2 * kQuarter, 3 * kQuarter, 4 * kQuarter, 5 * kQuarter}), 3,
                          {0.0005, 3 * kQuarter, kSteady}),
                     false, 0, 0},
        // Invalid samples are skipped when looking for the steepest step.
        IntervalCase{"SteepestInvalidIgnored",
                     With(Phases({0.0, 0.0, 3.0, 3.0, 3.0, 3.75, 4.5, 5.25, 5.5}), 2, {1.0, 3.0, kNoisy}),
                     true, 4, 8},
        IntervalCase{"AllNoisy", {{1.0, 0.0, kNoisy}, {1.0, 2.0, kNoisy}, {1.0, 3.0, kNoisy}}, false, 0, 0}),
    [](const ::testing::TestParamInfo<IntervalCase>& param) { return param.param.name; });

TEST(PhaseCurve, ValidityFollowsDeviationAmplitudeAndCount)
{
    const std::vector<double> values = Flatten({{1.0, 0.0, 0.2617993877991493},
                                                {1.0, 0.0, 0.2617993877991494},
                                                {0.001, 0.0, kSteady},
                                                {0.0011, 0.0, kSteady}});
    const CPhaseCurve curve(values.data(), 4);
    EXPECT_TRUE(curve.IsValid(0));
    EXPECT_FALSE(curve.IsValid(1));  // pi / 12 itself is too noisy
    EXPECT_FALSE(curve.IsValid(2));  // 0.001 itself is too weak
    EXPECT_TRUE(curve.IsValid(3));
    EXPECT_FALSE(curve.IsValid(-1));
    EXPECT_FALSE(curve.IsValid(4));
}

TEST(PhaseCurve, OnlyTheCountedSamplesAreRead)
{
    // The buffer holds a steep step past the count; it must not be seen.
    const std::vector<double> values = Flatten(Phases({0.0, 0.1, 0.2, 3.0}));
    const CPhaseCurve curve(values.data(), 3);
    EXPECT_FALSE(curve.FindSteepestInterval().found);
}

}  // namespace
