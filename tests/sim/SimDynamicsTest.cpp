// The dynamic simulated box against the closed forms of a driven damped
// oscillator and of a phase-locked loop.
#include "CManualClock.h"
#include "CPLLBasic.h"
#include "CSimulatedBox.h"
#include "FakePortIO.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

namespace {

constexpr double Pi = std::numbers::pi;

// The steady state of the oscillator, written out here on its own:
// amplitude A0 / (Q sqrt((1 - r^2)^2 + (r/Q)^2)), phase -atan2(r/Q, 1 - r^2).
double SteadyAmplitude(double a0, double f0, double q, double f)
{
    const double r = f / f0;
    return a0 / (q * std::hypot(1.0 - r * r, r / q));
}
double SteadyPhase(double f0, double q, double f)
{
    const double r = f / f0;
    return -std::atan2(r / q, 1.0 - r * r);
}
// The same as a complex Envelope (argument: phase + 90 degrees).
std::complex<double> SteadyEnvelope(double a0, double f0, double q, double f)
{
    return std::polar(SteadyAmplitude(a0, f0, q, f), SteadyPhase(f0, q, f) + Pi / 2);
}

// Where the steady phase equals `phase` in (-pi, 0), by bisection.
double FrequencyWithPhase(double f0, double q, double phase)
{
    double low = f0 / 2;
    double high = 2 * f0;
    for (int i = 0; i < 100; ++i) {
        const double mid = (low + high) / 2;
        (SteadyPhase(f0, q, mid) > phase ? low : high) = mid;
    }
    return (low + high) / 2;
}

// A dynamic box on a manual clock, with a link to drive it.
struct Rig {
    explicit Rig(const char* text, double noise = 0.0)
    {
        CSimConfig quiet;
        quiet.noise = noise;
        const auto parsed = CSimConfig::Parse(text, quiet);
        EXPECT_TRUE(parsed.errors.empty()) << text;
        box = std::make_unique<CSimulatedBox>(parsed.config, &clock);
        link = std::make_unique<CPLLBasic>(*box, delay);
        EXPECT_TRUE(link->Open(1, 24e6, 4.5, 7.07, 1));
    }

    double Tau() const { return box->Resonator().Tau(); }
    void Run(double seconds) { clock.AdvanceNs(static_cast<std::uint64_t>(std::llround(seconds * 1e9))); }
    // Open loop at `hz`; returns the frequency set.
    double Drive(double hz)
    {
        link->SetLoopClosed(0);
        return link->SetFrequency(hz);
    }

    CManualClock clock;
    CountingDelay delay;
    std::unique_ptr<CSimulatedBox> box;
    std::unique_ptr<CPLLBasic> link;
};

// One converter count in input volts at gain 0.
double AmplitudeQuantum()
{
    return 10.0 / 32768.0 / (10.0 / 7.07);
}

// Rms about the mean and lag-one autocorrelation of a series of readings.
struct Scatter {
    double rms;
    double lagOne;
};
Scatter ScatterOf(const std::vector<double>& x)
{
    double mean = 0.0;
    for (double v : x)
        mean += v / static_cast<double>(x.size());
    double var = 0.0;
    double lag = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        var += (x[i] - mean) * (x[i] - mean);
        if (i > 0)
            lag += (x[i] - mean) * (x[i - 1] - mean);
    }
    return {std::sqrt(var / static_cast<double>(x.size())), lag / var};
}

struct Cantilever {
    const char* config;
    double f0;
    double q;
};
const Cantilever Cantilevers[] = {
    {"f0=20000,q=5000", 20000.0, 5000.0},
    {"f0=47000,q=5000", 47000.0, 5000.0},
    {"f0=150000,q=800", 150000.0, 800.0},
    {"f0=300000,q=30000", 300000.0, 30000.0},
};

TEST(SimDynamics, TauIsQOverPiF0)
{
    for (const Cantilever& c : Cantilevers) {
        Rig rig(c.config);
        EXPECT_NEAR(rig.Tau(), c.q / (Pi * c.f0), 1e-15) << c.config;
    }
    EXPECT_NEAR(Rig("f0=20000,q=5000").Tau(), 0.0796, 1e-4) << "80 ms at 20 kHz, Q 5000";
}

TEST(SimDynamics, RingDownDecaysWithTau)
{
    for (const Cantilever& c : Cantilevers) {
        Rig rig(c.config);
        rig.Drive(c.f0);
        rig.Run(40 * rig.Tau());
        const double a0 = rig.link->ReadAmplitude();
        EXPECT_NEAR(a0, 0.5, 2 * AmplitudeQuantum()) << c.config;
        rig.box->SetExcitation(0.0);
        for (int k = 1; k <= 4; ++k) {
            rig.Run(rig.Tau());
            EXPECT_NEAR(rig.link->ReadAmplitude(), 0.5 * std::exp(-k), 2 * AmplitudeQuantum())
                << c.config << " after " << k << " tau";
        }
    }
}

TEST(SimDynamics, SettlesOnTheSteadyStateOfTheOscillator)
{
    // Offsets from f0 in half-widths f0 / 2Q.
    const double offsets[] = {-10.0, -3.0, -1.0, 0.0, 0.5, 1.0, 2.0, 10.0};
    for (const Cantilever& c : Cantilevers) {
        for (double offset : offsets) {
            Rig rig(c.config);
            const double f = rig.Drive(c.f0 + offset * c.f0 / (2 * c.q));
            rig.Run(40 * rig.Tau());
            EXPECT_NEAR(rig.link->ReadAmplitude(), SteadyAmplitude(0.5, c.f0, c.q, f), 2 * AmplitudeQuantum())
                << c.config << " offset " << offset;
            // The default phase set point is -90 degrees: the reading is the
            // response phase plus 90 degrees.
            EXPECT_NEAR(rig.link->ReadPhase(), SteadyPhase(c.f0, c.q, f) + Pi / 2, 2e-3)
                << c.config << " offset " << offset;
        }
    }
}

TEST(SimDynamics, RingsUpAfterAFrequencyStep)
{
    struct Step {
        double from;  // offsets in half-widths
        double to;
    };
    const Step steps[] = {{-4.0, 0.0}, {0.0, 2.0}, {3.0, -1.0}};
    const double times[] = {0.25, 0.5, 1.0, 2.0, 4.0};  // in tau
    for (const Cantilever& c : Cantilevers) {
        for (const Step& s : steps) {
            Rig rig(c.config);
            const double hw = c.f0 / (2 * c.q);
            const double f1 = rig.Drive(c.f0 + s.from * hw);
            rig.Run(40 * rig.Tau());
            const double f2 = rig.link->SetFrequency(c.f0 + s.to * hw);
            const std::complex<double> a1 = SteadyEnvelope(0.5, c.f0, c.q, f1);
            const std::complex<double> a2 = SteadyEnvelope(0.5, c.f0, c.q, f2);
            const double tau = rig.Tau();
            const double delta = 2 * Pi * (f2 - c.f0);
            double elapsed = 0.0;
            for (double t : times) {
                rig.Run((t - elapsed) * tau);
                elapsed = t;
                const std::complex<double> expected =
                    a2 + (a1 - a2) * std::exp(std::complex<double>(-1.0 / tau, -delta) * (t * tau));
                EXPECT_NEAR(std::abs(rig.box->Envelope()), std::abs(expected), 1e-6)
                    << c.config << " " << s.from << " -> " << s.to << " at " << t << " tau";
                EXPECT_NEAR(rig.link->ReadAmplitude(), std::abs(expected), 2 * AmplitudeQuantum());
            }
        }
    }
}

TEST(SimDynamics, AFastSweepShowsItsPeakLateAndLow)
{
    // Stepping upwards faster than tau puts the apparent peak above f0.
    Rig rig("f0=20000,q=5000");
    const double hw = 20000.0 / (2 * 5000.0);
    double best = 0.0;
    double bestAt = 0.0;
    rig.Drive(20000.0 - 20 * hw);
    rig.Run(40 * rig.Tau());
    for (double f = 20000.0 - 20 * hw; f <= 20000.0 + 20 * hw; f += 1.0) {
        const double set = rig.link->SetFrequency(f);
        rig.Run(0.010);
        const double a = rig.link->ReadAmplitude();
        if (a > best) {
            best = a;
            bestAt = set;
        }
    }
    EXPECT_GT(bestAt - 20000.0, 1.0 * hw) << "the peak shows late";
    EXPECT_LT(best, 0.9 * 0.5) << "and low";
}

TEST(SimDynamics, LocksOnlyOnAReachableLockPointAboveTheThreshold)
{
    // f0 150 kHz, Q 250: the lock point at phase p lies about
    // f0 / 2Q * tan(-p - 90 degrees) from f0 (300 Hz per unit).
    struct Case {
        int lockRange;      // half width 183 Hz * 2^index
        double setOffset;   // set frequency - f0, Hz
        double phase;       // phase set point, radians
        double excitation;  // V at the input
        bool locked;
    };
    const Case cases[] = {
        {0, 0.0, -Pi / 2, 0.5, true},    {0, 150.0, -Pi / 2, 0.5, true},
        {0, -150.0, -Pi / 2, 0.5, true}, {0, 200.0, -Pi / 2, 0.5, false},   // lock point out of reach
        {1, 350.0, -Pi / 2, 0.5, true},  {0, 0.0, -Pi / 4, 0.5, false},     // lock point 300 Hz below
        {1, 0.0, -Pi / 4, 0.5, true},    {1, 0.0, -3 * Pi / 4, 0.5, true},  // 300 Hz above
        {3, 0.0, 0.0, 0.5, false},                                          // no frequency has that phase
        {3, 0.0, -Pi / 2, 0.02, false},                                     // too weak for the detector
        {3, 0.0, -Pi / 2, 0.0, false},
    };
    for (const Case& c : cases) {
        Rig rig("f0=150000,q=250");
        rig.box->SetExcitation(c.excitation);
        rig.link->SetLockRange(c.lockRange);
        rig.link->SetPhase(c.phase);
        const double set = rig.link->SetFrequency(150000.0 + c.setOffset);
        const double acquire = 3.0 / rig.box->LockHalfWidth();
        rig.Run(acquire / 4);
        EXPECT_EQ(rig.link->IsLocked(), 0) << "acquisition takes time: " << c.setOffset;
        rig.Run(acquire + 20 * rig.Tau());
        EXPECT_EQ(rig.link->IsLocked(), c.locked ? 1 : 0)
            << c.lockRange << " " << c.setOffset << " " << c.phase << " " << c.excitation;
        if (!c.locked)
            continue;
        const double lockPoint = FrequencyWithPhase(150000.0, 250.0, c.phase);
        rig.Run(0.05);
        EXPECT_NEAR(rig.link->ReadFrequencyShift(), lockPoint - set, 0.02) << c.setOffset << " " << c.phase;
    }
}

TEST(SimDynamics, APhaseStepMovesTheLockWithinTheLoopsTimeAtHighQ)
{
    // Q 30000 at 47 kHz: tau 0.2 s, the line 1.6 Hz wide. Locked at the
    // phase of resonance, a step of the set point by dphi moves the loop to
    // f0 (1 - tan(dphi) / 2Q) within six loop time constants (1/183 Hz),
    // long before the amplitude (tau) has followed.
    Rig rig("f0=47000,q=30000");
    rig.link->SetLockRange(0);
    rig.link->SetPhase(-Pi / 2);
    const double set = rig.link->SetFrequency(47000.0);
    rig.Run(10 * rig.Tau());
    ASSERT_EQ(rig.link->IsLocked(), 1);
    EXPECT_NEAR(rig.link->ReadFrequencyShift(), 47000.0 - set, 0.02);
    for (const double step : {0.5, -0.5}) {
        rig.link->SetPhase(-Pi / 2 + step);
        rig.Run(6.0 / rig.box->LockHalfWidth());
        ASSERT_EQ(rig.link->IsLocked(), 1) << step;
        const double moved = FrequencyWithPhase(47000.0, 30000.0, -Pi / 2 + step) - 47000.0;
        EXPECT_NEAR(moved, -47000.0 * std::tan(step) / (2.0 * 30000.0), 1e-3) << step;
        EXPECT_NEAR(rig.link->ReadFrequencyShift() - (47000.0 - set), moved, 0.02) << step;
        EXPECT_LT(6.0 / rig.box->LockHalfWidth(), rig.Tau() / 5.0);
    }
}

TEST(SimDynamics, AJumpBeyondHalfTheRangeLosesLockForAWhile)
{
    struct Case {
        double jump;  // in half widths H
        bool keepsLock;
    };
    const Case cases[] = {{0.3, true}, {-0.45, true}, {0.6, false}, {-0.9, false}};
    for (const Case& c : cases) {
        Rig rig("f0=150000,q=250");
        rig.link->SetFrequency(150000.0);
        rig.Run(0.1);
        ASSERT_EQ(rig.link->IsLocked(), 1);
        const double h = rig.box->LockHalfWidth();
        rig.link->SetFrequency(150000.0 + c.jump * h);
        EXPECT_EQ(rig.link->IsLocked(), c.keepsLock ? 1 : 0) << c.jump;
        rig.Run(3.0 / h + 0.001);
        EXPECT_EQ(rig.link->IsLocked(), 1) << "acquired again " << c.jump;
    }
    // Out of the range it stays lost.
    Rig rig("f0=150000,q=250");
    rig.link->SetFrequency(150000.0);
    rig.Run(0.1);
    rig.link->SetFrequency(150000.0 + 1.5 * rig.box->LockHalfWidth());
    rig.Run(1.0);
    EXPECT_EQ(rig.link->IsLocked(), 0);
}

TEST(SimDynamics, ShiftFollowsTheLoopThroughTheOutputLowPass)
{
    // A new phase set point moves the lock point by some 30 Hz; the loop
    // follows with tl = 1/H, the read-out behind it with tp = 1/(2 pi fc):
    //   y(t) = L + (x0 - L) (tl e^(-t/tl) - tp e^(-t/tp)) / (tl - tp).
    const double corners[] = {1300.0, 400.0, 120.0};
    for (int filter = 0; filter < 3; ++filter) {
        Rig rig("f0=150000,q=250");
        rig.link->SetOutputFilter(filter);
        const double set = rig.link->SetFrequency(150000.0);
        rig.Run(0.2);
        ASSERT_EQ(rig.link->IsLocked(), 1);
        const double x0 = FrequencyWithPhase(150000.0, 250.0, -Pi / 2) - set;
        ASSERT_NEAR(rig.link->ReadFrequencyShift(), x0, 0.01);

        const double phase = rig.link->SetPhase(-Pi / 2 - std::atan(0.1)) - 2 * Pi;
        const double target = FrequencyWithPhase(150000.0, 250.0, phase) - set;
        ASSERT_NEAR(target - x0, 30.0, 0.5);
        const double tl = 1.0 / rig.box->LockHalfWidth();
        const double tp = 1.0 / (2 * Pi * corners[filter]);
        double elapsed = 0.0;
        for (double t : {0.0005, 0.001, 0.003, 0.01, 0.03}) {
            rig.Run(t - elapsed);
            elapsed = t;
            const double expected =
                target + (x0 - target) * (tl * std::exp(-t / tl) - tp * std::exp(-t / tp)) / (tl - tp);
            EXPECT_NEAR(rig.link->ReadFrequencyShift(), expected, 0.02) << corners[filter] << " Hz at " << t;
        }
        EXPECT_EQ(rig.link->IsLocked(), 1) << "a small move keeps lock";
    }
}

TEST(SimDynamics, NoiseIsBandLimitedByTheOutputLowPass)
{
    // Readings h apart correlate by exp(-2 pi fc h); on a clock that stands
    // still, h is the converter read's own port traffic. The rms shrinks with
    // the square root of the corner.
    constexpr int kWritesPerConverterRead = 79;
    const double busTime = kWritesPerConverterRead * CSimulatedBox::kPortOperationSeconds;
    const double corners[] = {1300.0, 400.0, 120.0};
    for (int filter = 0; filter < 3; ++filter) {
        const double fc = corners[filter];
        const double tc = 1.0 / (2 * Pi * fc);
        for (double spacingInTc : {0.5, 20.0}) {
            Rig rig("f0=150000,q=250,thermal=0,seed=5", 0.02);
            rig.link->SetOutputFilter(filter);
            ASSERT_DOUBLE_EQ(rig.box->LowPassHz(), fc);
            rig.Drive(150000.0);
            rig.Run(0.1);
            rig.link->ReadAmplitude();
            std::vector<double> x;
            for (int i = 0; i < 3000; ++i) {
                rig.Run(spacingInTc * tc);
                x.push_back(rig.link->ReadAmplitude());
            }
            const Scatter scatter = ScatterOf(x);
            EXPECT_NEAR(scatter.lagOne, std::exp(-std::max(spacingInTc * tc, busTime) / tc), 0.06)
                << fc << " " << spacingInTc;
            const double sigma = 0.02 * std::sqrt(fc / 1300.0);
            EXPECT_NEAR(scatter.rms, sigma, 0.1 * sigma) << fc;
        }
    }
}

TEST(SimDynamics, ThermalMotionIsBandLimitedByTheCantilever)
{
    // Thermal motion (3 x the detector noise) correlates over tau, the
    // detector noise over the low-pass's far shorter time constant: readings
    // tau apart correlate by (9 e^-1 + e^(-tau/tc)) / 10.
    struct Case {
        double spacingInTau;
        double rho;
    };
    const Case cases[] = {{1.0, 0.9 * std::exp(-1.0)}, {20.0, 0.0}};
    for (const Case& c : cases) {
        Rig rig("f0=20000,q=50,thermal=3,seed=21", 0.01);
        rig.Drive(20000.0);
        rig.Run(0.1);
        std::vector<double> x;
        for (int i = 0; i < 3000; ++i) {
            rig.Run(c.spacingInTau * rig.Tau());
            x.push_back(rig.link->ReadAmplitude());
        }
        const Scatter scatter = ScatterOf(x);
        EXPECT_NEAR(scatter.lagOne, c.rho, 0.06) << c.spacingInTau;
        const double sigma = std::hypot(0.01, 0.03);
        EXPECT_NEAR(scatter.rms, sigma, 0.1 * sigma);
    }
}

TEST(SimDynamics, LockedShiftScattersAsTheDetectorNoiseSays)
{
    Rig rig("f0=150000,q=250,thermal=0,seed=9", 0.01);
    rig.link->SetFrequency(150000.0 - 50.0);
    rig.Run(0.1);
    ASSERT_EQ(rig.link->IsLocked(), 1);
    double sum = 0.0;
    double squares = 0.0;
    constexpr int n = 1000;
    const double expectedShift = 150000.0 - rig.box->TunedFrequency();
    for (int i = 0; i < n; ++i) {
        rig.Run(0.01);  // far apart against the low-pass: independent samples
        const double d = rig.link->ReadFrequencyShift() - expectedShift;
        sum += d;
        squares += d * d;
    }
    // The detector's phase noise density n = 0.01 V / sqrt(pi 1300 / 2) / 0.5 V
    // rises as f n on the loop's frequency; through the 1300 Hz low-pass
    // and the loop filter's pole B = 2 fc its variance is
    // n^2 pi B^2 fc^2 / (2 (B + fc)).
    const double density = 0.01 / std::sqrt(Pi * 1300.0 / 2.0) / 0.5;
    const double fc = 1300.0;
    const double b = 2.0 * fc;
    const double expected = density * std::sqrt(Pi * b * b * fc * fc / (2.0 * (b + fc)));
    EXPECT_NEAR(sum / n, 0.0, 4 * expected / std::sqrt(n));
    EXPECT_NEAR(std::sqrt(squares / n), expected, 0.1 * expected);
}

TEST(SimDynamics, SameSeedSameReadings)
{
    const auto run = [](const char* config) {
        Rig rig(config, 0.01);
        std::vector<std::int16_t> readings;
        rig.link->SetFrequency(150000.0);
        for (int i = 0; i < 50; ++i) {
            rig.Run(0.0003 * (i % 7 + 1));
            readings.push_back(rig.link->ReadConverter());
            if (i == 25)
                rig.link->SetLoopClosed(0);
        }
        return readings;
    };
    EXPECT_EQ(run("f0=150000,seed=11"), run("f0=150000,seed=11"));
    EXPECT_NE(run("f0=150000,seed=11"), run("f0=150000,seed=12"));
}

TEST(SimDynamics, ScheduledUnplugAndReplug)
{
    Rig rig("unplug_at=1,replug_at=2.5");
    struct Check {
        double at;
        bool present;
    };
    const Check checks[] = {{0.5, true}, {1.0, false}, {2.4, false}, {2.5, true}, {10.0, true}};
    double now = 0.0;
    for (const Check& c : checks) {
        rig.Run(c.at - now);
        now = c.at;
        EXPECT_EQ(rig.link->IsHardwarePresent(), c.present) << c.at;
    }
    EXPECT_EQ(rig.box->RegisterValue(1), 0u) << "powered up afresh";
}

TEST(SimDynamics, DynamicOffAnswersInSteadyStateAtOnce)
{
    struct Case {
        const char* config;
        bool settledAtOnce;
    };
    const Case cases[] = {{"f0=20000,q=5000,dynamic=0", true}, {"f0=20000,q=5000,dynamic=1", false}};
    for (const Case& c : cases) {
        Rig rig(c.config);
        const double f = rig.Drive(20000.0 + 1.0);
        const bool settled = std::fabs(rig.link->ReadAmplitude() - SteadyAmplitude(0.5, 20000.0, 5000.0, f)) <
                             2 * AmplitudeQuantum();
        EXPECT_EQ(settled, c.settledAtOnce) << c.config;
    }
}

}  // namespace
