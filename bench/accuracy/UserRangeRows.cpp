/*
 * Runs the model's defined search in modes 1 and 2 on one simulated cantilever over six user-style
 * ranges and steps, three seeds each, and prints a Markdown headline and table. RunOne builds a
 * fresh manual clock, simulated box, timers and model for each run, opens the port, sets mode and
 * range, starts the search and advances the clock until the search is no longer active.
 * PrintUserRangeRows runs all 6 x 2 x 3 = 36 cases first, then counts the found ones and their
 * worst error before printing one row per run.
 */
#include "UserRangeRows.h"

#include "CLink.h"
#include "CManualClock.h"
#include "CManualPeriodicEvent.h"
#include "CManualTimerService.h"
#include "CSimConfig.h"
#include "CSimulatedBox.h"
#include "CSteadyDelay.h"
#include "CTarvik.h"
#include "NumberText.h"
#include "RunClockUntil.h"
#include "SearchRange.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The cantilever: 62 kHz, Q 300 (tau 1.5 ms), 0.5 mV noise, swept at a
// settled 20 ms per step.
constexpr double kF0 = 62000.0;
constexpr double kQ = 300.0;
constexpr std::int32_t kStepTimeMs = 20;
// Each range and mode runs once per seed, so the table has three rows per pair.
constexpr std::uint64_t kSeeds[] = {1, 2, 3};

struct Range {
    double start;
    double end;
    double step;
};

// Ranges and steps a user picks around the line, coarse to fine: the line
// width is 207 Hz, so 50 Hz steps take four samples across it, 10 Hz twenty.
constexpr Range kRanges[] = {
    {55000.0, 70000.0, 50.0}, {55000.0, 70000.0, 20.0}, {50000.0, 80000.0, 50.0},
    {58000.0, 66000.0, 10.0}, {60000.0, 64000.0, 10.0}, {61000.0, 63000.0, 2.0},
};

struct Result {
    bool found = false;
    std::string text;
    double errorWidths = 0.0;
    double timeS = 0.0;
};

// No box or refused leave found false and time zero; timed out keeps the elapsed time; otherwise
// the error is signed, centre minus 62 kHz in widths of 206.7 Hz, so 10 Hz high gives +0.048.
Result RunOne(const Range& range, unsigned mode, std::uint64_t seed)
{
    CManualClock clock;
    CSimConfig config;
    config.f0 = kF0;
    config.q = kQ;
    config.noise = 0.0005;
    config.seed = seed;
    CSimulatedBox box(config, &clock);
    CSteadyDelay delay;
    CManualTimerService timers(clock);
    CManualPeriodicEvent sweepEvent(clock);
    CTarvik model(box, delay, timers, sweepEvent);
    Result result;
    if (!model.OpenPort("1")) {
        result.text = "no box";
        return result;
    }
    model.SetOpMode(mode);
    SetSearchRange(model, range.start, range.end, range.step, kStepTimeMs);
    if (!model.StartSearch()) {
        result.text = "refused";
        return result;
    }
    const auto begin = clock.Now();
    // Stops once the search is no longer active or at the 600000 limit; hitting the limit reports
    // timed out.
    const bool ended = RunClockUntil(clock, 600000, [&] { return !model.IsSearchActive(); });
    result.timeS = std::chrono::duration<double>(clock.Now() - begin).count();
    const SearchOutcome outcome = model.GetSearchOutcome();
    if (!ended) {
        result.text = "timed out";
        return result;
    }
    result.found = outcome.result == CTarvik::SearchFound;
    result.errorWidths = (model.GetCenterFrq() - kF0) / (kF0 / kQ);
    result.text = result.found ? "found" : "not found: " + outcome.reason;
    return result;
}

std::string Fixed(double value, int decimals)
{
    return NumberText::Fixed(value, decimals);
}

}  // namespace

void PrintUserRangeRows()
{
    struct Row {
        const Range* range;
        unsigned mode;
        std::uint64_t seed;
        Result result;
    };
    std::vector<Row> rows;
    for (const Range& range : kRanges)
        for (unsigned mode : {1u, 2u})
            for (std::uint64_t seed : kSeeds)
                rows.push_back(Row{&range, mode, seed, RunOne(range, mode, seed)});

    unsigned found = 0;
    double worst = 0.0;
    for (const Row& row : rows)
        if (row.result.found) {
            ++found;
            // The error is signed, so the worst uses its magnitude; runs not found do not count.
            worst = std::max(worst, std::fabs(row.result.errorWidths));
        }
    std::printf("\n## User-chosen ranges (modes 1 and 2)\n\n");
    std::printf(
        "A clean cantilever (62 kHz, Q 300, tau 1.5 ms, 0.5 mV noise) searched at 20 ms per step over "
        "ranges and steps a user would choose, seeds 1 to 3: **%u of %zu found, |error| <= %s f0/Q**.\n\n",
        found, rows.size(), Fixed(worst, 3).c_str());
    std::printf(
        "| range (Hz) | step (Hz) | steps per width | mode | seed | result | error (f0/Q) | time (s) |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    // Steps per width is 206.7 Hz over the step: 50 Hz gives 4.1, 2 Hz gives 103.3. The error cell
    // stays empty for runs not found.
    for (const Row& row : rows)
        std::printf("| %s to %s | %s | %s | %u | %llu | %s | %s | %s |\n", Fixed(row.range->start, 0).c_str(),
                    Fixed(row.range->end, 0).c_str(), Fixed(row.range->step, 0).c_str(),
                    Fixed(kF0 / kQ / row.range->step, 1).c_str(), row.mode,
                    static_cast<unsigned long long>(row.seed), row.result.text.c_str(),
                    row.result.found ? Fixed(row.result.errorWidths, 3).c_str() : "",
                    Fixed(row.result.timeS, 2).c_str());
    std::fflush(stdout);
}
