#include "DesktopFixture.h"

#include "CConsoleJob.h"
#include "NumberText.h"
#include "RunClockUntil.h"
#include "SearchRange.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// The console mode's work list on the simulated box and the manual clock;
// work posted to the owner thread runs after each slice of time.
class ConsoleJob : public DesktopFixture {
protected:
    struct Outcome {
        std::optional<int> status;
        std::string text;
    };

    Outcome Run(CTarvik& model, const CConsoleJob::Request& request, std::uint64_t limitMs)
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
                [&posted] {
                    auto work = std::move(posted);
                    posted.clear();
                    for (auto& run : work)
                        run();
                });
        }
        std::rewind(out);
        char buffer[4096];
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, out);
        outcome.text.assign(buffer, n);
        std::fclose(out);
        return outcome;
    }

    std::string TempPath(const char* name) const
    {
        return (std::filesystem::temp_directory_path() / name).string();
    }
};

TEST_F(ConsoleJob, SearchThenSweepSavesTheFile)
{
    CTarvik model(Box(), delay, timers, sweepEvent);
    ASSERT_TRUE(model.OpenPort("1"));
    SetSearchRange(model, 150000.0, 160000.0, 50.0, 10);
    const std::string file = TempPath("tarvik-console-job.csv");
    std::filesystem::remove(file);

    const Outcome outcome = Run(model, {true, file}, 120000);

    ASSERT_TRUE(outcome.status.has_value()) << outcome.text;
    EXPECT_EQ(*outcome.status, 0) << outcome.text;
    // The simulated cantilever sits at 155 kHz with Q 250: found within a
    // quarter of its line width.
    const std::string found = "Centre frequency found: ";
    const std::size_t at = outcome.text.find(found);
    ASSERT_NE(at, std::string::npos) << outcome.text;
    const std::size_t begin = at + found.size();
    const auto centre =
        NumberText::ParseDouble(outcome.text.substr(begin, outcome.text.find(' ', begin) - begin));
    ASSERT_TRUE(centre.has_value()) << outcome.text;
    EXPECT_NEAR(*centre, 155000.0, 155000.0 / 250.0 / 4.0) << outcome.text;
    EXPECT_NE(outcome.text.find("201 samples saved to " + file), std::string::npos) << outcome.text;
    std::ifstream saved(file);
    std::string first;
    std::getline(saved, first);
    EXPECT_EQ(first.rfind("150000;", 0), 0u) << first;
    std::filesystem::remove(file);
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
        {"no resonance in range", true, {true, ""}, "No resonance found in the search range."},
        {"no box for the search", false, {true, ""}, "The search cannot start: no detector box answers."},
        {"no box for the sweep", false, {false, "/tmp/never.csv"}, "The sweep cannot start"},
        {"unwritable file",
         true,
         {false, "/nonexistent-folder/sweep.csv"},
         "An error occured on writing to:\n"},
    };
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

}  // namespace
