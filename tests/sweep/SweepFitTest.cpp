#include <gtest/gtest.h>

#include "CManualWallClock.h"
#include "CResonanceFit.h"
#include "NumberText.h"
#include "SimRig.h"
#include "TempFolder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

using Outcome = ResonanceFitResult::Outcome;

struct SimCase {
    const char* name;
    bool dynamic;  // the box settles with tau = Q / (pi f0); else steady state at once
    double f0;
    double q;
    double noise;  // volts per quadrature at the box's input (peak 0.5 V)
    unsigned samples;
};

// Runs a sweep over f0 +- `widths` half-power widths in about `samples`
// steps of `stepTimeMs` on the simulated box, on the manual clock.
void RunSweep(SimRig& rig, double widths, unsigned samples, std::int32_t stepTimeMs = 10)
{
    const double f0 = rig.box.Resonator().Resonance();
    const double width = f0 / rig.box.Resonator().Quality();
    rig.SetRange(f0 - widths * width, f0 + widths * width, 2.0 * widths * width / (samples - 1), stepTimeMs);
    rig.events.Clear();
    ASSERT_EQ(rig.model.StartFreqSweep(), 1);
    ASSERT_TRUE(rig.RunSweep(static_cast<std::uint64_t>(stepTimeMs) * (samples + 10)));
}

// The goal on the simulated cantilever: a real sweep of the model on the
// box, settled (each step lasts 5 tau of the amplitude, at least 10 ms),
// fitted: f0 within f0 / (20 Q), Q within 2 %.
TEST(SweepFit, SettledSweepsOnTheSimulatedBoxMeetTheGoal)
{
    const SimCase cases[] = {
        {"steady 155 kHz Q 250", false, 155000.0, 250.0, 0.0005, 801},
        {"steady 20 kHz Q 5000", false, 20000.0, 5000.0, 0.0005, 801},
        {"steady 300 kHz Q 30000", false, 300000.0, 30000.0, 0.0005, 801},
        {"dynamic 155 kHz Q 250", true, 155000.0, 250.0, 0.0005, 801},
        {"dynamic 150 kHz Q 800, noisier", true, 150000.0, 800.0, 0.003, 801},
        {"dynamic 50 kHz Q 20", true, 50000.0, 20.0, 0.002, 801},
        {"dynamic 20 kHz Q 5000", true, 20000.0, 5000.0, 0.0005, 401},
        {"dynamic 300 kHz Q 30000", true, 300000.0, 30000.0, 0.0005, 401},
    };
    for (const SimCase& c : cases) {
        SCOPED_TRACE(c.name);
        CSimConfig config = SimRig::Config(c.f0, c.q, c.noise);
        config.dynamic = c.dynamic;
        SimRig rig(config);
        ASSERT_TRUE(rig.Open());
        rig.model.SetOpMode(CTarvik::ModeConstantAmplitude);
        const double tauMs = 1000.0 * c.q / (std::numbers::pi * c.f0);
        const auto stepTimeMs = static_cast<std::int32_t>(std::max(10.0, std::ceil(5.0 * tauMs)));
        RunSweep(rig, 6.0, c.samples, stepTimeMs);
        const ResonanceFitResult fit = rig.model.GetSweepFit();
        ASSERT_TRUE(fit.valid) << fit.message;
        EXPECT_LE(std::fabs(fit.resonanceFrq - c.f0), c.f0 / (20.0 * c.q))
            << "f0 " << fit.resonanceFrq << " +- " << fit.resonanceFrqError;
        EXPECT_LE(std::fabs(fit.quality - c.q), 0.02 * c.q)
            << "Q " << fit.quality << " +- " << fit.qualityError;
        EXPECT_EQ(fit.samples, rig.model.GetSweepCount());
        // The figures, for the record.
        std::printf("  %-32s step %4d ms: f0 error %8.4f Hz (limit %7.4f, sigma %7.4f), Q %9.2f (%+.3f %%), "
                    "chi2 %.2f\n",
                    c.name, stepTimeMs, fit.resonanceFrq - c.f0, c.f0 / (20.0 * c.q), fit.resonanceFrqError,
                    fit.quality, 100.0 * (fit.quality - c.q) / c.q, fit.reducedChiSquare);
    }
}

// A sweep faster than the cantilever settles (10 ms steps, tau 80 ms) drags
// and skews the peak: no oscillator fits it, the reduced chi-square says so,
// far above 1, and the fit is no measurement of f0 and Q: not valid, and
// it says why and what step time the line needs.
TEST(SweepFit, UnsettledSweepIsNoMeasurement)
{
    SimRig rig(SimRig::Config(20000.0, 5000.0, 0.0005));
    ASSERT_TRUE(rig.Open());
    rig.model.SetOpMode(CTarvik::ModeConstantAmplitude);
    RunSweep(rig, 6.0, 801, 10);
    const ResonanceFitResult fit = rig.model.GetSweepFit();
    EXPECT_FALSE(fit.valid);
    EXPECT_FALSE(fit.settled);
    EXPECT_EQ(fit.outcome, Outcome::Unsettled);
    EXPECT_GT(fit.reducedChiSquare, 10.0);
    EXPECT_EQ(fit.stepTimeMs, 10.0);
    EXPECT_GE(fit.settledStepTimeMs, 239.0);  // 3 tau of the true line at least
    EXPECT_NE(fit.message.find("not settled"), std::string::npos) << fit.message;

    // The same line swept settled is a measurement.
    RunSweep(rig, 6.0, 101, 300);
    const ResonanceFitResult settled = rig.model.GetSweepFit();
    EXPECT_TRUE(settled.valid) << settled.message;
    EXPECT_TRUE(settled.settled);
}

// The fit belongs to the recorded sweep: computed when asked, kept, made
// anew after the next sweep, and not offered while one records.
TEST(SweepFit, FollowsTheRecordedSweep)
{
    SimRig rig(SimRig::Config(155000.0, 250.0, 0.0005));
    ASSERT_TRUE(rig.Open());
    rig.model.SetOpMode(CTarvik::ModeConstantAmplitude);
    EXPECT_EQ(rig.model.GetSweepFit().outcome, Outcome::NotFitted);

    RunSweep(rig, 6.0, 301);
    const ResonanceFitResult first = rig.model.GetSweepFit();
    ASSERT_TRUE(first.valid) << first.message;
    EXPECT_EQ(rig.model.GetSweepFit().resonanceFrq, first.resonanceFrq);

    rig.box.Resonator().SetResonance(156000.0);
    rig.events.Clear();
    ASSERT_EQ(rig.model.StartFreqSweep(), 1);
    EXPECT_EQ(rig.model.GetSweepFit().outcome, Outcome::SweepRunning);
    ASSERT_TRUE(rig.RunSweep(20000));
    const ResonanceFitResult second = rig.model.GetSweepFit();
    ASSERT_TRUE(second.valid) << second.message;
    EXPECT_NEAR(second.resonanceFrq, 156000.0, 156000.0 / (20.0 * 250.0));
}

// The model's save: nothing recorded is its own outcome; the legacy file is
// the one SaveFreqSweep writes; the header carries settings, calibration
// and the fit, and reads back.
TEST(SweepFit, ModelSavesBothFormats)
{
    TempFolder temp;
    SimRig rig(SimRig::Config(155000.0, 250.0, 0.0005));
    ASSERT_TRUE(rig.Open());
    rig.model.SetOpMode(CTarvik::ModeConstantAmplitude);
    const CSweepFile::SaveResult none =
        rig.model.SaveSweepFile(temp / "none.csv", CSweepFile::Format::Header);
    EXPECT_EQ(none.status, CSweepFile::SaveStatus::NothingRecorded);
    EXPECT_FALSE(FileExists(temp / "none.csv"));

    RunSweep(rig, 6.0, 301);
    ASSERT_TRUE(rig.model.SaveFreqSweep(temp / "old.csv"));
    const CSweepFile::SaveResult legacy =
        rig.model.SaveSweepFile(temp / "legacy.csv", CSweepFile::Format::Legacy);
    ASSERT_EQ(legacy.status, CSweepFile::SaveStatus::Written) << legacy.reason;
    EXPECT_EQ(legacy.path, temp / "legacy.csv");
    EXPECT_EQ(ReadFile(temp / "legacy.csv"), ReadFile(temp / "old.csv"));

    // Without a calendar clock the time is unknown, not the epoch.
    ASSERT_EQ(rig.model.SaveSweepFile(temp / "undated.csv", CSweepFile::Format::Header).status,
              CSweepFile::SaveStatus::Written);
    const CSweepFile::ReadResult undated = CSweepFile::Read(temp / "undated.csv");
    ASSERT_TRUE(undated.ok) << undated.error;
    ASSERT_NE(CSweepFile::Find(undated.header, "Saved"), nullptr);
    EXPECT_EQ(*CSweepFile::Find(undated.header, "Saved"), "");

    const CManualWallClock wallClock(1797154200000);  // 2026-12-13T09:30:00Z
    rig.model.SetWallClock(&wallClock);
    const CSweepFile::SaveResult header =
        rig.model.SaveSweepFile(temp / "header.csv", CSweepFile::Format::Header);
    ASSERT_EQ(header.status, CSweepFile::SaveStatus::Written) << header.reason;
    const CSweepFile::ReadResult read = CSweepFile::Read(temp / "header.csv");
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.record.Size(), rig.model.GetSweepCount());
    const ResonanceFitResult fit = rig.model.GetSweepFit();
    const auto value = [&](const char* key) {
        const std::string* text = CSweepFile::Find(read.header, key);
        return text ? NumberText::ParseDouble(*text) : std::nullopt;
    };
    EXPECT_EQ(value("FitResonanceFrq"), fit.resonanceFrq);
    EXPECT_EQ(value("FitQuality"), fit.quality);
    EXPECT_EQ(value("CenterFrq"), rig.model.GetCenterFrq());
    EXPECT_EQ(value("SearchStepFrq"), rig.model.GetSearchStepFrq());
    EXPECT_EQ(value("RefFrq"), rig.model.GetRefFrq());
    EXPECT_EQ(value("OpMode"), 1.0);
    EXPECT_EQ(value("SweepSamples"), rig.model.GetSweepCount());
    ASSERT_NE(CSweepFile::Find(read.header, "FitOutcome"), nullptr);
    EXPECT_EQ(*CSweepFile::Find(read.header, "FitOutcome"), "Fitted");
    ASSERT_NE(CSweepFile::Find(read.header, "Saved"), nullptr);
    EXPECT_EQ(*CSweepFile::Find(read.header, "Saved"), "2026-12-13T09:30:00Z");  // the handed-in clock
    ASSERT_NE(CSweepFile::Find(read.header, "Program"), nullptr);
    EXPECT_EQ(CSweepFile::Find(read.header, "Program")->rfind("Tarvik plus ", 0), 0u);

    // The loaded sweep fits to the same resonance as the recorded one.
    const ResonanceFitResult loaded =
        CResonanceFit::Fit(read.record.frequencies, read.record.amplitudes, read.record.phases);
    ASSERT_TRUE(loaded.valid) << loaded.message;
    EXPECT_NEAR(loaded.resonanceFrq, fit.resonanceFrq, 0.1 * fit.resonanceFrqError);
}

}  // namespace
