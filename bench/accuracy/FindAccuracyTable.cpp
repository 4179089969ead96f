// Runs "Find resonance" on the simulated box, on the manual clock, over the
// cantilever grid f0 x Q at two noise levels, with the hint f0 +- 20 %
// (and, with --no-hint, over the whole tuning range for Q <= 5000), and
// prints a Markdown section: the headline first, then one row per run with
// the simulated time from the start to the verified lock, the f0 error in
// units of the line width f0/Q and the Q error.
//
//   find_accuracy_table [--no-hint] [--quick]
//
// --quick runs three rows only (a check that the program works).

#include "CLink.h"
#include "CManualClock.h"
#include "CManualPeriodicEvent.h"
#include "CManualTimerService.h"
#include "CSimConfig.h"
#include "CSimulatedBox.h"
#include "CSteadyDelay.h"
#include "CTarvik.h"
#include "EventRecord.h"
#include "NumberText.h"
#include "RunClockUntil.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Six resonance frequencies by eight Q values make 48 cantilevers per noise level, so a full run
// has 96 hinted rows.
constexpr double kF0s[] = {11000.0, 20000.0, 47000.0, 150000.0, 300000.0, 1000000.0};
constexpr double kQs[] = {3.0, 10.0, 50.0, 300.0, 800.0, 5000.0, 30000.0, 100000.0};
constexpr double kNoises[] = {0.0005, 0.002};  // V per quadrature at the widest low-pass; A0 is 0.5 V
// Half-width of the hinted range as a fraction of f0: StartFind gets 0.8 f0 to 1.2 f0, e.g. 37600
// to 56400 Hz for 47 kHz.
constexpr double kHint = 0.2;
// Handed to RunClockUntil as 1200000 (times 1000); a run that has not finished by then keeps ended
// false and is shown as no end.
constexpr double kLimitS = 1200.0;  // simulated time a run may take

// One run's inputs and result; every goal test first requires a verified lock, so an unfinished or
// failed run meets none of them.
struct Row {
    double f0 = 0.0;
    double q = 0.0;
    double noise = 0.0;
    bool hinted = true;
    bool ended = false;
    FindOutcome outcome;
    double timeS = 0.0;  // simulated, start to the end (the verified lock)
    double cpuS = 0.0;

    // Ring-down time constant Q/(pi f0): 47 kHz at Q 300 gives 2.03 ms, 11 kHz at Q 100000 gives
    // 2.89 s.
    double Tau() const { return q / (std::numbers::pi * f0); }
    // A fixed part, 20 s with the hint and 90 s without, plus 40 tau; for 11 kHz, Q 100000 hinted,
    // 20 + 40 x 2.894 = 135.8 s.
    double GoalS() const { return (hinted ? 20.0 : 90.0) + 40.0 * Tau(); }
    bool Locked() const { return ended && outcome.result == FindOutcome::kLocked; }
    // f0 error in line widths f0/Q: at 47 kHz, Q 300 the width is 156.7 Hz, so a 7.8 Hz miss is
    // 0.05 widths, the most MeetsF0 accepts.
    double F0ErrorWidths() const { return std::fabs(outcome.f0 - f0) / (f0 / q); }
    double QErrorPercent() const { return 100.0 * std::fabs(outcome.q - q) / q; }
    bool MeetsF0() const { return Locked() && F0ErrorWidths() <= 0.05; }
    // Up to 5 % of the true Q, e.g. 285 to 315 for Q 300.
    bool MeetsQ() const { return Locked() && QErrorPercent() <= 5.0; }
    bool MeetsTime() const { return Locked() && timeS <= GoalS(); }
    bool MeetsAll() const { return MeetsF0() && MeetsQ() && MeetsTime(); }
};

// Members are built in declaration order, so clock exists before box, timers and sweepEvent take
// it, and model, declared last, gets fully built box, delay, timers and sweepEvent; reordering the
// fields would hand model unbuilt parts.
class Rig {
public:
    explicit Rig(const CSimConfig& config)
        : box(config, &clock), timers(clock), sweepEvent(clock), model(box, delay, timers, sweepEvent)
    {
        // Routes the model's events into OnEvent; done is the only thing the run loop watches.
        model.Subscribe(CLink::To<&Rig::OnEvent>(this));
    }
    int OnEvent(const EventRecord& event)
    {
        // Only the find-finished event ends a run; every other event is ignored.
        if (event.id == CTarvik::EventFindFinished)
            done = true;
        return 0;
    }
    // Simulated seconds on the manual clock, which moves only when RunClockUntil advances it.
    double Now() const { return std::chrono::duration<double>(clock.Now()).count(); }

    CManualClock clock;
    CSimulatedBox box;
    CSteadyDelay delay;
    CManualTimerService timers;
    CManualPeriodicEvent sweepEvent;
    bool done = false;
    CTarvik model;
};

// Each run gets its own Rig and seed, so no state carries over between rows. If the port or box
// check fails or StartFind is refused, the row returns with ended false and zero times.
Row Run(double f0, double q, double noise, bool hinted, std::uint64_t seed)
{
    Row row;
    row.f0 = f0;
    row.q = q;
    row.noise = noise;
    row.hinted = hinted;
    CSimConfig config;
    config.f0 = f0;
    config.q = q;
    config.noise = noise;
    config.seed = seed;
    Rig rig(config);
    // Wall time measured from before the port is opened, so it includes opening, starting and the
    // whole simulated find.
    const auto cpu0 = std::chrono::steady_clock::now();
    if (!rig.model.OpenPort("1") || !rig.model.IsBoxDetected())
        return row;
    const int started =
        hinted ? rig.model.StartFind((1.0 - kHint) * f0, (1.0 + kHint) * f0) : rig.model.StartFind();
    if (!started)
        return row;
    // Time counts from the accepted start, so opening the port is not in timeS.
    const double start = rig.Now();
    row.ended = RunClockUntil(
        rig.clock, static_cast<std::uint64_t>(kLimitS * 1000), [&] { return rig.done; }, [] {}, 100);
    row.timeS = rig.Now() - start;
    // Read whether or not the run ended; Locked() ignores it unless ended is true.
    row.outcome = rig.model.GetFindOutcome();
    row.cpuS = std::chrono::duration<double>(std::chrono::steady_clock::now() - cpu0).count();
    return row;
}

std::string Num(double value, int digits)
{
    return NumberText::Fixed(value, digits);
}

std::string Frequency(double hz)
{
    // Whole kHz below 1 MHz, whole MHz from there: 150000 gives 150 k, 1000000 gives 1 M.
    return hz >= 1e6 ? Num(hz / 1e6, 0) + " M" : Num(hz / 1e3, 0) + " k";
}

// Cells with no value for a run stay empty so all ten columns line up; a locked run gets a cross
// after each missed goal.
std::string Cell(const Row& r)
{
    std::string line = "| " + Frequency(r.f0) + " | " + Num(r.q, 0) + " | " + Num(r.Tau() * 1000.0, 3) +
                       " | " + Num(r.noise * 1000.0, 1) + " | ";
    if (!r.ended)
        return line + "no end in " + Num(kLimitS, 0) + " s | | | | " + Num(r.GoalS(), 1) + " | |";
    if (!r.Locked())
        return line + "**" + (r.outcome.result == FindOutcome::kNotFound ? "not found" : "aborted") +
               "**: " + r.outcome.reason + " | " + Num(r.timeS, 1) + " | | | " + Num(r.GoalS(), 1) + " | |";
    auto mark = [](bool ok) { return ok ? std::string() : std::string(" ✗"); };
    return line + "locked (" + r.outcome.method + ") | " + Num(r.timeS, 1) + mark(r.MeetsTime()) + " | " +
           Num(r.F0ErrorWidths(), 4) + mark(r.MeetsF0()) + " | " + Num(r.QErrorPercent(), 2) +
           mark(r.MeetsQ()) + " | " + Num(r.GoalS(), 1) + " | " + Num(r.cpuS, 1) + " |";
}

// Prints nothing for an empty set, so the no-hint summary is absent without --no-hint. Counts are
// out of all rows, but the worst values come from locked rows only; a worstRatio above 1 means a
// time goal was missed.
void Summary(const char* what, const std::vector<Row>& rows)
{
    if (rows.empty())
        return;
    unsigned locked = 0, f0Ok = 0, qOk = 0, timeOk = 0, all = 0;
    double worstF0 = 0.0, worstQ = 0.0, worstRatio = 0.0;
    for (const Row& r : rows) {
        if (!r.Locked())
            continue;
        ++locked;
        f0Ok += r.MeetsF0();
        qOk += r.MeetsQ();
        timeOk += r.MeetsTime();
        all += r.MeetsAll();
        worstF0 = std::max(worstF0, r.F0ErrorWidths());
        worstQ = std::max(worstQ, r.QErrorPercent());
        worstRatio = std::max(worstRatio, r.timeS / r.GoalS());
    }
    const auto n = static_cast<unsigned>(rows.size());
    std::printf(
        "- **%s**: %u of %u locked; %u of %u meet every goal (f0 within f0/(20Q): %u, Q within 5 %%: %u, "
        "time within the goal: %u). Worst f0 error %s f0/Q, worst Q error %s %%, longest time %s x the "
        "goal.\n",
        what, locked, n, all, n, f0Ok, qOk, timeOk, Num(worstF0, 3).c_str(), Num(worstQ, 2).c_str(),
        Num(worstRatio, 2).c_str());
    for (const Row& r : rows)
        if (!r.MeetsAll())
            std::printf("  - %s Hz, Q %s, noise %s mV: %s\n", Frequency(r.f0).c_str(), Num(r.q, 0).c_str(),
                        Num(r.noise * 1000.0, 1).c_str(),
                        !r.ended      ? "no end"
                        : !r.Locked() ? r.outcome.reason.c_str()
                                      : (std::string("locked, ") + Num(r.timeS, 1) + " s of " +
                                         Num(r.GoalS(), 1) + " s, f0 " + Num(r.F0ErrorWidths(), 3) +
                                         " f0/Q, Q " + Num(r.QErrorPercent(), 2) + " %")
                                            .c_str());
}

void Table(const char* title, const std::vector<Row>& rows)
{
    std::printf("\n### %s\n\n", title);
    std::printf(
        "| f0 (Hz) | Q | tau (ms) | noise (mV) | outcome | time (s) | f0 error (f0/Q) | Q error (%%) | goal "
        "(s) | CPU (s) |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    for (const Row& r : rows)
        std::printf("%s\n", Cell(r).c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    bool noHint = false;
    bool quick = false;
    // Taken only with exactly five arguments after the program name and --one first; otherwise the
    // table mode runs.
    if (argc == 6 && std::strcmp(argv[1], "--one") == 0) {
        // --one F0 Q NOISE SEED: a single hinted run, for a closer look.
        const Row row = Run(std::atof(argv[2]), std::atof(argv[3]), std::atof(argv[4]), true,
                            static_cast<std::uint64_t>(std::atoll(argv[5])));
        std::printf("%s\n", Cell(row).c_str());
        return 0;
    }
    // Flags may come in any order; unknown arguments are ignored.
    for (int i = 1; i < argc; ++i) {
        noHint = noHint || std::strcmp(argv[i], "--no-hint") == 0;
        quick = quick || std::strcmp(argv[i], "--quick") == 0;
    }
    std::vector<Row> hinted;
    std::vector<Row> whole;
    // Seeds are handed out in run order, so a row's seed depends on the runs before it: --quick or
    // --no-hint changes the seeds of later rows compared with a plain run.
    std::uint64_t seed = 1;
    for (double noise : kNoises)
        for (double f0 : kF0s)
            for (double q : kQs) {
                // --quick keeps three f0, Q pairs, each still run at both noise levels.
                if (quick && !((f0 == 20000.0 && q == 10.0) || (f0 == 47000.0 && q == 300.0) ||
                               (f0 == 300000.0 && q == 30000.0)))
                    continue;
                hinted.push_back(Run(f0, q, noise, true, seed++));
                // Progress goes to stderr so stdout carries only the Markdown.
                std::fprintf(stderr, "%s\n", Cell(hinted.back()).c_str());
                // No-hint runs happen only at the lower noise and Q <= 5000: 6 f0 values x 6 Q
                // values = 36 rows in a full run.
                if (noHint && q <= 5000.0 && noise == kNoises[0]) {
                    whole.push_back(Run(f0, q, noise, false, seed++));
                    std::fprintf(stderr, "%s (no hint)\n", Cell(whole.back()).c_str());
                }
            }
    std::printf("## Find resonance\n\n");
    std::printf(
        "Made by `bench/accuracy/make_find_doc.sh build%s` (the program `find_accuracy_table`, about 20 s on "
        "a "
        "busy two-core machine); every run seeded, on the manual clock, on a fresh simulated box with A0 = "
        "0.5 V. Goals: locked, |f0 error| <= f0/(20Q), Q within 5 %%, in <= 20 s + 40 tau with the hint f0 "
        "+- 20 %% (<= 90 s + 40 tau over the whole tuning range). Time: simulated, from the start to the "
        "verified lock.\n\n",
        noHint ? " --no-hint" : "");
    // The headline in words: what a user sets and what comes of it.
    std::vector<Row> quiet;
    std::vector<Row> loud;
    for (const Row& r : hinted)
        (r.noise == kNoises[0] ? quiet : loud).push_back(r);
    auto meeting = [](const std::vector<Row>& rows) {
        return static_cast<unsigned>(
            std::count_if(rows.begin(), rows.end(), [](const Row& r) { return r.MeetsAll(); }));
    };
    std::printf("**In short:** give \"Find resonance\" the cantilever's nominal f0 +- 20 %% as its range. At "
                "0.5 mV noise (0.1 %% of A0) it locked %u of %u cantilevers (11 kHz to 1 MHz, Q 3 to 100000) "
                "within every goal; at 2 mV %u of %u",
                meeting(quiet), static_cast<unsigned>(quiet.size()), meeting(loud),
                static_cast<unsigned>(loud.size()));
    // The explaining clause appears only when some 2 mV run missed a goal.
    if (meeting(loud) < loud.size())
        std::printf(
            " (the others below: its fast sweeps see a Q 100000 line at about 2 %% of A0, so a weak or "
            "noisy one needs more excitation)");
    std::printf(".");
    if (!whole.empty())
        std::printf(
            " Without a range (the whole tuning range) it locked %u of %u cantilevers with Q <= 5000 within "
            "their goal.",
            meeting(whole), static_cast<unsigned>(whole.size()));
    std::printf("\n\n");
    Summary("Hint f0 +- 20 %", hinted);
    Summary("No hint, Q <= 5000", whole);
    Table("Hint f0 +- 20 %", hinted);
    if (!whole.empty())
        Table("No hint (whole tuning range), noise 0.5 mV", whole);
    return 0;
}
