/*
 * Checks CResonanceFit on sweeps built by SyntheticSweep from known parameters (resonance, Q, peak
 * amplitude, phase offset). The goal tests judge accuracy, the reported standard errors and the
 * reduced chi-square. The edge tests map short, flat, off-range and partly unusable sweeps to the
 * outcome the fit reports. The curve test evaluates a fitted model directly. Each test passes the
 * sweep's frequency, amplitude and phase vectors to Fit and compares the result with the
 * parameters the sweep was built from.
 */
#include <gtest/gtest.h>

#include "CResonanceFit.h"
#include "SyntheticSweep.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace {

using Outcome = ResonanceFitResult::Outcome;
// Marks a sample that holds no number; the non-finite test writes it into single entries and then
// into a whole array.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct GoalCase {
    const char* name;
    double f0;
    double q;
    double noise;   // per quadrature, relative to the peak amplitude
    double widths;  // half-power widths to either side of f0
    // Number of samples in the sweep; every sample is finite, so the fit must report all of them.
    unsigned count;
    double offset;  // phase offset, radians
};

// The goal on simulated cantilevers: f0 within f0 / (20 Q), Q within 2 %,
// and the true values within a few of the reported standard errors.
TEST(ResonanceFitGoal, ClosedFormSweepsWithNoise)
{
    // The rows span Q from 5 to 30000. For the first row the frequency tolerance is 20000 / (20 *
    // 5000) = 0.2 Hz and the Q tolerance is 2 % of 5000 = 100.
    const GoalCase cases[] = {
        {"air 20 kHz Q 5000", 20000.0, 5000.0, 0.01, 10.0, 1023, 0.0},
        {"air 150 kHz Q 800", 150000.0, 800.0, 0.02, 8.0, 1023, 0.3},
        {"vacuum 300 kHz Q 30000", 300000.0, 30000.0, 0.005, 10.0, 1023, -2.5},
        {"default box 155 kHz Q 250", 155000.0, 250.0, 0.001, 20.0, 1023, std::numbers::pi / 2},
        {"liquid 50 kHz Q 20", 50000.0, 20.0, 0.01, 15.0, 500, 3.0},
        {"low Q 5, wide sweep", 100000.0, 5.0, 0.005, 3.0, 1023, -1.0},
        {"few samples, 101", 80000.0, 400.0, 0.02, 6.0, 101, 1.0},
        {"noisy, 1023", 120000.0, 1500.0, 0.02, 6.0, 1023, 0.0},
    };
    for (const GoalCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CResonanceModel::Parameters truth{c.f0, c.q, 0.25, c.offset};
        // The noise is given relative to the peak, so it is scaled by the peak amplitude 0.25;
        // 0.01 becomes 0.0025 per quadrature.
        const SyntheticSweep sweep = SyntheticSweep::Around(truth, c.widths, c.count, c.noise * 0.25);
        const ResonanceFitResult fit = CResonanceFit::Fit(sweep.frq, sweep.amp, sweep.phase);
        ASSERT_TRUE(fit.valid) << fit.message;
        EXPECT_EQ(fit.outcome, Outcome::Fitted);
        EXPECT_LE(std::fabs(fit.resonanceFrq - c.f0), c.f0 / (20.0 * c.q));
        EXPECT_LE(std::fabs(fit.quality - c.q), 0.02 * c.q);
        EXPECT_NEAR(fit.peakAmplitude, 0.25, 0.05 * 0.25);
        // std::remainder folds the difference into [-pi, pi], so an offset a whole turn away still
        // counts as equal; 2 pi - 0.01 against 0 gives -0.01.
        EXPECT_LE(std::fabs(std::remainder(fit.phaseOffset - c.offset, 2 * std::numbers::pi)), 0.05);
        // The true value must lie within five reported standard errors, so errors that are too
        // small fail here.
        EXPECT_LE(std::fabs(fit.resonanceFrq - c.f0), 5.0 * fit.resonanceFrqError);
        EXPECT_LE(std::fabs(fit.quality - c.q), 5.0 * fit.qualityError);
        // A reduced chi-square near 1 shows that the residuals match the noise level the fit
        // assumes.
        EXPECT_GT(fit.reducedChiSquare, 0.5);
        EXPECT_LT(fit.reducedChiSquare, 2.0);
        EXPECT_EQ(fit.samples, c.count);
    }
}

// Strong noise lifts the small amplitudes of the flanks (a magnitude is
// never negative); unless the model takes that floor in, the peak fits wider
// and Q low (by about 7 % at this noise). Averaged over seeds, Q stays true.
TEST(ResonanceFitGoal, NoiseFloorLeavesQUnbiased)
{
    const CResonanceModel::Parameters truth{120000.0, 1500.0, 0.25, 0.0};
    double sum = 0.0;
    constexpr int kSeeds = 8;
    for (int seed = 1; seed <= kSeeds; ++seed) {
        // The noise is 0.08 of the peak, four times the "noisy" goal case, which makes the floor
        // on the flanks strong.
        const SyntheticSweep sweep = SyntheticSweep::Around(truth, 6.0, 1023, 0.08 * 0.25, seed);
        const ResonanceFitResult fit = CResonanceFit::Fit(sweep.frq, sweep.amp, sweep.phase);
        ASSERT_TRUE(fit.valid) << fit.message;
        EXPECT_LE(std::fabs(fit.quality - truth.quality), 4.0 * fit.qualityError) << "seed " << seed;
        sum += fit.quality;
    }
    // Single seeds may scatter within 4 errors, but their mean must stay within 1.5 % of the true
    // Q.
    EXPECT_NEAR(sum / kSeeds, truth.quality, 0.015 * truth.quality);
}

// Noise-free data give the parameters to many digits.
TEST(ResonanceFitGoal, ExactDataGiveExactParameters)
{
    const CResonanceModel::Parameters truth{155000.0, 250.0, 0.5, -0.7};
    // Without noise, only rounding limits the tolerances below.
    const SyntheticSweep sweep = SyntheticSweep::Around(truth, 5.0, 201, 0.0);
    const ResonanceFitResult fit = CResonanceFit::Fit(sweep.frq, sweep.amp, sweep.phase);
    ASSERT_TRUE(fit.valid) << fit.message;
    EXPECT_NEAR(fit.resonanceFrq, truth.resonanceFrq, 1e-6);
    EXPECT_NEAR(fit.quality, truth.quality, 1e-7);
    EXPECT_NEAR(fit.peakAmplitude, truth.peakAmplitude, 1e-10);
    EXPECT_NEAR(fit.phaseOffset, truth.phaseOffset, 1e-10);
}

// Every trust-region step reaches the same resonance from a start moved off
// the closed-form estimate.
TEST(ResonanceFitGoal, MethodsAgreeFromAMovedStart)
{
    const CResonanceModel::Parameters truth{150000.0, 800.0, 0.25, 0.3};
    const SyntheticSweep sweep = SyntheticSweep::Around(truth, 8.0, 1023, 0.005);
    for (auto method : {CResonanceFit::Method::LevenbergMarquardt,
                        CResonanceFit::Method::GeodesicAcceleration, CResonanceFit::Method::Dogleg}) {
        SCOPED_TRACE(static_cast<int>(method));
        CResonanceFit::Options options;
        options.method = method;
        // Both options move the start away from the closed-form estimate, so each method must
        // travel to the resonance itself.
        options.startQualityFactor = 2.0;
        options.startFrqShift = 1.0;
        const ResonanceFitResult fit = CResonanceFit::Fit(sweep.frq, sweep.amp, sweep.phase, options);
        ASSERT_TRUE(fit.valid) << fit.message;
        EXPECT_LE(std::fabs(fit.resonanceFrq - truth.resonanceFrq),
                  truth.resonanceFrq / (20.0 * truth.quality));
        EXPECT_LE(std::fabs(fit.quality - truth.quality), 0.02 * truth.quality);
    }
}

struct EdgeCase {
    const char* name;
    // The half-power width is f0 / Q = 100000 / 1000 = 100 Hz.
    double start;  // Hz (f0 is 100 kHz, the half-power width 100 Hz)
    double end;
    unsigned count;
    double noise;  // relative to the peak
    double peak;   // peak amplitude (0: noise only)
    Outcome outcome;
};

TEST(ResonanceFitEdges, OutcomeTable)
{
    // "peak between two steps" spreads 101 samples over 990 kHz, about 9900 Hz per step on
    // average, nearly a hundred line widths, so the peak falls between samples. "range inside the
    // half-power band" spans only 60 Hz of the 100 Hz line.
    const EdgeCase cases[] = {
        {"four samples", 99800.0, 100200.0, 4, 0.0, 1.0, Outcome::TooFewSamples},
        {"one sample", 100000.0, 100000.0, 1, 0.0, 1.0, Outcome::TooFewSamples},
        {"noise only", 99500.0, 100500.0, 1023, 0.01, 0.0, Outcome::NoResonance},
        {"flat zero", 99500.0, 100500.0, 100, 0.0, 0.0, Outcome::NoResonance},
        {"peak at the lower edge", 100000.0, 100600.0, 400, 1e-4, 1.0, Outcome::FittedAtEdge},
        {"peak at the upper edge", 99400.0, 100000.0, 400, 1e-4, 1.0, Outcome::FittedAtEdge},
        {"peak beyond the range", 100300.0, 101200.0, 400, 1e-3, 1.0, Outcome::OutsideRange},
        // No flank falls to half power: Q starts from the phase slope.
        {"range inside the half-power band", 99970.0, 100030.0, 200, 1e-4, 1.0, Outcome::Fitted},
        {"peak between two steps", 10000.0, 1000000.0, 101, 1e-3, 1.0, Outcome::Undetermined},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CResonanceModel::Parameters truth{100000.0, 1000.0, c.peak, 0.0};
        const SyntheticSweep sweep = SyntheticSweep::Make(truth, c.start, c.end, c.count, c.noise, 7);
        const ResonanceFitResult fit = CResonanceFit::Fit(sweep.frq, sweep.amp, sweep.phase);
        EXPECT_EQ(fit.outcome, c.outcome) << fit.message;
        // A fit counts as valid only for Fitted and FittedAtEdge; every other outcome must leave
        // it invalid while still giving a message.
        EXPECT_EQ(fit.valid, c.outcome == Outcome::Fitted || c.outcome == Outcome::FittedAtEdge);
        EXPECT_FALSE(fit.message.empty());
        if (fit.valid) {
            // The tolerances are 100000 / (20 * 1000) = 5 Hz in frequency and 20 in Q.
            EXPECT_LE(std::fabs(fit.resonanceFrq - 100000.0), 100000.0 / (20.0 * 1000.0));
            EXPECT_LE(std::fabs(fit.quality - 1000.0), 0.02 * 1000.0);
        }
    }
}

// Samples that hold no number are left out and said so; the rest fit.
TEST(ResonanceFitEdges, NonFiniteSamplesAreLeftOut)
{
    const CResonanceModel::Parameters truth{100000.0, 500.0, 1.0, 0.0};
    SyntheticSweep sweep = SyntheticSweep::Around(truth, 6.0, 301, 1e-3);
    sweep.amp[10] = kNaN;
    sweep.phase[150] = kNaN;
    // One bad entry in each array, at three different indices, leaves 301 - 3 = 298 samples.
    sweep.frq[200] = std::numeric_limits<double>::infinity();
    const ResonanceFitResult fit = CResonanceFit::Fit(sweep.frq, sweep.amp, sweep.phase);
    ASSERT_TRUE(fit.valid) << fit.message;
    EXPECT_EQ(fit.samples, 298u);
    EXPECT_NE(fit.message.find("3 samples"), std::string::npos) << fit.message;
    EXPECT_LE(std::fabs(fit.resonanceFrq - truth.resonanceFrq), truth.resonanceFrq / (20.0 * truth.quality));

    // With every amplitude NaN no sample is left, which must count as too few samples rather than
    // as a failed fit.
    std::fill(sweep.amp.begin(), sweep.amp.end(), kNaN);
    EXPECT_EQ(CResonanceFit::Fit(sweep.frq, sweep.amp, sweep.phase).outcome, Outcome::TooFewSamples);
}

// Descending frequencies and phases wrapped into -pi..pi fit like the
// ascending, unwrapped sweep.
TEST(ResonanceFitEdges, OrderAndPhaseWrapDoNotMatter)
{
    // An offset of 2.8 rad lies near pi, so phases wrapped into -pi..pi jump across the seam along
    // the sweep.
    const CResonanceModel::Parameters truth{60000.0, 300.0, 1.0, 2.8};
    SyntheticSweep sweep = SyntheticSweep::Around(truth, 6.0, 301, 1e-3);
    const ResonanceFitResult ascending = CResonanceFit::Fit(sweep.frq, sweep.amp, sweep.phase);
    std::reverse(sweep.frq.begin(), sweep.frq.end());
    std::reverse(sweep.amp.begin(), sweep.amp.end());
    std::reverse(sweep.phase.begin(), sweep.phase.end());
    for (double& phase : sweep.phase)
        phase += 6 * std::numbers::pi;
    const ResonanceFitResult reversed = CResonanceFit::Fit(sweep.frq, sweep.amp, sweep.phase);
    ASSERT_TRUE(ascending.valid && reversed.valid) << ascending.message << " / " << reversed.message;
    EXPECT_NEAR(reversed.resonanceFrq, ascending.resonanceFrq, 1e-6 * ascending.resonanceFrq);
    EXPECT_NEAR(reversed.quality, ascending.quality, 1e-6 * ascending.quality);
}

TEST(ResonanceFitCurve, EvaluatesTheFittedModel)
{
    // The result is filled in by hand, so this test checks the curve functions without running
    // Fit.
    ResonanceFitResult fit;
    fit.valid = true;
    fit.resonanceFrq = 100000.0;
    fit.quality = 100.0;
    fit.peakAmplitude = 2.0;
    fit.phaseOffset = 0.5;
    EXPECT_DOUBLE_EQ(CResonanceFit::AmplitudeAt(fit, 100000.0), 2.0);
    // At resonance the phase lags the offset by a quarter turn.
    EXPECT_DOUBLE_EQ(CResonanceFit::PhaseAt(fit, 100000.0), 0.5 - std::numbers::pi / 2);
    // Half power one half-width away.
    EXPECT_NEAR(CResonanceFit::AmplitudeAt(fit, 100500.0), 2.0 / std::sqrt(2.0), 0.01);
    // Once the result is marked invalid, both curve functions must return NaN even though the
    // parameters are still set.
    fit.valid = false;
    EXPECT_TRUE(std::isnan(CResonanceFit::AmplitudeAt(fit, 100000.0)));
    EXPECT_TRUE(std::isnan(CResonanceFit::PhaseAt(fit, 100000.0)));
}

}  // namespace
