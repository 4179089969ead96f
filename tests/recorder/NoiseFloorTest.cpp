// A recording of the simulated box, judged by its noise spectrum: the
// floor is the thermal density the box was given, the detector part rises
// with the modulation frequency.
#include "CNoiseSpectrum.h"
#include "RecorderRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr double kRate = 2000.0;
constexpr double kCornerHz = 120.0;  // OutputLP 2 on the standard hardware

struct Recording {
    std::vector<double> shift;
    double amplitude = 0.0;  // mean
};

Recording Record(const CSimConfig& config, double seconds)
{
    RecorderRig rig(config);
    Recording r;
    if (!rig.OpenLocked())
        return r;
    rig.model.SetOutputLP(2);
    rig.clock.Advance(200);
    if (rig.model.StartRecording(kRate, seconds, "").kind != CTarvik::Refusal::Kind::None)
        return r;
    rig.clock.Advance(static_cast<std::uint64_t>(seconds * 1000) + 500);
    std::uint64_t first = 0;
    const auto samples = rig.model.GetRecentSamples(static_cast<std::size_t>(seconds * kRate), first);
    for (const RecorderSample& s : samples) {
        r.shift.push_back(s.shift);
        r.amplitude += s.amplitude / static_cast<double>(samples.size());
    }
    return r;
}

// Mean density squared over [low, high] Hz.
double BandPower(const NoiseSpectrum& s, double low, double high)
{
    double sum = 0.0;
    int n = 0;
    for (std::size_t k = 0; k < s.frequencies.size(); ++k)
        if (s.frequencies[k] >= low && s.frequencies[k] <= high) {
            sum += s.density[k] * s.density[k];
            ++n;
        }
    return n ? sum / n : 0.0;
}

// The density squared the detector part should show at f: n^2 f^2 through
// the low-pass and the loop filter (corner 2 fc), with what sampling at
// kRate folds onto f.
double DetectorPower(double n, double f)
{
    const auto at = [n](double x) {
        const double r = x / kCornerHz;
        return n * n * x * x / ((1.0 + r * r) * (1.0 + r * r / 4.0));
    };
    double sum = at(f);
    for (int m = 1; m < 50; ++m)
        sum += at(m * kRate - f) + at(m * kRate + f);
    return sum;
}

TEST(NoiseFloor, TheRecordedFloorIsTheThermalDensityGiven)
{
    CSimConfig config;
    config.seed = 11;
    config.noise = 0.0005;
    config.thermal = 1.0;
    const Recording r = Record(config, 30.0);
    ASSERT_EQ(r.shift.size(), 60000u);
    const NoiseSpectrum s = CNoiseSpectrum::Welch(r.shift.data(), r.shift.size(), kRate,
                                                  CNoiseSpectrum::DefaultSegmentLength(r.shift.size()));
    ASSERT_FALSE(s.density.empty());
    // (x_th / A) sqrt(f0 / (pi Q)) with x_th = thermal * noise: the
    // detection limit with kB T / k the thermal motion's mean square.
    const double given =
        config.thermal * config.noise / r.amplitude * std::sqrt(config.f0 / (std::numbers::pi * config.q));
    const double floor = std::sqrt(BandPower(s, 2.0, 20.0));
    EXPECT_NEAR(floor / given, 1.0, 0.10) << "floor " << floor << " Hz/sqrt(Hz), given " << given;
}

TEST(NoiseFloor, TheDetectorPartRisesWithTheModulationFrequency)
{
    CSimConfig config;
    config.seed = 12;
    config.noise = 0.02;
    config.thermal = 0.0;
    const Recording r = Record(config, 20.0);
    ASSERT_EQ(r.shift.size(), 40000u);
    const NoiseSpectrum s = CNoiseSpectrum::Welch(r.shift.data(), r.shift.size(), kRate, 4096);
    // The detector's phase noise: its density per quadrature over the amplitude.
    const double n = config.noise / std::sqrt(std::numbers::pi * 1300.0 / 2.0) / r.amplitude;
    for (double f : {20.0, 60.0, 200.0}) {
        const double measured = std::sqrt(BandPower(s, 0.95 * f, 1.05 * f));
        EXPECT_NEAR(measured / std::sqrt(DetectorPower(n, f)), 1.0, 0.15) << f << " Hz: " << measured;
    }
    EXPECT_GT(BandPower(s, 57.0, 63.0), 2.0 * BandPower(s, 19.0, 21.0));  // 9 without the folded part
}

}  // namespace
