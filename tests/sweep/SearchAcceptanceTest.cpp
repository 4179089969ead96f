#include <gtest/gtest.h>

#include "SimRig.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <ostream>
#include <string>
#include <tuple>

namespace {

struct Cantilever {
    const char* name;
    double f0;
    double q;
    double noise;  // volts per quadrature at the input; the drive gives 0.5 V at f0
};

void PrintTo(const Cantilever& c, std::ostream* os)
{
    *os << c.name;
}

const Cantilever kCantilevers[] = {
    {"f20k_Q50", 20000.0, 50.0, 0.0},
    {"f20k_Q500_noisy", 20000.0, 500.0, 0.0005},
    {"f47k_Q5000", 47000.0, 5000.0, 0.0},
    {"f155k_Q250_noisy", 155000.0, 250.0, 0.0005},
    {"f120k_Q2000", 120000.0, 2000.0, 0.0},
    {"f300k_Q1000_noisy", 300000.0, 1000.0, 0.002},
    {"f500k_Q100", 500000.0, 100.0, 0.0},
    {"f800k_Q50_noisy", 800000.0, 50.0, 0.0005},
    {"f800k_Q5000_noisy", 800000.0, 5000.0, 0.0005},
};

// One frequency quantum of the box at 24 MHz.
constexpr double kQuantum = 24000000.0 / 4294967296.0;

class SearchAcceptance : public ::testing::TestWithParam<std::tuple<Cantilever, unsigned>> {};

// Each mode finds the resonance over a range a user would pick around it:
// some widths on either side, off centre, the step below half the width,
// each step long enough for the oscillation to settle (5 tau, at least the
// shortest step time).
TEST_P(SearchAcceptance, FindsTheResonance)
{
    const auto& [cantilever, mode] = GetParam();
    SimRig rig(SimRig::Config(cantilever.f0, cantilever.q, cantilever.noise));
    ASSERT_TRUE(rig.Open());
    rig.model.SetOpMode(mode);
    const double width = cantilever.f0 / cantilever.q;
    const double tauMs = 1000.0 * cantilever.q / (std::numbers::pi * cantilever.f0);
    const auto stepTimeMs = static_cast<std::int32_t>(std::max(10.0, std::ceil(5 * tauMs)));
    rig.SetRange(cantilever.f0 - 7.3 * width, cantilever.f0 + 9.1 * width, width / 2.3, stepTimeMs);

    ASSERT_EQ(rig.model.StartSearch(), 1);
    ASSERT_TRUE(rig.RunSearch(600000));
    EXPECT_EQ(rig.events.SearchResult(), CTarvik::SearchFound);

    const double tolerance = std::max(width / (mode == 0 ? 10.0 : 4.0), kQuantum);
    EXPECT_NEAR(rig.model.GetCenterFrq(), cantilever.f0, tolerance);
    EXPECT_EQ(rig.model.GetOpMode(), mode);
    EXPECT_FALSE(rig.model.IsSearching());
    EXPECT_FALSE(rig.model.IsSearchActive());
    // The box runs where the model says, with the loop closed again.
    EXPECT_NEAR(rig.box.TunedFrequency(), rig.model.GetCenterFrq() + rig.model.GetOffsetFrq(), kQuantum);
    EXPECT_TRUE(rig.box.LoopClosed());
}

INSTANTIATE_TEST_SUITE_P(Cantilevers, SearchAcceptance,
                         ::testing::Combine(::testing::ValuesIn(kCantilevers), ::testing::Values(0u, 1u, 2u)),
                         [](const ::testing::TestParamInfo<SearchAcceptance::ParamType>& param) {
                             return std::string(std::get<0>(param.param).name) + "_Mode" +
                                    std::to_string(std::get<1>(param.param));
                         });

}  // namespace
