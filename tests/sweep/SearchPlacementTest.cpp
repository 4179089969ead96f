#include <gtest/gtest.h>

#include "SimRig.h"

#include <cmath>
#include <cstdint>
#include <string>

// The sweep search of modes 1 and 2 on a clean line (62 kHz, Q 300, tau
// 1.5 ms, 0.5 mV noise) at a settled 20 ms per step: found wherever the
// range holds the line and whatever step resolves it, from a third of the
// line width down to a hundredth. Finer steps must never lose a line.

namespace {

constexpr double kF0 = 62000.0;
constexpr double kQ = 300.0;
constexpr double kWidth = kF0 / kQ;
constexpr std::int32_t kStepTimeMs = 20;

struct Outcome {
    std::int32_t result;
    std::string reason;
    double errorWidths;  // (centre - f0) / width
};

Outcome Search(double start, double end, double step, std::uint64_t seed, unsigned mode)
{
    CSimConfig config = SimRig::Config(kF0, kQ, 0.0005);
    config.seed = seed;
    SimRig rig(config);
    EXPECT_TRUE(rig.Open());
    rig.model.SetOpMode(mode);
    rig.SetRange(start, end, step, kStepTimeMs);
    EXPECT_EQ(rig.model.StartSearch(), 1);
    EXPECT_TRUE(rig.RunSearch(120000));
    const SearchOutcome outcome = rig.model.GetSearchOutcome();
    return {outcome.result, outcome.reason, (rig.model.GetCenterFrq() - kF0) / kWidth};
}

void ExpectFound(const Outcome& o)
{
    EXPECT_EQ(o.result, CTarvik::SearchFound) << o.reason;
    if (o.result == CTarvik::SearchFound) {
        EXPECT_LT(std::fabs(o.errorWidths), 0.25) << o.reason;
    }
}

TEST(SearchPlacement, FindsACleanLineForEveryResolvingStepAndPlacement)
{
    // Widths of the range below and above the line.
    const struct {
        const char* name;
        double below;
        double above;
    } placements[] = {{"centred", 5.0, 5.0}, {"near the start", 2.5, 7.5}, {"near the end", 7.5, 2.5}};
    const double stepsPerWidth[] = {3.0, 10.0, 30.0, 100.0};
    for (const auto& p : placements)
        for (double perWidth : stepsPerWidth)
            for (std::uint64_t seed : {1u, 2u}) {
                SCOPED_TRACE(testing::Message()
                             << p.name << ", step width/" << perWidth << ", seed " << seed);
                ExpectFound(
                    Search(kF0 - p.below * kWidth, kF0 + p.above * kWidth, kWidth / perWidth, seed, 1));
            }
}

TEST(SearchPlacement, FindsTheLineOnTheRangesAScientistChooses)
{
    // Ranges and steps once reported "not found" for this clean line.
    const struct {
        double start, end, step;
    } cases[] = {{55000.0, 70000.0, 20.0}, {50000.0, 80000.0, 50.0}, {58000.0, 66000.0, 10.0}};
    for (const auto& c : cases)
        for (unsigned mode : {1u, 2u}) {
            SCOPED_TRACE(testing::Message()
                         << c.start << " to " << c.end << " Hz by " << c.step << " Hz, mode " << mode);
            ExpectFound(Search(c.start, c.end, c.step, 1, mode));
        }
}

TEST(SearchPlacement, AnUnresolvedLineIsNotFoundAndTheReasonSaysWhatWould)
{
    // Steps of two widths: the peak falls between samples.
    const Outcome o = Search(kF0 - 20 * kWidth, kF0 + 21 * kWidth, 2 * kWidth, 1, 1);
    EXPECT_EQ(o.result, CTarvik::SearchNotFound);
    EXPECT_NE(o.reason.find("narrower than the steps"), std::string::npos) << o.reason;
    EXPECT_NE(o.reason.find("in steps of"), std::string::npos) << o.reason;
}

}  // namespace
