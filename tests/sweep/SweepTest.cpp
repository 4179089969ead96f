/*
 * Drives CTarvik frequency sweeps on a SimRig whose simulated resonator sits at kF0 with quality
 * kQ, all on a manual clock, so time moves only through rig.clock.Advance, RunSweep or RunUntil.
 * The SweepTest fixture opens the rig, picks the constant-amplitude mode, sets a range with 10 ms
 * steps and clears the events, so each test starts from a fresh sweep. The tests read the samples
 * back as flat triples, where index 0 is the amplitude and index 1 is the phase in radians. They
 * cover the hand-back of the end through timer 5, aborts and port closing, refused starts,
 * input-gain ranging and the CSV file a sweep saves to.
 */
#include <gtest/gtest.h>

#include "SimRig.h"
#include "TempFolder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double kF0 = 155000.0;
constexpr double kQ = 250.0;
// 155000 / 250 gives a width of 620 Hz.
constexpr double kWidth = kF0 / kQ;
// 620 / 2.3 is about 269.565 Hz, which is not a whole divisor of the span, so the sample count
// must round down to whole steps.
constexpr double kStep = kWidth / 2.3;
// 155000 - 7.3 * 620 = 150474 Hz, below the resonance.
constexpr double kStart = kF0 - 7.3 * kWidth;
// 155000 + 9.1 * 620 = 160642 Hz, giving a span of 10168 Hz.
constexpr double kEnd = kF0 + 9.1 * kWidth;
// One tuning step of the box at a 24 MHz reference, about 0.0056 Hz; used as the tolerance on
// tuned frequencies.
constexpr double kQuantum = 24000000.0 / 4294967296.0;

class SweepTest : public ::testing::Test {
protected:
    SweepTest() : rig(SimRig::Config(kF0, kQ, 0.0005)) {}

    void SetUp() override
    {
        // An ASSERT in SetUp ends the test before its body runs, so no test touches a rig that
        // failed to open.
        ASSERT_TRUE(rig.Open());
        rig.model.SetOpMode(CTarvik::ModeConstantAmplitude);
        rig.SetRange(kStart, kEnd, kStep, 10);
        // Clearing here means the events the tests count start with the sweep, not with the setup
        // changes above.
        rig.events.Clear();
    }

    // 16.4 widths in steps of a width / 2.3: 37 whole steps, 38 samples.
    static constexpr unsigned kSampleCount = 38;

    SimRig rig;
};

TEST_F(SweepTest, RecordsThePeakAndTheHalfTurnOfThePhase)
{
    ASSERT_EQ(rig.model.StartFreqSweep(), 1);
    ASSERT_TRUE(rig.RunSweep(10000));

    const unsigned n = rig.model.GetSweepCount();
    ASSERT_EQ(n, kSampleCount);
    const std::vector<double> samples = rig.model.GetSweepSamples();
    ASSERT_EQ(samples.size(), 3u * n);

    // Picks the first sample with the highest amplitude; the start index 0 is compared against
    // every later index.
    unsigned peak = 0;
    for (unsigned i = 1; i < n; ++i)
        if (samples[3 * i] > samples[3 * peak])
            peak = i;
    const double step = rig.model.GetSearchStepFrq();
    // The peak frequency is rebuilt as start + index * step and must fall within one step of the
    // resonance.
    EXPECT_NEAR(rig.model.GetSweepStartFrq() + peak * step, kF0, step);
    // Far below the resonance the phase is near 0, far above near -180 deg.
    const double turn = (samples[1] - samples[3 * (n - 1) + 1]) * 180.0 / std::numbers::pi;
    EXPECT_GT(turn, 160.0);
    EXPECT_LT(turn, 190.0);
    EXPECT_DOUBLE_EQ(rig.model.GetSweepStartFrq(), rig.model.GetSearchStartFrq());
    // After the sweep the current frequency rests on the last sample, start + 37 steps for the 38
    // samples.
    EXPECT_NEAR(rig.model.GetSweepCurrentFrq(), rig.model.GetSearchStartFrq() + (n - 1) * step, 1e-6);
    // A plain sweep reports only its start and end.
    const std::vector<std::uint32_t> expected{CTarvik::EventSweepStarted, CTarvik::EventSweepStopped};
    EXPECT_EQ(rig.events.Phases(), expected);
}

// The last step hands the end back through timer 5, SearchStepTime - 1 ms
// later, on the owner's clock.
TEST_F(SweepTest, EndIsHandedBackThroughTimerFive)
{
    // A 40 ms step time makes timer 5 wait 39 ms, as checked below.
    rig.model.SetSearchStepTime(40);
    ASSERT_EQ(rig.model.StartFreqSweep(), 1);
    const unsigned n = kSampleCount;
    ASSERT_TRUE(rig.RunUntil([&] { return rig.model.GetSweepCount() == n; }, 100000));
    // The last sample is taken, but the sweep counts as running until timer 5 fires.
    EXPECT_TRUE(rig.model.IsSearching());
    EXPECT_TRUE(rig.timers.IsArmed(CTarvik::TimerSweepEnd));
    EXPECT_EQ(rig.timers.PeriodOf(CTarvik::TimerSweepEnd), 39u);
    // The status timer stays off for the whole sweep and is armed again only once the owner
    // handles the end.
    EXPECT_FALSE(rig.timers.IsArmed(CTarvik::TimerStatus));
    EXPECT_FALSE(rig.sweepEvent.IsRunning());
    // Advancing exactly the 39 ms period fires timer 5 and completes the stop.
    rig.clock.Advance(39);
    EXPECT_FALSE(rig.model.IsSearching());
    EXPECT_FALSE(rig.timers.IsArmed(CTarvik::TimerSweepEnd));
    EXPECT_TRUE(rig.timers.IsArmed(CTarvik::TimerStatus));
    EXPECT_EQ(rig.events.Count(CTarvik::EventSweepStopped), 1);
    EXPECT_EQ(rig.model.GetSweepCount(), n);
}

TEST_F(SweepTest, AbortRestoresTheSettingsAndStopsOnce)
{
    // Gain 3, auto gain on and a phase shift are set first, so the abort has settings to bring
    // back.
    rig.model.SetInputGain(3);
    rig.model.SetInputAutoGain(1);
    rig.model.SetPhaseShift(0.3);
    const double phaseShift = rig.model.GetPhaseShift();
    const double centre = rig.model.GetCenterFrq();
    rig.events.Clear();

    ASSERT_EQ(rig.model.StartFreqSweep(), 1);
    // Starting a sweep suspends the auto-gain timer and opens the box's loop, and the abort below
    // must restore both.
    EXPECT_FALSE(rig.timers.IsArmed(CTarvik::TimerAutoGain));
    EXPECT_FALSE(rig.box.LoopClosed());
    // With 10 ms steps, samples fall at 10, 20 and 30 ms, so 35 ms gives the 3 samples checked
    // below.
    rig.clock.Advance(35);
    const unsigned taken = rig.model.GetSweepCount();
    EXPECT_EQ(taken, 3u);

    rig.model.AbortFreqSweep();
    EXPECT_FALSE(rig.model.IsSearching());
    EXPECT_EQ(rig.model.GetOpMode(), CTarvik::ModeConstantAmplitude);
    EXPECT_EQ(rig.model.GetInputGain(), 3);
    EXPECT_EQ(rig.model.GetInputAutoGain(), 1);
    EXPECT_TRUE(rig.timers.IsArmed(CTarvik::TimerAutoGain));
    EXPECT_DOUBLE_EQ(rig.model.GetPhaseShift(), phaseShift);
    EXPECT_DOUBLE_EQ(rig.model.GetCenterFrq(), centre);
    EXPECT_TRUE(rig.timers.IsArmed(CTarvik::TimerStatus));
    EXPECT_TRUE(rig.box.LoopClosed());
    // The box is retuned to centre plus offset, within one tuning step.
    EXPECT_NEAR(rig.box.TunedFrequency(), centre + rig.model.GetOffsetFrq(), kQuantum);
    EXPECT_EQ(rig.box.InputGainIndex(), 3);
    EXPECT_EQ(rig.events.Count(CTarvik::EventSweepStopped), 1);

    const auto before = rig.events.Entries().size();
    // A second abort on a stopped sweep must send no second stop and replay no restore of the
    // settings.
    rig.model.AbortFreqSweep();
    rig.clock.Advance(100);
    EXPECT_EQ(rig.model.GetSweepCount(), taken) << "no step after the stop";
    EXPECT_EQ(rig.events.Count(CTarvik::EventSweepStopped), 1);
    // Only status-check changes may follow; no stop, no restore burst.
    for (std::size_t i = before; i < rig.events.Entries().size(); ++i)
        EXPECT_EQ(rig.events.Entries()[i].id, CTarvik::EventChange);
}

TEST_F(SweepTest, ClosingThePortStopsTheSweep)
{
    ASSERT_EQ(rig.model.StartFreqSweep(), 1);
    // At 25 ms two samples are taken; the sweep is still mid-range when the port closes.
    rig.clock.Advance(25);
    rig.model.ClosePort();
    EXPECT_FALSE(rig.model.IsSearching());
    EXPECT_FALSE(rig.sweepEvent.IsRunning());
    EXPECT_EQ(rig.events.Count(CTarvik::EventSweepStopped), 1);
    const unsigned taken = rig.model.GetSweepCount();
    // A further 100 ms would be ten more steps if anything were still scheduled.
    rig.clock.Advance(100);
    EXPECT_EQ(rig.model.GetSweepCount(), taken);
}

// A named way to put an opened rig into a state in which StartFreqSweep must return 0.
struct RefusalCase {
    const char* name;
    void (*prepare)(SimRig&);
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

class SweepRefusal : public ::testing::TestWithParam<RefusalCase> {};

// A refused start changes nothing and sends nothing.
TEST_P(SweepRefusal, StartIsRefusedWithoutEvents)
{
    SimRig rig(SimRig::Config(kF0, kQ, 0.0));
    ASSERT_TRUE(rig.Open());
    rig.SetRange(kStart, kEnd, kStep, 10);
    GetParam().prepare(rig);
    // Settings and count are snapshotted after prepare, so the comparison covers only what the
    // refused start itself could change.
    const auto settings = rig.model.GetSettings();
    const std::uint32_t count = rig.model.GetSweepCount();
    rig.events.Clear();
    EXPECT_EQ(rig.model.StartFreqSweep(), 0);
    EXPECT_TRUE(rig.events.Entries().empty());
    EXPECT_EQ(rig.model.GetSettings(), settings);
    EXPECT_EQ(rig.model.GetSweepCount(), count);
}

INSTANTIATE_TEST_SUITE_P(Cases, SweepRefusal,
                         ::testing::Values(RefusalCase{"PortClosed", [](SimRig& r) { r.model.ClosePort(); }},
                                           RefusalCase{"BoxUnplugged", [](SimRig& r) { r.box.Unplug(); }},
                                           RefusalCase{"SweepRunning",
                                                       [](SimRig& r) {
                                                           // A first sweep is started and left running 25 ms,
                                                           // so the start under test meets a sweep in progress.
                                                           r.model.StartFreqSweep();
                                                           r.clock.Advance(25);
                                                       }},
                                           RefusalCase{"LockScanRunning",
                                                       [](SimRig& r) {
                                                           // Mode 0 with the resonance moved to 2.4 MHz and a
                                                           // search started leaves a scan running when the
                                                           // sweep is tried.
                                                           r.box.Resonator().SetResonance(2.4e6);
                                                           r.model.SetOpMode(0);
                                                           r.model.StartSearch();
                                                       }}),
                         [](const ::testing::TestParamInfo<RefusalCase>& param) { return param.param.name; });

TEST_F(SweepTest, SearchParametersRefuseWhileSweeping)
{
    ASSERT_EQ(rig.model.StartFreqSweep(), 1);
    // Each search setter returns 0 while the sweep runs, and the start frequency in use stays as
    // it was.
    EXPECT_EQ(rig.model.SetSearchStartFrq(20000.0), 0);
    EXPECT_EQ(rig.model.SetSearchEndFrq(200000.0), 0);
    EXPECT_EQ(rig.model.SetSearchStepFrq(5.0), 0);
    EXPECT_EQ(rig.model.SetSearchStepTime(100), 0);
    EXPECT_EQ(rig.model.StartSearch(), 0);
    EXPECT_DOUBLE_EQ(rig.model.GetSearchStartFrq(), rig.model.GetSweepStartFrq());
}

// A rig in the constant-excitation mode with the given drive amplitude, gain
// and range, opened.
class SweepGainRanging : public ::testing::Test {
protected:
    void Open(double amplitude, std::int32_t gain, double start, double end)
    {
        // A new rig per call with the drive amplitude replaced; emplace destroys any rig built
        // earlier.
        CSimConfig config = SimRig::Config(kF0, kQ, 0.0);
        config.amplitude = amplitude;
        rig.emplace(config);
        // This ASSERT returns only from Open, which is why the tests wrap Open in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(rig->Open());
        rig->model.SetOpMode(1);
        rig->model.SetInputGain(gain);
        rig->SetRange(start, end, kStep, 10);
        rig->events.Clear();
    }

    // Held in an optional because each test builds its rig with its own amplitude in Open.
    std::optional<SimRig> rig;
};

// With the input far too strong even at gain 0, ranging walks down to 0,
// stops there and the samples are taken at gain 0.
TEST_F(SweepGainRanging, TooStrongEvenAtGainZeroStopsAtZero)
{
    // An amplitude of 50 starting from gain 2, over a range of plus or minus two widths around the
    // resonance.
    ASSERT_NO_FATAL_FAILURE(Open(50.0, 2, kF0 - 2 * kWidth, kF0 + 2 * kWidth));
    ASSERT_EQ(rig->model.StartFreqSweep(), 1);
    // One 10 ms step: the gain is already down to 0 by the time the first sample is stored.
    rig->clock.Advance(10);
    EXPECT_EQ(rig->model.GetSweepCount(), 1u);
    EXPECT_EQ(rig->model.GetInputGain(), 0);
    EXPECT_EQ(rig->box.InputGainIndex(), 0);
    EXPECT_EQ(rig->model.GetAmplitudeStatus(), 1);
    ASSERT_TRUE(rig->RunSweep(10000));
    int gainChanges = 0;
    for (const auto& e : rig->events.Entries())
        gainChanges += e.id == CTarvik::EventChange && e.code == CTarvik::ChangeInputGain;
    // Counted as 2 to 1, 1 to 0, then back to 2 when the sweep ends.
    EXPECT_EQ(gainChanges, 3) << "two steps down during the sweep, one restore";
    EXPECT_EQ(rig->model.GetInputGain(), 2);
}

// A weak input walks the gain up step by step until the box is content.
TEST_F(SweepGainRanging, WeakInputRaisesTheGain)
{
    // An amplitude of 0.02 starting from gain 0, over one width above the resonance.
    ASSERT_NO_FATAL_FAILURE(Open(0.02, 0, kF0, kF0 + kWidth));
    ASSERT_EQ(rig->model.StartFreqSweep(), 1);
    rig->clock.Advance(10);
    EXPECT_EQ(rig->model.GetAmplitudeStatus(), 0);
    EXPECT_GT(rig->model.GetInputGain(), 1);
    // The first stored amplitude is within 10 % of the drive, so it was taken after ranging had
    // settled.
    EXPECT_NEAR(rig->model.GetSweepValue(0, 0), 0.02, 0.002);
}

// A box whose amplitude window judges each gain the opposite way: too low
// at an even gain, too high at an odd one, so ranging could toggle forever.
class TogglingWindowPort : public IPortIO {
public:
    // Forwards every call to the wrapped box and changes only the words read while register 0
    // selects 4 or 5.
    explicit TogglingWindowPort(CSimulatedBox& box) : m_box(box) {}

    std::uint16_t GetLptBaseAddress(int n) override { return m_box.GetLptBaseAddress(n); }
    bool GrantPortAccess(std::uint16_t first, std::uint16_t last) override
    {
        return m_box.GrantPortAccess(first, last);
    }
    bool RevokePortAccess(std::uint16_t first, std::uint16_t last) override
    {
        return m_box.RevokePortAccess(first, last);
    }
    void WritePort(std::uint16_t port, std::uint8_t value) override { m_box.WritePort(port, value); }
    std::uint16_t ReadPortWord(std::uint16_t port) override
    {
        std::uint16_t word = m_box.ReadPortWord(port);
        const std::uint32_t selector = m_box.RegisterValue(0);
        // Bit 0x1000 of the word carries the line's answer. At gain 2 (even), line A reads clear,
        // meaning too low, and line B reads set, meaning not too high.
        if (selector == 4 || selector == 5) {
            const bool even = m_box.InputGainIndex() % 2 == 0;
            // Line A (4) reads "not too low", line B (5) "not too high".
            const bool line = selector == 4 ? !even : even;
            word = static_cast<std::uint16_t>(line ? word | 0x1000 : word & ~0x1000);
        }
        return word;
    }
    std::string Name() const override { return "toggling"; }

private:
    CSimulatedBox& m_box;
};

TEST_F(SweepGainRanging, ToggleBetweenTwoGainsEndsAfterFourChanges)
{
    CManualClock clock;
    CSimulatedBox box(SimRig::Config(kF0, kQ, 0.0), &clock);
    TogglingWindowPort port(box);
    CSteadyDelay delay;
    CManualTimerService timers(clock);
    CManualPeriodicEvent event(clock);
    ModelEvents events;
    // Built by hand rather than through SimRig so that the model talks to the toggling port
    // instead of the box.
    CTarvik model(port, delay, timers, event);
    model.Subscribe(CLink::To<&ModelEvents::OnEvent>(&events));
    ASSERT_TRUE(model.OpenPort("1"));
    model.SetOpMode(1);
    model.SetInputGain(2);
    // Range kF0 to kF0 + 100 Hz in 50 Hz steps gives 3 samples.
    model.SetSearchEndFrq(kF0 + 100.0);
    model.SetSearchStartFrq(kF0);
    model.SetSearchStepFrq(50.0);
    model.SetSearchStepTime(10);
    events.Clear();
    ASSERT_EQ(model.StartFreqSweep(), 1);
    clock.Advance(10);
    EXPECT_EQ(model.GetSweepCount(), 1u);
    int gainChanges = 0;
    for (const auto& e : events.Entries())
        gainChanges += e.id == CTarvik::EventChange && e.code == CTarvik::ChangeInputGain;
    // Gain 2 to 3 (odd, too high), back to 2 (even, too low), then 3 and 2 again. Ranging gives up
    // after four changes, back at gain 2.
    EXPECT_EQ(gainChanges, 4);
    EXPECT_EQ(model.GetInputGain(), 2);
    // 100 ms covers the three 10 ms steps and the hand-back, so the sweep ends exactly once.
    clock.Advance(100);
    EXPECT_EQ(events.Count(CTarvik::EventSweepStopped), 1);
}

TEST_F(SweepTest, SavedFileParsesBackToTheSamples)
{
    ASSERT_EQ(rig.model.StartFreqSweep(), 1);
    ASSERT_TRUE(rig.RunSweep(10000));
    const TempFolder dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string file = dir / "sweep.csv";
    // Each line holds frequency;amplitude;degrees and ends in CR LF, as parsed below.
    ASSERT_TRUE(rig.model.SaveFreqSweep(file));
    const std::string text = ReadFile(file);

    const unsigned n = rig.model.GetSweepCount();
    // Each line at the frequency the box was tuned to for its sample.
    const SweepRecord record = rig.model.GetSweepRecord();
    ASSERT_EQ(record.Size(), n);
    std::istringstream lines(text);
    std::string line;
    unsigned i = 0;
    while (std::getline(lines, line)) {
        ASSERT_LT(i, n);
        ASSERT_FALSE(line.empty());
        ASSERT_EQ(line.back(), '\r') << "CR LF line ends";
        line.pop_back();
        double f, amplitude, degrees;
        char sep1, sep2;
        std::istringstream fields(line);
        ASSERT_TRUE(fields >> f >> sep1 >> amplitude >> sep2 >> degrees) << line;
        EXPECT_EQ(sep1, ';');
        EXPECT_EQ(sep2, ';');
        // The file's frequency is the tuned one from the record, not start + i * step; 5e-9 is a
        // relative tolerance for the printed digits.
        EXPECT_NEAR(f, record.frequencies[i], record.frequencies[i] * 5e-9);
        const double a = rig.model.GetSweepValue(i, 0);
        EXPECT_NEAR(amplitude, a, std::fabs(a) * 5e-9);
        // Degrees in the file, radians in the buffer.
        const double d = rig.model.GetSweepValue(i, 1) * 180.0 / std::numbers::pi;
        EXPECT_NEAR(degrees, d, std::fabs(d) * 5e-9);
        ++i;
    }
    EXPECT_EQ(i, n);
}

TEST_F(SweepTest, NothingToSaveBeforeTheFirstSweep)
{
    const TempFolder dir;
    ASSERT_FALSE(dir.Path().empty());
    const fs::path file = dir / "never-written-sweep.csv";
    // No sweep has run yet, so the save reports failure and leaves no file behind.
    EXPECT_FALSE(rig.model.SaveFreqSweep(file.string()));
    EXPECT_FALSE(fs::exists(file));
}

// A range narrower than the asked step is swept with the span as its step:
// two samples, on the start and on the end.
TEST_F(SweepTest, RangeNarrowerThanTheAskedStepSweepsBothEnds)
{
    // The asked step of 1 Hz is set first; the end is then pulled in to 0.5 Hz above the start.
    rig.SetRange(kF0, kF0 + 50.0, 1.0, 10);
    rig.model.SetSearchEndFrq(kF0 + 0.5);
    EXPECT_EQ(rig.model.GetSearchStepFrq(), 0.5);
    rig.events.Clear();
    ASSERT_EQ(rig.model.StartFreqSweep(), 1);
    ASSERT_TRUE(rig.RunSweep(1000));
    EXPECT_EQ(rig.model.GetSweepCount(), 2u);
    // A two-sample sweep sends no progress events.
    EXPECT_EQ(rig.events.Count(CTarvik::EventSearchProgress), 0);

    const TempFolder dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string file = dir / "two.csv";
    ASSERT_TRUE(rig.model.SaveFreqSweep(file));
    const std::string text = ReadFile(file);
    // Two samples give two CR LF lines.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
    // Both ends, each at the frequency the box was tuned to (within half a
    // tuning step of the one asked).
    const double halfQuantum = 24e6 / 4294967296.0 / 2;
    std::istringstream lines(text);
    for (const double asked : {kF0, kF0 + 0.5}) {
        double f = 0.0;
        std::string rest;
        ASSERT_TRUE(lines >> f) << text;
        // The rest of each line, amplitude and phase, is skipped; only the leading frequency is
        // checked.
        std::getline(lines, rest);
        EXPECT_NEAR(f, asked, halfQuantum + asked * 5e-9) << text;
    }
}

}  // namespace
