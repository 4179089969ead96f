// Runs the centre search on the simulated box, on the manual clock, for a
// table of cantilevers, each mode and two kinds of settings, and prints a
// Markdown table: found or not (with the reason), the error in units of the
// line width f0/Q, and the simulated time taken.
//
//   default  the instrument's defaults (10 kHz .. 1 MHz, 1 kHz steps, 60 ms)
//   advised  the program's own advice: sweeps (default settings first)
//            until the advice shows a settled, resolved peak, then its
//            narrower range and step time, settled search on. The survey
//            time is reported apart.
//
// "min" is the least time a settled measurement of the same samples
// allows: (samples + bisection ticks) x max(3 tau, 10 ms), tau = Q/(pi f0),
// for modes 1/2; mode 0 does not step with the step time and has none.

#include "CLink.h"
#include "CManualClock.h"
#include "CManualPeriodicEvent.h"
#include "CManualTimerService.h"
#include "CSimConfig.h"
#include "CSimulatedBox.h"
#include "CSteadyDelay.h"
#include "CTarvik.h"
#include "EventRecord.h"
#include "InstrumentLimits.h"
#include "NumberText.h"
#include "RunClockUntil.h"
#include "UserRangeRows.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>

namespace {

constexpr double kF0s[] = {11000.0, 20000.0, 47000.0, 150000.0, 300000.0};
constexpr double kQs[] = {50.0, 800.0, 5000.0, 30000.0};
constexpr unsigned kModes[] = {0, 1, 2};
constexpr double kLimitS = 4 * 3600.0;  // simulated time a run may take
constexpr int kMaxSurveys = 8;

class Rig {
public:
    Rig(double f0, double q)
        : box(Config(f0, q), &clock), timers(clock), sweepEvent(clock), model(box, delay, timers, sweepEvent)
    {
        model.Subscribe(CLink::To<&Rig::OnEvent>(this));
    }

    static CSimConfig Config(double f0, double q)
    {
        CSimConfig config;
        config.f0 = f0;
        config.q = q;
        return config;
    }

    int OnEvent(const EventRecord& event)
    {
        if (event.id == CTarvik::EventSearchFinished)
            searchDone = true;
        if (event.id == CTarvik::EventSweepStopped)
            sweepDone = true;
        return 0;
    }

    double Now() const { return std::chrono::duration<double>(clock.Now()).count(); }

    // Runs the clock until `done` turns true; the time it took, or -1.
    double RunUntil(const bool& done)
    {
        const double start = Now();
        const bool ended = RunClockUntil(
            clock, static_cast<std::uint64_t>(kLimitS * 1000), [&] { return done; }, [] {}, 100);
        return ended ? Now() - start : -1.0;
    }

    CManualClock clock;
    CSimulatedBox box;
    CSteadyDelay delay;
    CManualTimerService timers;
    CManualPeriodicEvent sweepEvent;
    CTarvik model;
    bool searchDone = false;
    bool sweepDone = false;
};

struct Row {
    std::string result;
    std::string error;
    double timeS = -1.0;
    double surveyS = 0.0;
    double minS = 0.0;
};

std::string Fixed(double value, int decimals)
{
    return NumberText::Fixed(value, decimals);
}

void SetRange(CTarvik& model, double start, double end, double step, std::int32_t stepTimeMs)
{
    // Widen first so that neither bound is refused against the other.
    model.SetSearchStartFrq(std::min(start, model.GetSearchStartFrq()));
    model.SetSearchEndFrq(end);
    model.SetSearchStartFrq(start);
    model.SetSearchStepFrq(step);
    model.SetSearchStepTime(stepTimeMs);
}

// Follows the advice of plain sweeps until it shows a settled, resolved
// peak; false when the advice gives out. Leaves the range set.
bool Survey(Rig& rig, double& surveyS)
{
    for (int i = 0; i < kMaxSurveys; ++i) {
        rig.sweepDone = false;
        if (!rig.model.StartFreqSweep())
            return false;
        surveyS += rig.RunUntil(rig.sweepDone);
        const SweepAdvice advice = rig.model.GetSweepAdvice();
        if (!advice.valid || !advice.stepTimeReachable)
            return false;
        SetRange(rig.model, advice.rangeStart, advice.rangeEnd, advice.rangeStep, advice.stepTimeMs);
        if (advice.settled && advice.resolved)
            return true;
    }
    return false;
}

Row RunOne(double f0, double q, unsigned mode, bool advised)
{
    Row row;
    Rig rig(f0, q);
    if (!rig.model.OpenPort("1")) {
        row.result = "no box";
        return row;
    }
    rig.model.SetOpMode(mode);
    if (advised) {
        if (!Survey(rig, row.surveyS)) {
            row.result = "no advice: " + rig.model.GetSweepAdvice().text;
            return row;
        }
        rig.model.SetSettledSearch(true);
    }
    const double tau = q / (std::numbers::pi * f0);
    if (mode != 0) {
        const double samples = std::floor((rig.model.GetSearchEndFrq() - rig.model.GetSearchStartFrq()) /
                                          rig.model.GetSearchStepFrq()) +
                               1.0;
        const double settle =
            std::max(InstrumentLimits::SettleTimeConstants * tau, InstrumentLimits::MinStepTimeMs / 1000.0);
        row.minS = (std::min(samples, double(InstrumentLimits::MaxSweepSamples)) + 14.0) * settle;
    }
    rig.searchDone = false;
    if (!rig.model.StartSearch()) {
        row.result = "refused";
        return row;
    }
    row.timeS = rig.RunUntil(rig.searchDone);
    const SearchOutcome outcome = rig.model.GetSearchOutcome();
    if (row.timeS < 0.0) {
        rig.model.AbortSearch();
        row.result = "timed out";
        return row;
    }
    if (outcome.result == CTarvik::SearchFound) {
        row.result = "found";
        row.error = Fixed((outcome.centreHz - f0) / (f0 / q), 3);
    } else {
        row.result =
            (outcome.result == CTarvik::SearchNotFound ? "not found: " : "aborted: ") + outcome.reason;
    }
    return row;
}

}  // namespace

int main(int argc, char** argv)
{
    // --quick: one cantilever per Q, for a smoke run.
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    std::printf("| f0 (Hz) | Q | tau (ms) | mode | settings | result | error (f0/Q) | time (s) | min (s) | "
                "time/min | survey (s) |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (double f0 : kF0s) {
        if (quick && f0 != 20000.0)
            continue;
        for (double q : kQs) {
            for (unsigned mode : kModes) {
                for (bool advised : {false, true}) {
                    const Row row = RunOne(f0, q, mode, advised);
                    const std::string ratio =
                        row.minS > 0.0 && row.timeS > 0.0 ? Fixed(row.timeS / row.minS, 2) : "";
                    std::printf("| %s | %s | %s | %u | %s | %s | %s | %s | %s | %s | %s |\n",
                                Fixed(f0, 0).c_str(), Fixed(q, 0).c_str(),
                                Fixed(q / (std::numbers::pi * f0) * 1000.0, 2).c_str(), mode,
                                advised ? "advised" : "default", row.result.c_str(), row.error.c_str(),
                                row.timeS >= 0.0 ? Fixed(row.timeS, 2).c_str() : "",
                                row.minS > 0.0 ? Fixed(row.minS, 2).c_str() : "", ratio.c_str(),
                                advised ? Fixed(row.surveyS, 2).c_str() : "");
                    std::fflush(stdout);
                }
            }
        }
    }
    PrintUserRangeRows();
    return 0;
}
