#include "CResonanceFit.h"
#include "CResonanceModel.h"
#include "ResonancePoints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <span>
#include <sstream>
#include <string>
#include <vector>

// The model and the fit checked against points made by another tool from the
// closed form (ResonancePoints.h, written by fixtures/make_resonance_points.py
// from the complex response), so a formula fault shared by the model and the
// tests' own synthetic sweeps cannot pass unseen.
namespace {

using ResonancePoints::Set;
constexpr double kPi = std::numbers::pi;

struct Value {
    double amplitude, phase;
};
using Formula = std::function<Value(const Set&, double hz)>;

CResonanceModel::Parameters ParametersOf(const Set& set)
{
    return {set.resonanceFrq, set.quality, set.peakAmplitude, set.phaseOffset};
}

std::span<const ResonancePoints::Sample> SamplesOf(const Set& set)
{
    return {set.samples, set.count};
}

// Where `formula` leaves the set's points by more than rounding (relative
// 1e-10 in amplitude, 1e-10 rad in phase, 2 pi apart allowed); empty when
// it meets every one.
std::string Mismatch(const Formula& formula, const Set& set)
{
    for (const auto& sample : SamplesOf(set)) {
        const Value value = formula(set, sample.frq);
        const double amplitudeError = std::fabs(value.amplitude / sample.amplitude - 1.0);
        const double phaseError = std::fabs(std::remainder(value.phase - sample.phase, 2 * kPi));
        if (!(amplitudeError <= 1e-10) || !(phaseError <= 1e-10)) {
            std::ostringstream text;
            text.precision(17);
            text << set.name << " at " << sample.frq << " Hz: " << value.amplitude << ", " << value.phase
                 << " rad instead of " << sample.amplitude << ", " << sample.phase << " rad";
            return text.str();
        }
    }
    return {};
}

std::vector<Set> ExactSets()
{
    std::vector<Set> sets;
    for (const Set& set : ResonancePoints::kSets)
        if (set.noise == 0.0)
            sets.push_back(set);
    return sets;
}

// The model's three ways to a value, the fit's path (Evaluate) included.
TEST(ResonanceFixture, TheModelMeetsTheIndependentPoints)
{
    const struct {
        const char* name;
        Formula formula;
    } faces[] = {
        {"Amplitude, Phase",
         [](const Set& s, double hz) {
             return Value{CResonanceModel::Amplitude(ParametersOf(s), hz),
                          CResonanceModel::Phase(ParametersOf(s), hz)};
         }},
        {"Evaluate",
         [](const Set& s, double hz) {
             const CResonanceModel::Point p = CResonanceModel::Evaluate(ParametersOf(s), hz);
             return Value{p.amplitude, p.phase};
         }},
    };
    for (const auto& face : faces)
        for (const Set& set : ExactSets())
            EXPECT_EQ(Mismatch(face.formula, set), "") << face.name;
}

// By hand from the closed form: at f = f0 the amplitude is A0 and the phase
// lags by a quarter turn; far below, the amplitude tends to A0/Q in phase.
TEST(ResonanceFixture, HandValuesAtAndFarBelowResonance)
{
    for (const Set& set : ExactSets()) {
        SCOPED_TRACE(set.name);
        const CResonanceModel::Parameters p = ParametersOf(set);
        EXPECT_NEAR(CResonanceModel::Amplitude(p, set.resonanceFrq), set.peakAmplitude, 1e-15);
        EXPECT_NEAR(CResonanceModel::Phase(p, set.resonanceFrq), set.phaseOffset - kPi / 2, 1e-15);
        const double low = set.resonanceFrq * 1e-6;
        EXPECT_NEAR(CResonanceModel::Amplitude(p, low), set.peakAmplitude / set.quality,
                    1e-9 * set.peakAmplitude);
        EXPECT_NEAR(CResonanceModel::Phase(p, low), set.phaseOffset, 1e-6);
    }
}

// The comparison must catch a wrong formula: each of these common slips
// leaves the points of at least one set.
TEST(ResonanceFixture, WrongFormulasAreCaught)
{
    const auto amplitudeOf = [](const Set& s, double g, double h) {
        return s.peakAmplitude / (s.quality * std::sqrt(g * g + h * h));
    };
    const struct {
        const char* name;
        Formula formula;
    } slips[] = {
        {"1 - r instead of 1 - r^2",
         [&](const Set& s, double hz) {
             const double r = hz / s.resonanceFrq;
             return Value{amplitudeOf(s, 1 - r, r / s.quality),
                          -std::atan2(r / s.quality, 1 - r) + s.phaseOffset};
         }},
        {"Lorentzian in place of the full response",
         [](const Set& s, double hz) {
             const double x = 2 * s.quality * (hz - s.resonanceFrq) / s.resonanceFrq;
             return Value{s.peakAmplitude / std::sqrt(1 + x * x), -std::atan2(1, -x) + s.phaseOffset};
         }},
        {"the phase leading instead of lagging",
         [&](const Set& s, double hz) {
             const double r = hz / s.resonanceFrq;
             return Value{amplitudeOf(s, 1 - r * r, r / s.quality),
                          std::atan2(r / s.quality, 1 - r * r) + s.phaseOffset};
         }},
        {"Q for 1/Q in the damping term",
         [&](const Set& s, double hz) {
             const double r = hz / s.resonanceFrq;
             return Value{amplitudeOf(s, 1 - r * r, r * s.quality),
                          -std::atan2(r * s.quality, 1 - r * r) + s.phaseOffset};
         }},
        {"the width f0/(2Q) for f0/Q",
         [&](const Set& s, double hz) {
             const double r = hz / s.resonanceFrq;
             const double h = r / (2 * s.quality);
             return Value{amplitudeOf(s, 1 - r * r, h), -std::atan2(h, 1 - r * r) + s.phaseOffset};
         }},
    };
    for (const auto& slip : slips) {
        bool caught = false;
        for (const Set& set : ExactSets())
            caught = caught || !Mismatch(slip.formula, set).empty();
        EXPECT_TRUE(caught) << slip.name << " passed the comparison";
    }
}

// The fit recovers the parameters the other tool was given: to six digits
// and more from exact points, within a few standard errors from the noisy set.
TEST(ResonanceFixture, TheFitFindsTheIndependentParameters)
{
    for (const Set& set : ResonancePoints::kSets) {
        SCOPED_TRACE(set.name);
        std::vector<double> frq, amp, phase;
        for (const auto& sample : SamplesOf(set)) {
            frq.push_back(sample.frq);
            amp.push_back(sample.amplitude);
            phase.push_back(sample.phase);
        }
        const ResonanceFitResult fit = CResonanceFit::Fit(frq, amp, phase);
        ASSERT_TRUE(fit.valid) << fit.message;
        EXPECT_EQ(fit.samples, set.count);
        const double offsetError = std::fabs(std::remainder(fit.phaseOffset - set.phaseOffset, 2 * kPi));
        if (set.noise == 0.0) {
            // Not to the last digit: the noise the fit estimates from the
            // data is not quite zero for the broad line in liquid.
            EXPECT_NEAR(fit.resonanceFrq, set.resonanceFrq, 1e-6 * set.resonanceFrq);
            EXPECT_NEAR(fit.quality, set.quality, 1e-4 * set.quality);
            EXPECT_NEAR(fit.peakAmplitude, set.peakAmplitude, 1e-5 * set.peakAmplitude);
            EXPECT_LE(offsetError, 1e-5);
        } else {
            EXPECT_LE(std::fabs(fit.resonanceFrq - set.resonanceFrq), 4 * fit.resonanceFrqError);
            EXPECT_LE(std::fabs(fit.quality - set.quality), 4 * fit.qualityError);
            EXPECT_LE(std::fabs(fit.peakAmplitude - set.peakAmplitude), 4 * fit.peakAmplitudeError);
            EXPECT_LE(offsetError, 4 * fit.phaseOffsetError);
            EXPECT_GT(fit.reducedChiSquare, 0.5);
            EXPECT_LT(fit.reducedChiSquare, 2.0);
        }
    }
}

}  // namespace
