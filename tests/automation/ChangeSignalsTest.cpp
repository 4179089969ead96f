// The automation interface's announcer on a manual clock, without a bus: what
// a proxy sees and when, from the model's own events.
#include "CAutoChangeSignals.h"
#include "CManualClock.h"
#include "CManualPeriodicEvent.h"
#include "CManualTimerService.h"
#include "CManualWallClock.h"
#include "CSimulatedBox.h"
#include "CSteadyDelay.h"
#include "CTarvik.h"
#include "CTarvikAppAutoProxy.h"
#include "RunClockUntil.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

// Stands in for the bus side of the announcer. It keeps every call in order and stamps property
// changes with the manual clock's time.
class RecordingSink final : public CAutoChangeSignals::ISink {
public:
    struct Changed {
        std::uint64_t atMs;
        QVariantMap values;
    };
    struct Step {
        QString job;
        quint32 done;
        quint32 total;
        double remaining;
    };
    struct End {
        QString job;
        qint32 result;
        QString reason;
    };

    explicit RecordingSink(const CManualClock& clock) : m_clock(clock) {}

    void PropertiesChanged(const QVariantMap& values) override
    {
        // Dividing by 1000000 gives the millisecond stamps that the tests compare with
        // MinIntervalMs.
        changed.push_back({static_cast<std::uint64_t>(m_clock.Now().count() / 1000000), values});
    }
    void Progress(const QString& job, quint32 done, quint32 total, double remaining) override
    {
        steps.push_back({job, done, total, remaining});
    }
    void Finished(const QString& job, qint32 result, const QString& reason) override
    {
        ends.push_back({job, result, reason});
    }

    // The times at which `name` was sent, and its last value.
    std::vector<std::uint64_t> TimesOf(const QString& name) const
    {
        // Goes through every recorded batch in order, so a property sent in several batches gets
        // one time for each.
        std::vector<std::uint64_t> times;
        for (const Changed& c : changed)
            if (c.values.contains(name))
                times.push_back(c.atMs);
        return times;
    }
    QVariant LastOf(const QString& name) const
    {
        // Searches from the newest batch back and returns the first hit. A name that was never
        // sent gives an invalid QVariant.
        for (auto it = changed.rbegin(); it != changed.rend(); ++it)
            if (it->values.contains(name))
                return it->values.value(name);
        return {};
    }

    // Empties all three records, so each table row starts with nothing recorded.
    void Clear()
    {
        changed.clear();
        steps.clear();
        ends.clear();
    }

    std::vector<Changed> changed;
    std::vector<Step> steps;
    std::vector<End> ends;

private:
    const CManualClock& m_clock;
};

// A model on the simulated box (resonance at 155 kHz), its automation
// object, and the announcer on timers of their own, all on one manual clock.
class ChangeSignalsTest : public ::testing::Test {
protected:
    // Noise is zero, so readings repeat exactly. The port is opened and the clock advanced one
    // check interval before the announcer exists, so that first status check is not recorded.
    ChangeSignalsTest()
    {
        CSimConfig config;
        config.noise = 0.0;
        box = std::make_unique<CSimulatedBox>(config, &clock);
        model = std::make_unique<CTarvik>(*box, delay, modelTimers, sweepEvent);
        EXPECT_TRUE(model->OpenPort("1"));
        clock.Advance(static_cast<std::uint64_t>(model->GetCheckRate()));
        proxy = std::make_unique<CTarvikAppAutoProxy>(*model, wallClock);
        announcer = std::make_unique<CAutoChangeSignals>(*proxy, signalTimers, clock, sink);
        // Model events reach the announcer only through this listener. The destructor clears it
        // first, so no event arrives at a destroyed announcer.
        proxy->SetEventListener([this](const ModelEvent& event) { announcer->OnModelEvent(event); });
    }

    ~ChangeSignalsTest() override
    {
        // Teardown runs in reverse order of construction, so each object goes before the ones it
        // refers to.
        proxy->SetEventListener({});
        announcer.reset();
        proxy.reset();
        model.reset();
    }

    // The end is set high before the start and set again after it, so the start is never written
    // while it lies above the current end.
    void SetSweep(double start, double end, double step, std::int32_t stepTimeMs)
    {
        model->SetSearchEndFrq(2.5e6);
        model->SetSearchStartFrq(start);
        model->SetSearchEndFrq(end);
        model->SetSearchStepFrq(step);
        // In milliseconds here: 50 gives the 0.05 per remaining step seen in the sweep's progress.
        model->SetSearchStepTime(stepTimeMs);
    }

    CManualClock clock;
    CManualTimerService modelTimers{clock};
    CManualTimerService signalTimers{clock};
    CManualWallClock wallClock;
    CManualPeriodicEvent sweepEvent{clock};
    CSteadyDelay delay{std::chrono::nanoseconds{0}};
    std::unique_ptr<CSimulatedBox> box;
    std::unique_ptr<CTarvik> model;
    std::unique_ptr<CTarvikAppAutoProxy> proxy;
    RecordingSink sink{clock};
    std::unique_ptr<CAutoChangeSignals> announcer;
};

TEST_F(ChangeSignalsTest, AFirstChangeGoesOutAtOnceAndAnEqualValueNotAtAll)
{
    // The first change is sent at once, stamped with the current time, and OperatingMode carries
    // the mode as a 16-bit value, 1 here.
    model->SetOpMode(CTarvik::ModeConstantAmplitude);
    ASSERT_EQ(sink.TimesOf(QStringLiteral("OperatingMode")),
              std::vector<std::uint64_t>{static_cast<std::uint64_t>(clock.Now().count() / 1000000)});
    EXPECT_EQ(sink.LastOf(QStringLiteral("OperatingMode")), QVariant::fromValue(qint16(1)));

    clock.Advance(200);
    // Setting the same mode again 200 ms later must produce no second send.
    model->SetOpMode(CTarvik::ModeConstantAmplitude);
    clock.Advance(200);
    EXPECT_EQ(sink.TimesOf(QStringLiteral("OperatingMode")).size(), 1u);
    // Nothing about a property that did not change.
    for (const RecordingSink::Changed& c : sink.changed)
        EXPECT_FALSE(c.values.contains(QStringLiteral("CalibQuartzFrq")));
}

TEST_F(ChangeSignalsTest, ChangesAreGatheredToTwentyASecondPerProperty)
{
    // A client turns the centre every 5 ms for a second.
    const auto start = static_cast<std::uint64_t>(clock.Now().count() / 1000000);
    double last = 0.0;
    // 200 changes 5 ms apart cover 1000 ms. The extra 100 ms afterwards lets the last held value
    // go out.
    for (int i = 0; i < 200; ++i) {
        model->SetCenterFrq(120000.0 + 10.0 * i);
        last = model->GetCenterFrq();
        clock.Advance(5);
    }
    clock.Advance(100);

    const std::vector<std::uint64_t> times = sink.TimesOf(QStringLiteral("PLLCenterFrq"));
    ASSERT_FALSE(times.empty());
    // The first change goes out at once. Later ones are held, so sends of the same property stay
    // at least MinIntervalMs apart.
    EXPECT_EQ(times.front(), start);
    for (std::size_t i = 1; i < times.size(); ++i)
        EXPECT_GE(times[i] - times[i - 1], CAutoChangeSignals::MinIntervalMs) << "send " << i;
    // Gathered, not dropped: about one per interval, and the last value is
    // the model's.
    EXPECT_GE(times.size(), 19u);
    EXPECT_LE(times.size(), 21u);
    EXPECT_EQ(sink.LastOf(QStringLiteral("PLLCenterFrq")), QVariant(last));
    // The derived reading follows in the same announcer.
    EXPECT_EQ(sink.TimesOf(QStringLiteral("CurrentInputFrq")).size(), times.size());
}

TEST_F(ChangeSignalsTest, StatusChecksAnnounceTheBoxAndTheLock)
{
    // The status check during construction ran before the announcer existed, so nothing is
    // recorded yet.
    EXPECT_EQ(sink.changed.size(), 0u) << "nothing changed yet";
    box->Unplug();
    // One check interval plus 60 ms lets a status check see the unplugged box.
    clock.Advance(static_cast<std::uint64_t>(model->GetCheckRate()) + 60);
    EXPECT_EQ(sink.LastOf(QStringLiteral("InstrConnected")), QVariant::fromValue(qint16(0)));
    EXPECT_EQ(sink.LastOf(QStringLiteral("IsCommunicationUp")), QVariant(false));

    box->Replug();
    // Three check intervals give the status checks time to find the box again.
    clock.Advance(static_cast<std::uint64_t>(model->GetCheckRate()) * 3);
    EXPECT_EQ(sink.LastOf(QStringLiteral("InstrConnected")), QVariant::fromValue(qint16(1)));
    EXPECT_EQ(sink.LastOf(QStringLiteral("IsCommunicationUp")), QVariant(true));
}

// A label, when to abort (none lets the sweep run to the end), the expected result code and reason
// text, and whether the box is pulled instead of calling AbortFreqSweep.
struct SweepCase {
    const char* what;
    std::optional<std::uint64_t> abortAfterMs;
    qint32 result;
    const char* reason;
    bool unplug = false;  // the box is pulled instead of the abort
};

TEST_F(ChangeSignalsTest, SweepReportsProgressAndItsOutcome)
{
    const SweepCase cases[] = {
        {"runs to the end", std::nullopt, CAutoChangeSignals::SweepCompleted, "completed"},
        {"aborted half way", 250, CAutoChangeSignals::SweepAborted, "aborted"},
        {"box lost half way", 250, CAutoChangeSignals::SweepAborted, "aborted: box lost", true},
    };
    for (const SweepCase& c : cases) {
        // Each row clears the record, replugs the box and waits two check intervals, so an unplug
        // from the previous row is undone before the next sweep.
        sink.Clear();
        box->Replug();
        clock.Advance(static_cast<std::uint64_t>(model->GetCheckRate()) * 2);
        SetSweep(150000.0, 160000.0, 1000.0, 50);
        // StartFreqSweep returns 1 when the sweep has started.
        ASSERT_EQ(model->StartFreqSweep(), 1) << c.what;
        // Waiting one MinIntervalMs lets the measuring flag's announcement go out.
        clock.Advance(CAutoChangeSignals::MinIntervalMs);
        EXPECT_EQ(sink.LastOf(QStringLiteral("IsFreqSweepMeasuring")), QVariant(true)) << c.what;
        if (c.abortAfterMs) {
            // 250 ms at 50 ms a step is about five steps into the eleven.
            clock.Advance(*c.abortAfterMs);
            if (c.unplug)
                box->Unplug();
            else
                model->AbortFreqSweep();
        }
        // RunClockUntil gives up after 1000 ms. The extra 100 ms then lets any held changes go
        // out.
        RunClockUntil(clock, 1000, [&] { return !model->IsBusy(); });
        clock.Advance(100);

        ASSERT_FALSE(sink.steps.empty()) << c.what;
        for (std::size_t i = 0; i < sink.steps.size(); ++i) {
            EXPECT_EQ(sink.steps[i].job, QStringLiteral("sweep")) << c.what;
            // 150 to 160 kHz in 1 kHz steps gives 11 samples in total.
            EXPECT_EQ(sink.steps[i].total, 11u) << c.what;
            if (i > 0) {
                EXPECT_GE(sink.steps[i].done, sink.steps[i - 1].done) << c.what;
            }
            // Each step left takes the step time.
            EXPECT_DOUBLE_EQ(sink.steps[i].remaining, (11.0 - sink.steps[i].done) * 0.05) << c.what;
        }
        EXPECT_EQ(sink.steps.front().done, 0u) << c.what;
        // The last progress count equals the samples the model kept, so an aborted sweep reports
        // how far it got.
        EXPECT_EQ(sink.steps.back().done, model->GetSweepCount()) << c.what;
        EXPECT_GT(sink.steps.size(), 2u) << c.what << ": progress while it ran";
        // Exactly one end per sweep, whether it completed, was aborted, or was cut short by the
        // lost box.
        ASSERT_EQ(sink.ends.size(), 1u) << c.what;
        EXPECT_EQ(sink.ends[0].job, QStringLiteral("sweep")) << c.what;
        EXPECT_EQ(sink.ends[0].result, c.result) << c.what;
        EXPECT_EQ(sink.ends[0].reason, QLatin1String(c.reason)) << c.what;
        EXPECT_EQ(sink.LastOf(QStringLiteral("IsFreqSweepMeasuring")), QVariant(false)) << c.what;
        EXPECT_EQ(sink.LastOf(QStringLiteral("FreqSweepSamples")),
                  QVariant::fromValue(static_cast<qint16>(model->GetSweepCount())))
            << c.what;
    }
}

// Every way of ending (last client gone, SIGTERM, the bus gone) ends what
// runs: the end names that job, and nothing is told when nothing ran.
TEST_F(ChangeSignalsTest, EndingWhatRunsNamesThatJob)
{
    // With no job running, AbortRunningJob must produce no end.
    model->AbortRunningJob();
    clock.Advance(100);
    EXPECT_TRUE(sink.ends.empty()) << "nothing ran, nothing is told";

    SetSweep(150000.0, 160000.0, 1000.0, 50);
    ASSERT_EQ(model->StartFreqSweep(), 1);
    // 120 ms in, the sweep is still running, and AbortRunningJob ends it as a sweep abort with
    // reason "aborted".
    clock.Advance(120);
    model->AbortRunningJob();
    clock.Advance(100);
    ASSERT_EQ(sink.ends.size(), 1u);
    EXPECT_EQ(sink.ends[0].job, QStringLiteral("sweep"));
    EXPECT_EQ(sink.ends[0].result, CAutoChangeSignals::SweepAborted);
    EXPECT_EQ(sink.ends[0].reason, QStringLiteral("aborted"));

    sink.Clear();
    model->SetOpMode(CTarvik::ModeConstantAmplitude);
    // A search in constant amplitude mode. Its end carries the search's own result codes from
    // CTarvik, not the sweep's.
    ASSERT_EQ(model->StartSearch(), 1);
    clock.Advance(120);
    model->AbortRunningJob();
    clock.Advance(100);
    ASSERT_EQ(sink.ends.size(), 1u);
    EXPECT_EQ(sink.ends[0].job, QStringLiteral("search"));
    EXPECT_EQ(sink.ends[0].result, CTarvik::SearchAborted);
}

TEST_F(ChangeSignalsTest, SearchReportsOneOutcomeAndNoSweepOfItsOwn)
{
    // Constant amplitude: the search sweeps the range, then bisects.
    model->SetOpMode(CTarvik::ModeConstantAmplitude);
    // 140 to 170 kHz in 500 Hz steps takes in the 155 kHz resonance.
    SetSweep(140000.0, 170000.0, 500.0, 20);
    ASSERT_EQ(model->StartSearch(), 1);
    RunClockUntil(clock, 20000, [&] { return !model->IsBusy(); });
    ASSERT_FALSE(model->IsBusy());
    clock.Advance(100);

    // One end for the search as a whole, and every progress step is labelled search, so the sweep
    // inside it reports nothing as a sweep of its own.
    ASSERT_EQ(sink.ends.size(), 1u);
    EXPECT_EQ(sink.ends[0].job, QStringLiteral("search"));
    EXPECT_EQ(sink.ends[0].result, CTarvik::SearchFound);
    EXPECT_EQ(sink.ends[0].reason, QStringLiteral("found"));
    ASSERT_FALSE(sink.steps.empty());
    for (const RecordingSink::Step& step : sink.steps)
        EXPECT_EQ(step.job, QStringLiteral("search"));
    EXPECT_EQ(sink.LastOf(QStringLiteral("IsSearching")), QVariant(false));

    // Mode 0's lock scan, away from the resonance, aborted.
    sink.Clear();
    // Self-exciting mode, with the centre at 100 kHz and the range 20 to 140 kHz, keeps the scan
    // below the 155 kHz resonance.
    model->SetOpMode(CTarvik::ModeSelfExciting);
    model->SetCenterFrq(100000.0);
    SetSweep(20000.0, 140000.0, 500.0, 20);
    clock.Advance(100);
    ASSERT_EQ(model->StartSearch(), 1);
    clock.Advance(300);
    model->AbortSearch();
    // No clock advance follows AbortSearch, so its end is recorded without waiting.
    ASSERT_EQ(sink.ends.size(), 1u);
    EXPECT_EQ(sink.ends[0].result, CTarvik::SearchAborted);
    ASSERT_FALSE(sink.steps.empty());
    // This scan reports progress out of 1000, not out of the number of frequency samples.
    EXPECT_EQ(sink.steps.back().total, 1000u);
    EXPECT_GT(sink.steps.back().done, 0u) << "the scan moved up the range";
}

}  // namespace
