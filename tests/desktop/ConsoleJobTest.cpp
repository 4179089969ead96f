/*
 * Runs CConsoleJob, the console mode's search, find and sweep work, against the fixture's
 * simulated box on manual time. Each test checks the job's exit status, the text it writes and its
 * JSON result. Run hands the job a temporary file for its output and queues the work the job
 * posts. After each time slice it replays that work, calls Tick and may call Abort at a chosen
 * point. The tests cover success, failures with status one, refused options that must leave the
 * model untouched, values held to the model's limits, aborts that put the settings back, progress
 * lines, and the output-path checks made before anything is measured.
 */
#include "DesktopFixture.h"

#include "CConsoleJob.h"
#include "NumberText.h"
#include "RunAsOrdinaryUser.h"
#include "RunClockUntil.h"
#include "SearchRange.h"
#include "TempFolder.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// The console mode's work list on the simulated box and the manual clock;
// work posted to the owner thread runs after each slice of time.
class ConsoleJob : public DesktopFixture {
protected:
    // status stays empty if the job has not reported its end when the time limit runs out; text is
    // everything written to the output file.
    struct Outcome {
        std::optional<int> status;
        std::string text;
        std::string json;
    };

    // Runs the job on manual time; `abortWhen` (if given) is asked after
    // each slice and Ctrl-C comes when it says so.
    using AbortWhen = std::function<bool(const CTarvik& model, const std::string& textSoFar)>;
    // The job's post callback only queues work. Replaying the queue inside each slice keeps all of
    // the job's work on this thread in a fixed order: posted work, then Tick, then the abort
    // check. The clock runs in slices until the status callback has set a status or limitMs of
    // manual time have passed.
    Outcome Run(CTarvik& model, const CConsoleJob::Request& request, std::uint64_t limitMs,
                const AbortWhen& abortWhen = {})
    {
        std::FILE* out = std::tmpfile();
        Outcome outcome;
        {
            std::vector<std::function<void()>> posted;
            CConsoleJob job(
                model, [&posted](std::function<void()> work) { posted.push_back(std::move(work)); }, request,
                out, [&outcome](int status) { outcome.status = status; });
            job.Start();
            RunClockUntil(
                clock, limitMs, [&outcome] { return outcome.status.has_value(); },
                [&] {
                    // The queue is moved out before it is run, so work posted while it runs lands
                    // in the next slice instead of changing the vector being iterated; clear makes
                    // the moved-from vector certainly empty.
                    auto work = std::move(posted);
                    posted.clear();
                    for (auto& run : work)
                        run();
                    job.Tick();
                    // abortWhen is asked only while the job has no status, so no abort follows an
                    // ended job. It sees the output written so far.
                    if (abortWhen && !outcome.status && abortWhen(model, Text(out)))
                        job.Abort();
                });
            // The JSON is read while the job still exists. The text is read after its scope ends,
            // so it includes whatever the job wrote up to its destruction.
            outcome.json = job.ResultJson();
        }
        outcome.text = Text(out);
        std::fclose(out);
        return outcome;
    }

    // Flushes, takes the file's end position as its length, reads everything from the start and
    // seeks back to the end so that later writes still append. The string is cut to the count
    // fread actually returned.
    static std::string Text(std::FILE* out)
    {
        std::fflush(out);
        const long end = std::ftell(out);
        std::rewind(out);
        std::string text(static_cast<std::size_t>(end), '\0');
        text.resize(std::fread(text.data(), 1, text.size(), out));
        std::fseek(out, 0, SEEK_END);
        return text;
    }
};

// The box lost half way: the samples measured before are saved, marked
// partial, and the job fails saying why.
TEST_F(ConsoleJob, SweepCutShortByALostBoxKeepsItsSamples)
{
    // The box is unplugged from inside the abort check once 40 samples are counted; the check
    // itself never asks for an abort.
    CTarvik model(Box(), delay, timers, sweepEvent);
    ASSERT_TRUE(model.OpenPort("1"));
    SetSearchRange(model, 150000.0, 160000.0, 100.0, 10);  // 101 samples
    TempFolder folder;
    const std::string file = folder / "tarvik-lost.csv";

    const Outcome outcome =
        Run(model, {.sweepFile = file}, 20000, [this](const CTarvik& m, const std::string&) {
            if (m.GetSweepCount() >= 40)
                Box().Unplug();
            return false;
        });

    ASSERT_TRUE(outcome.status.has_value()) << outcome.text;
    EXPECT_EQ(*outcome.status, CConsoleJob::FailedStatus) << outcome.text;
    const unsigned samples = model.GetSweepCount();
    // A few more samples may be counted after the unplug before the loss is noticed, hence the
    // range from 40 up to 44.
    EXPECT_GE(samples, 40u);
    EXPECT_LT(samples, 45u);
    EXPECT_NE(
        outcome.text.find("The sweep was aborted: box lost after " + std::to_string(samples) + " samples."),
        std::string::npos)
        << outcome.text;
    EXPECT_NE(outcome.text.find(std::to_string(samples) + " samples (partial) saved to " + file),
              std::string::npos)
        << outcome.text;
    EXPECT_NE(outcome.json.find("\"partial\": true"), std::string::npos) << outcome.json;
    std::ifstream saved(file);
    unsigned lines = 0;
    for (std::string line; std::getline(saved, line);)
        ++lines;
    // One line per measured sample in the saved file, and no header line.
    EXPECT_EQ(lines, samples);
}

TEST_F(ConsoleJob, SearchThenSweepSavesTheFile)
{
    CTarvik model(Box(), delay, timers, sweepEvent);
    ASSERT_TRUE(model.OpenPort("1"));
    SetSearchRange(model, 150000.0, 160000.0, 50.0, 10);
    TempFolder folder;
    const std::string file = folder / "tarvik-console-job.csv";

    const Outcome outcome = Run(model, {.search = true, .sweepFile = file}, 120000);

    ASSERT_TRUE(outcome.status.has_value()) << outcome.text;
    EXPECT_EQ(*outcome.status, 0) << outcome.text;
    // The simulated cantilever sits at 155 kHz with Q 250: found within a
    // quarter of its line width.
    const std::string found = "Centre frequency found: ";
    const std::size_t at = outcome.text.find(found);
    ASSERT_NE(at, std::string::npos) << outcome.text;
    const std::size_t begin = at + found.size();
    // The number runs from the end of the label up to the next space.
    const auto centre =
        NumberText::ParseDouble(outcome.text.substr(begin, outcome.text.find(' ', begin) - begin));
    ASSERT_TRUE(centre.has_value()) << outcome.text;
    // 155000 / 250 is the 620 Hz line width; a quarter of it allows 155 Hz either way.
    EXPECT_NEAR(*centre, 155000.0, 155000.0 / 250.0 / 4.0) << outcome.text;
    // 150 to 160 kHz in 50 Hz steps gives 10000 / 50 + 1 = 201 samples.
    EXPECT_NE(outcome.text.find("201 samples saved to " + file), std::string::npos) << outcome.text;
    std::ifstream saved(file);
    std::string first;
    // The first sample's frequency is the text before its first ';'.
    std::getline(saved, first);
    // The frequency the box was tuned to: within a tuning step of the asked one.
    EXPECT_NEAR(NumberText::ParseDouble(first.substr(0, first.find(';'))).value_or(0.0), 150000.0, 0.006)
        << first;
}

TEST_F(ConsoleJob, FailuresEndWithStatusOne)
{
    struct Case {
        const char* what;
        bool boxPresent;
        CConsoleJob::Request request;
        const char* message;
    };
    const Case cases[] = {
        {"no resonance in range", true, {.search = true}, "No resonance found in the search range: "},
        {"no box for the search",
         false,
         {.search = true},
         "The search cannot start: no detector box answers."},
        {"no box for the sweep", false, {.sweepFile = "/tmp/never.csv"}, "The sweep cannot start"},
        {"unwritable file",
         true,
         {.sweepFile = "/nonexistent-folder/sweep.csv"},
         // Checked before the job: nothing is measured for a file that cannot be written.
         "An error occured on writing to:\n/nonexistent-folder/sweep.csv: the folder /nonexistent-folder "
         "does "
         "not exist"},
    };
    // Each row gets its own model, and m_box is reset first so that the box it uses is built with
    // that row's simConfig.present.
    for (const Case& c : cases) {
        simConfig.present = c.boxPresent;
        m_box.reset();
        CTarvik model(Box(), delay, timers, sweepEvent);
        model.OpenPort("1");
        SetSearchRange(model, 20000.0, 30000.0, 500.0, 10);  // far below the resonance

        const Outcome outcome = Run(model, c.request, 60000);

        ASSERT_TRUE(outcome.status.has_value()) << c.what << ": " << outcome.text;
        EXPECT_EQ(*outcome.status, 1) << c.what;
        EXPECT_NE(outcome.text.find(c.message), std::string::npos) << c.what << ": " << outcome.text;
    }
}

// A search that cannot trust its sweep says why and what would work, in
// the text and in the JSON; --settled switches the settled search on.
TEST_F(ConsoleJob, NotFoundCarriesTheAdviceAndSettledSearchIsASwitch)
{
    CTarvik model(Box(), delay, timers, sweepEvent);
    model.OpenPort("1");
    model.SetOpMode(CTarvik::ModeConstantAmplitude);
    // 5 kHz steps cannot resolve the simulated line (155 kHz, 620 Hz wide).
    SetSearchRange(model, 100000.0, 200000.0, 5000.0, 10);
    const Outcome plain = Run(model, {.search = true}, 60000);
    ASSERT_TRUE(plain.status.has_value()) << plain.text;
    EXPECT_EQ(*plain.status, 1);
    EXPECT_NE(plain.text.find("narrower than the steps"), std::string::npos) << plain.text;
    // The JSON carries the advised step time and reports that the settled search was off.
    EXPECT_NE(plain.json.find("\"advisedStepTimeMs\": 10"), std::string::npos) << plain.json;
    EXPECT_NE(plain.json.find("\"settledSearch\": false"), std::string::npos) << plain.json;

    // Settled, the search sweeps again around the peak and finds it.
    const Outcome settled = Run(model, {.search = true, .settledSearch = true}, 600000);
    ASSERT_TRUE(settled.status.has_value()) << settled.text;
    EXPECT_EQ(*settled.status, 0) << settled.text;
    EXPECT_TRUE(model.GetSettledSearch());
    // Within a quarter of the line width, f0 / q / 4.
    EXPECT_NEAR(model.GetCenterFrq(), simConfig.f0, simConfig.f0 / simConfig.q / 4.0);
}

// What the operator sees of the settings the job may touch.
struct Snapshot {
    // Compared with the defaulted ==, so a check fails if any one of these settings differs after
    // the job.
    std::uint8_t mode;
    double centre;
    double phase;
    std::uint8_t lockRange;
    std::int32_t autoGain;
    double start, end, step;
    std::int32_t stepTime;

    // The brace list follows the order in which the members are declared.
    static Snapshot Of(const CTarvik& m)
    {
        return {m.GetOpMode(),       m.GetCenterFrq(),     m.GetPhaseShift(),
                m.GetLockRange(),    m.GetInputAutoGain(), m.GetSearchStartFrq(),
                m.GetSearchEndFrq(), m.GetSearchStepFrq(), m.GetSearchStepTime()};
    }
    bool operator==(const Snapshot&) const = default;
};

TEST_F(ConsoleJob, OptionsAreAppliedAndAFoundCentreIsKept)
{
    CTarvik model(Box(), delay, timers, sweepEvent);
    model.SetSettingsStore(store);
    ASSERT_TRUE(model.OpenPort("1"));
    // The range, step and step time given here are expected to stay on the model afterwards, and
    // the found centre replaces the one given.
    const CConsoleJob::Request request{.center = 150000.0,
                                       .rangeStart = 150000.0,
                                       .rangeEnd = 160000.0,
                                       .step = 50.0,
                                       .stepTimeMs = 20,
                                       .mode = 0u,
                                       .search = true};

    const Outcome outcome = Run(model, request, 120000);

    ASSERT_EQ(outcome.status, std::optional<int>(0)) << outcome.text;
    EXPECT_NEAR(model.GetCenterFrq(), 155000.0, 50.0);
    EXPECT_EQ(model.GetSearchStartFrq(), 150000.0);
    EXPECT_EQ(model.GetSearchEndFrq(), 160000.0);
    EXPECT_EQ(model.GetSearchStepFrq(), 50.0);
    EXPECT_EQ(model.GetSearchStepTime(), 20);
    // Kept as the window keeps it: in the last configuration.
    CTarvik reloaded(Box(), delay, timers, sweepEvent);
    reloaded.SetSettingsStore(store);
    reloaded.LoadSettings(CTarvik::LastConfigName);
    EXPECT_EQ(reloaded.GetCenterFrq(), model.GetCenterFrq());
    EXPECT_NE(outcome.json.find("\"outcome\": \"done\""), std::string::npos) << outcome.json;
    EXPECT_NE(outcome.json.find("\"search\": {\"result\": \"found\""), std::string::npos) << outcome.json;
}

TEST_F(ConsoleJob, RefusedOptionsChangeNothing)
{
    struct Case {
        const char* what;
        std::function<void(CConsoleJob::Request&)> set;
        const char* reason;
    };
    // Each row breaks one option and leaves the others valid, so the refusal can only come from
    // that option.
    const Case cases[] = {
        {"centre not a number", [](auto& r) { r.center = std::nan(""); }, "--center: not a finite number"},
        {"centre at 0 Hz", [](auto& r) { r.center = 0.0; }, "--center: must be greater than 0 Hz"},
        {"negative step time", [](auto& r) { r.stepTimeMs = -1; }, "--step-time: must be greater than 0 ms"},
        {"inverted range", [](auto& r) { r.rangeStart = 170000.0, r.rangeEnd = 140000.0; },
         "--range: the start must lie below the end"},
        {"range beyond the box", [](auto& r) { r.rangeStart = 3e6, r.rangeEnd = 4e6; },
         "--range: the range lies outside the box's tuning limits"},
        {"zero step", [](auto& r) { r.step = 0.0; }, "--step: the step must be greater than 0"},
        {"empty configuration name", [](auto& r) { r.config = ""; }, "--config: the name is empty"},
        {"configuration never saved", [](auto& r) { r.config = "never-saved"; },
         "--config: Configuration \"never-saved\" was never saved"},
    };
    for (const Case& c : cases) {
        CTarvik model(Box(), delay, timers, sweepEvent);
        ASSERT_TRUE(model.OpenPort("1"));
        SetSearchRange(model, 140000.0, 160000.0, 100.0, 30);
        CConsoleJob::Request request;
        request.center = 151000.0;  // valid, but must not stay when another option is refused
        c.set(request);
        // search is set after the row's change, so every row asks for a search.
        request.search = true;
        // Taken before the run, so a refused job is held to leaving every setting exactly as it
        // found it.
        const Snapshot before = Snapshot::Of(model);

        // A one-second limit is enough: the refusal is expected before any measurement starts.
        const Outcome outcome = Run(model, request, 1000);

        EXPECT_EQ(outcome.status, std::optional<int>(CConsoleJob::RefusedStatus)) << c.what;
        EXPECT_NE(outcome.text.find(c.reason), std::string::npos) << c.what << ": " << outcome.text;
        EXPECT_TRUE(Snapshot::Of(model) == before) << c.what;
        // Not busy afterwards: no work was started or left running.
        EXPECT_FALSE(model.IsBusy()) << c.what;
    }
}

TEST_F(ConsoleJob, ValuesTheModelHoldsToItsLimitsAreTakenAndSaid)
{
    CTarvik model(Box(), delay, timers, sweepEvent);
    ASSERT_TRUE(model.OpenPort("1"));
    CConsoleJob::Request request;
    // Each value lies beyond what the model takes. The model holds the centre and the range end
    // below its limit, raises the step time to 10 ms, and the job reports each change instead of
    // refusing.
    request.center = 9e6;
    request.stepTimeMs = 5;
    request.rangeStart = 2e6;
    request.rangeEnd = 3e6;
    request.step = 1000.0;

    const Outcome outcome = Run(model, request, 1000);

    // As the window and the bus take them: held, not refused.
    EXPECT_EQ(outcome.status, std::optional<int>(0)) << outcome.text;
    EXPECT_LT(model.GetCenterFrq(), 2.5e6);
    EXPECT_EQ(model.GetSearchStepTime(), 10);
    EXPECT_EQ(model.GetSearchStartFrq(), 2e6);
    EXPECT_LE(model.GetSearchEndFrq(), 2.5e6);
    // Only the start of each message is matched, so the exact held values need not be fixed here.
    for (const char* said :
         {"--center: 9e+06 Hz taken as", "--step-time: 5 ms taken as 10 ms", "--range: 3e+06 Hz taken as"})
        EXPECT_NE(outcome.text.find(said), std::string::npos) << said << ": " << outcome.text;
}

TEST_F(ConsoleJob, AbortAtEachStepPutsTheSettingsBack)
{
    struct Case {
        const char* what;
        unsigned mode;
        bool search;
        bool sweep;
        bool keepPartial;
        AbortWhen when;
        bool fileExpected;
    };
    // Aborts once five samples have been counted.
    const auto sweptSome = [](const CTarvik& m, const std::string&) { return m.GetSweepCount() >= 5; };
    // The bisection shows itself only in the text it prints, so its row watches the output instead
    // of the model.
    const Case cases[] = {
        {"coarse search", 0, true, false, false,
         [](const CTarvik& m, const std::string&) { return m.IsSearching(); }, false},
        {"sweep of a search", 1, true, false, false, sweptSome, false},
        {"bisection of a search", 1, true, false, false,
         [](const CTarvik&, const std::string& text) {
             return text.find("Adjusting the centre frequency") != std::string::npos;
         },
         false},
        {"sweep", 0, false, true, false, sweptSome, false},
        {"sweep, partial kept", 0, false, true, true, sweptSome, true},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        CTarvik model(Box(), delay, timers, sweepEvent);
        ASSERT_TRUE(model.OpenPort("1"));
        // The centre and range differ from the request's, so putting them back is visible in the
        // snapshot.
        model.SetCenterFrq(123456.0);
        SetSearchRange(model, 150000.0, 160000.0, 100.0, 30);
        const Snapshot before = Snapshot::Of(model);
        CConsoleJob::Request request;
        request.mode = c.mode;
        request.center = 152000.0;
        request.stepTimeMs = 20;
        request.search = c.search;
        if (c.sweep)
            request.sweepFile = folder / "sweep.csv";
        request.keepPartial = c.keepPartial;

        const Outcome outcome = Run(model, request, 120000, c.when);

        EXPECT_EQ(outcome.status, std::optional<int>(CConsoleJob::AbortedStatus))
            << c.what << ": " << outcome.text;
        EXPECT_TRUE(Snapshot::Of(model) == before) << c.what;
        EXPECT_FALSE(model.IsBusy() || model.IsSearchActive()) << c.what;
        // stat succeeds only when the file exists; only the row that keeps the partial sweep
        // expects one.
        struct stat info {};
        EXPECT_EQ(::stat((folder / "sweep.csv").c_str(), &info) == 0, c.fileExpected) << c.what;
        EXPECT_NE(outcome.json.find("\"outcome\": \"aborted\""), std::string::npos) << c.what;
    }
}

TEST_F(ConsoleJob, ProgressIsOneLinePerTenthOffTheTerminal)
{
    CTarvik model(Box(), delay, timers, sweepEvent);
    ASSERT_TRUE(model.OpenPort("1"));
    SetSearchRange(model, 150000.0, 160000.0, 100.0, 20);  // 101 samples
    TempFolder folder;
    CConsoleJob::Request request;
    request.sweepFile = folder / "sweep.csv";

    const Outcome outcome = Run(model, request, 60000);

    ASSERT_EQ(outcome.status, std::optional<int>(0)) << outcome.text;
    std::vector<int> percents;
    // Each progress line starts with "Sweep: " and its percentage; stoi reads the leading digits
    // after those 7 characters.
    for (std::size_t at = outcome.text.find("Sweep: "); at != std::string::npos;
         at = outcome.text.find("Sweep: ", at + 1))
        percents.push_back(std::stoi(outcome.text.substr(at + 7)));
    // Nine to eleven lines, about one for each tenth of the sweep.
    ASSERT_GE(percents.size(), 9u) << outcome.text;
    EXPECT_LE(percents.size(), 11u) << outcome.text;
    // Each line falls in a later tenth than the one before, so no tenth is reported twice.
    for (std::size_t i = 1; i < percents.size(); ++i)
        EXPECT_GT(percents[i] / 10, percents[i - 1] / 10) << outcome.text;
    EXPECT_EQ(percents.back(), 100) << outcome.text;
}

TEST(ConsoleJobPath, TheOutputPathIsCheckedBeforeTheSweep)
{
    TempFolder folder;
    // Root may write anywhere: the rights rows are checked as an ordinary user.
    RunAsOrdinaryUser(folder.Root(), [&folder] {
        // A named pipe gives a path that exists but is not a regular file.
        ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
        std::ofstream(folder / "existing.csv") << "x";
        std::ofstream(folder / "read-only.csv") << "x";
        // 0444 leaves the file readable but not writable; 0500 lets its owner list and enter the
        // folder but not create files in it.
        ASSERT_EQ(::chmod((folder / "read-only.csv").c_str(), 0444), 0);
        ASSERT_EQ(::mkdir((folder / "locked").c_str(), 0500), 0);
        struct Case {
            std::string path;
            const char* reason;  // empty: accepted
        };
        const Case cases[] = {
            {folder / "new.csv", ""},
            {folder / "existing.csv", ""},
            {folder.Path(), "it is a folder"},
            {folder / "fifo", "not a regular file"},
            {"/dev/null", "not a regular file"},
            {folder / "missing/new.csv", "does not exist"},
            {"", "no file name"},
            {folder / "read-only.csv", "no permission to write it"},
            {folder / "locked/new.csv", "no permission to write in"},
        };
        for (const Case& c : cases) {
            // Returns an empty string for a path it accepts and a reason otherwise; only part of
            // each reason is matched.
            const std::string refusal = CConsoleJob::RefuseOutputPath(c.path);
            // An empty reason marks a row that must be accepted.
            if (*c.reason == '\0')
                EXPECT_EQ(refusal, "") << c.path;
            else
                EXPECT_NE(refusal.find(c.reason), std::string::npos) << c.path << ": " << refusal;
        }
    });
}

}  // namespace

namespace {

// --find over a hint range: the job ends locked on the simulated line
// (155 kHz, Q 250) and says so in words and in the JSON result.
TEST_F(ConsoleJob, FindLocksAndReportsTheResonance)
{
    CTarvik model(Box(), delay, timers, sweepEvent);
    ASSERT_TRUE(model.OpenPort("1"));
    // findStart and findEnd give the hint range to search, with 120000 ms of manual time as the
    // limit.
    const Outcome outcome = Run(model, {.find = true, .findStart = 124000.0, .findEnd = 186000.0}, 120000);
    ASSERT_TRUE(outcome.status.has_value()) << outcome.text;
    EXPECT_EQ(*outcome.status, 0) << outcome.text;
    EXPECT_NE(outcome.text.find("Finding the resonance between 124000.00 Hz and 186000.00 Hz"),
              std::string::npos)
        << outcome.text;
    // The centre itself is checked against the line below; the words only name it.
    EXPECT_NE(outcome.text.find("Locked on the resonance at "), std::string::npos) << outcome.text;
    EXPECT_NE(outcome.json.find("\"find\": {\"result\": \"locked\""), std::string::npos) << outcome.json;
    // 155000 / 250 / 20 allows 31 Hz either way, a twentieth of the line width.
    EXPECT_NEAR(model.GetCenterFrq(), 155000.0, 155000.0 / 250.0 / 20.0);

    // A range outside the tuning range is refused with the model's reason.
    const Outcome refused = Run(model, {.find = true, .findStart = 3e6, .findEnd = 4e6}, 1000);
    ASSERT_TRUE(refused.status.has_value());
    EXPECT_EQ(*refused.status, CConsoleJob::RefusedStatus) << refused.text;
    EXPECT_NE(refused.text.find("tuning range"), std::string::npos) << refused.text;
}

}  // namespace
