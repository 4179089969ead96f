/*
 * Runs one console job as a small state machine kept in m_step. Start applies the requested
 * settings through the model, then starts a search, a sweep, or both in that order, and Finish
 * closes the job. Model events may come from the sweep thread, so OnModelEvent only posts the work
 * to the owner thread. There, OnSearchFinished and OnSweepStopped act only while m_step still
 * matches, so late or repeated events do nothing. Tick polls for progress and feeds
 * CConsoleProgress, results collect in m_result, and the settings captured in Start are put back
 * on a refusal or an abort.
 */
#include "CConsoleJob.h"

#include "CLink.h"
#include "CResonanceFit.h"
#include "CTarvik.h"
#include "InstrumentLimits.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Mode-0 search timing: 60 ms per coarse step, ten 20 ms readings at the end.
constexpr double kCoarseStepSeconds = 0.060;
// Added to the remaining time of a mode-0 search until the fine phase is reported.
constexpr double kFineSeconds = 0.220;
// Modes 1 and 2 bisect 14 times after their sweep, one step time each.
constexpr unsigned kBisectionSteps = 14;

// Any value other than SearchFound or SearchNotFound is reported as "aborted".
const char* SearchResultName(std::int32_t result)
{
    switch (result) {
    case CTarvik::SearchFound:
        return "found";
    case CTarvik::SearchNotFound:
        return "not found";
    default:
        return "aborted";
    }
}

// The sweep's total, and the sweep part of a mode 1 or 2 search's total, in CurrentProgress.
unsigned SweepSampleCount(const InstrumentSettings& s)
{
    return CFreqSweep::SampleCount(
        CFreqSweep::Plan{s.SearchStartFrq, s.SearchEndFrq, s.SearchStepFrq, s.SearchStepTime});
}

}  // namespace

// The bar is drawn in place only when `out` is a terminal. Subscribing here lets events arrive
// before Start; the search-finished, sweep-stopped and fine-phase handlers ignore them unless
// m_step matches.
CConsoleJob::CConsoleJob(CTarvik& model, Post post, Request request, std::FILE* out,
                         std::function<void(int)> finished)
    : m_model(model), m_post(std::move(post)), m_request(std::move(request)), m_out(out),
      m_finished(std::move(finished)), m_progress(out, isatty(fileno(out)) != 0)
{
    m_model.Subscribe(CLink::To<&CConsoleJob::OnModelEvent>(this));
}

CConsoleJob::~CConsoleJob()
{
    // Uses the same link the constructor subscribed, so the model stops calling into this object.
    m_model.Unsubscribe(CLink::To<&CConsoleJob::OnModelEvent>(this));
}

void CConsoleJob::Say(const std::string& line)
{
    // Closes any in-place bar first, so the message starts on its own line instead of overwriting
    // the bar.
    m_progress.End();
    std::fprintf(m_out, "%s\n", line.c_str());
    std::fflush(m_out);
}

std::string CConsoleJob::RefuseOutputPath(const std::string& path)
{
    if (path.empty())
        return "no file name";
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return "it is a folder";
        if (!S_ISREG(info.st_mode))
            return "it is not a regular file (a pipe, socket or device)";
        if (::access(path.c_str(), W_OK) != 0)
            return "no permission to write it";
        return {};
    }
    // The folder is the part before the last slash: "data.txt" gives ".", "/out.txt" gives "/",
    // "a/b/c.txt" gives "a/b".
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return "the folder " + folder + " does not exist";
    // Creating a file needs both write and search permission on its folder.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return "no permission to write in " + folder;
    return {};
}

bool CConsoleJob::Answered(const char* option)
{
    // Reads the refusal the model recorded for the call just made; Kind::None means that call's
    // value was taken.
    const CTarvik::Refusal refusal = m_model.LastRefusal();
    if (refusal.kind == CTarvik::Refusal::Kind::None)
        return true;
    Say(std::string(option) + ": " + refusal.reason);
    return false;
}

// The tolerance is relative, with a floor of 1: asking 50000 Hz lets 0.05 Hz pass unmentioned,
// while asking 0.5 lets only 1e-6 pass.
void CConsoleJob::SayHeld(const char* option, double asked, double taken, const char* unit)
{
    // The box's limits held the value: a visible trace of what it took.
    if (std::fabs(taken - asked) <= 1e-6 * std::max(1.0, std::fabs(asked)))
        return;
    char text[160];
    std::snprintf(text, sizeof text, "%s: %.6g %s taken as %.6g %s (the instrument's limits)", option, asked,
                  unit, taken, unit);
    Say(text);
}

bool CConsoleJob::ApplyConfig(const std::string& name)
{
    // A refusal of the load itself is checked first. A never-saved or unreadable configuration
    // then fails the job, while any other problem text is only reported and the job goes on.
    const CTarvik::LoadReport load = m_model.LoadConfiguration(name);
    if (!Answered("--config"))
        return false;
    using Config = CTarvik::LoadReport::Config;
    if (load.config == Config::NeverSaved || load.config == Config::Unreadable) {
        Say("--config: " + load.configProblem);
        return false;
    }
    if (!load.configProblem.empty())
        Say(load.configProblem);
    return true;
}

bool CConsoleJob::ApplyRequest()
{
    // Every value goes to the model, which takes it (held to its limits
    // where its setter holds values) or refuses it with its reason.
    const Request& r = m_request;
    // The configuration loads first, so single options given with it override what it sets; the
    // first refusal stops all later options.
    if (r.config && !ApplyConfig(*r.config))
        return false;
    if (r.mode) {
        m_model.SetOpMode(*r.mode);
        if (!Answered("--mode"))
            return false;
    }
    if (r.center) {
        m_model.SetCenterFrq(*r.center);
        if (!Answered("--center"))
            return false;
        SayHeld("--center", *r.center, m_model.GetCenterFrq(), "Hz");
    }
    // Start, end and step go to the model in one call. Whatever was not given keeps the model's
    // value, and the step falls back to GetAskedSearchStepFrq. A refusal is named "--range" when
    // start or end was given, otherwise "--step".
    if (r.rangeStart || r.rangeEnd || r.step) {
        const double start = r.rangeStart.value_or(m_model.GetSearchStartFrq());
        const double end = r.rangeEnd.value_or(m_model.GetSearchEndFrq());
        const double step = r.step.value_or(m_model.GetAskedSearchStepFrq());
        m_model.SetSearchRange(start, end, step);
        if (!Answered(r.rangeStart || r.rangeEnd ? "--range" : "--step"))
            return false;
        SayHeld("--range", start, m_model.GetSearchStartFrq(), "Hz");
        SayHeld("--range", end, m_model.GetSearchEndFrq(), "Hz");
        SayHeld("--step", step, m_model.GetSearchStepFrq(), "Hz");
    }
    if (r.stepTimeMs) {
        m_model.SetSearchStepTime(*r.stepTimeMs);
        if (!Answered("--step-time"))
            return false;
        SayHeld("--step-time", *r.stepTimeMs, m_model.GetSearchStepTime(), "ms");
    }
    return true;
}

void CConsoleJob::Start()
{
    // Abort can run before Start and leaves m_step Done.
    if (m_step == Step::Done)
        return;  // aborted before it began
    // Captured before anything changes, so RestoreSettings can undo both the request and the job.
    m_before = m_model.GetSettings();
    m_beforeAskedStep = m_model.GetAskedSearchStepFrq();
    // Tells Abort that m_before holds real settings to restore.
    m_started = true;
    // The output path is checked before any setting changes, so a refusal here has nothing to
    // undo.
    if (!m_request.sweepFile.empty()) {
        const std::string refusal = RefuseOutputPath(m_request.sweepFile);
        if (!refusal.empty()) {
            Say("An error occured on writing to:\n" + m_request.sweepFile + ": " + refusal);
            Finish(FailedStatus, "refused");
            return;
        }
    }
    // Finish does not save settings for RefusedStatus, so the restored settings are left as they
    // were.
    if (!ApplyRequest()) {
        RestoreSettings();
        Finish(RefusedStatus, "refused");
        return;
    }
    // StartSweep finishes at once with status 0 when no sweep file was asked.
    if (!m_request.search) {
        StartSweep();
        return;
    }
    // Checked after ApplyRequest, so a --mode given in the same request decides. The applied
    // settings stay, and Finish saves them with FailedStatus.
    if (m_model.GetOpMode() == CTarvik::ModeLockIn) {
        Say("No centre-frequency search in the Lock-In mode.");
        Finish(FailedStatus, "failed");
        return;
    }
    // Resets the progress state of any earlier search. m_sweepTotal gives the sweep part of a mode
    // 1 or 2 search.
    m_step = Step::Searching;
    m_fine = false;
    m_triedFrq = 0.0;
    m_sweepTotal = SweepSampleCount(m_model.GetSettings());
    if (!m_model.StartSearch()) {
        Say("The search cannot start: no detector box answers.");
        Finish(FailedStatus, "failed");
        return;
    }
    char text[160];
    std::snprintf(text, sizeof text, "Searching the centre frequency from %.2f Hz to %.2f Hz...",
                  m_model.GetSearchStartFrq(), m_model.GetSearchEndFrq());
    Say(text);
    m_progress.Begin("Search");
}

int CConsoleJob::OnModelEvent(const EventRecord& event)
{
    // Events may come from the sweep thread: the work goes on on the owner thread.
    if (event.id == CTarvik::EventSearchFinished && event.data != nullptr) {
        // The value is copied out of event.data before posting, so the posted task holds no
        // pointer into the event.
        const std::int32_t result = *static_cast<const std::int32_t*>(event.data);
        m_post([this, result] { OnSearchFinished(result); });
    } else if (event.id == CTarvik::EventSweepStopped) {
        m_post([this] { OnSweepStopped(); });
    } else if (event.id == CTarvik::EventSearchFine) {
        m_post([this] {
            if (m_step != Step::Searching)
                return;
            m_fine = true;
            Say("Adjusting the centre frequency...");
        });
    } else if (event.id == CTarvik::EventSearchProgress && event.data != nullptr) {
        const double frequency = *static_cast<const double*>(event.data);
        // Taken at any step; it only feeds the mode-0 estimate in CurrentProgress.
        m_post([this, frequency] { m_triedFrq = frequency; });
    }
    return 0;
}

// Every done count is capped at its total, so the unsigned total minus done cannot wrap around.
// Example for mode 0, with start 40000, end 41000 and width 100: total is 11; a try at 40250 gives
// done 3; remaining is 8 × 0.06 + 0.22 = 0.70 s. Example for modes 1 and 2, with 100 sweep samples
// and 50 ms steps: total is 114; once fine, 14 × 0.05 = 0.7 s remain.
CConsoleJob::Progress CConsoleJob::CurrentProgress() const
{
    const double stepSeconds = m_model.GetSearchStepTime() / 1000.0;
    Progress p;
    if (m_step == Step::Sweeping) {
        p.total = m_sweepTotal;
        p.done = std::min(m_model.GetSweepCount(), p.total);
        p.remainingSeconds = (p.total - p.done) * stepSeconds;
    } else if (m_step == Step::Searching && m_model.GetOpMode() == CTarvik::ModeSelfExciting) {
        const double width = m_model.LockRangeWidth(3);
        const double start = m_model.GetSearchStartFrq();
        p.total = static_cast<unsigned>(std::floor((m_model.GetSearchEndFrq() - start) / width)) + 1;
        p.done = m_fine
                     ? p.total
                     : (m_triedFrq > 0.0 ? static_cast<unsigned>(std::floor((m_triedFrq - start) / width)) + 1
                                         : 0);
        p.done = std::min(p.done, p.total);
        p.remainingSeconds = (p.total - p.done) * kCoarseStepSeconds + (m_fine ? 0.0 : kFineSeconds);
    } else if (m_step == Step::Searching) {
        p.total = m_sweepTotal + kBisectionSteps;
        p.done = m_fine ? m_sweepTotal : std::min(m_model.GetSweepCount(), m_sweepTotal);
        p.remainingSeconds = (p.total - p.done) * stepSeconds;
    }
    return p;
}

const char* CConsoleJob::PhaseLabel(MeasurementActivity activity)
{
    switch (activity) {
    case MeasurementActivity::Sweeping:
        return "Sweep";
    case MeasurementActivity::SearchScanning:
        return "Search (scan)";
    case MeasurementActivity::SearchAveraging:
        return "Search (averaging)";
    case MeasurementActivity::SearchSweeping:
        return "Search (sweep)";
    case MeasurementActivity::SearchBisecting:
        return "Search (bisection)";
    // Idle and Restoring give null, so Tick falls back to CurrentProgress.
    case MeasurementActivity::Idle:
    case MeasurementActivity::Restoring:
        break;
    }
    return nullptr;
}

void CConsoleJob::Tick()
{
    if (!IsRunning())
        return;
    // The model's own account of its phase where it gives one; the job's
    // estimate otherwise.
    const MeasurementProgress model = m_model.GetProgress();
    const char* label = PhaseLabel(model.activity);
    // A new bar begins only when the model's phase changes, and the model's step is capped at its
    // step count.
    if (label != nullptr && model.steps > 0) {
        if (model.activity != m_phase) {
            m_phase = model.activity;
            m_progress.Begin(label);
        }
        m_progress.Update(std::min(model.step, model.steps), model.steps, model.remainingS);
        return;
    }
    const Progress p = CurrentProgress();
    if (p.total > 0)
        m_progress.Update(p.done, p.total, p.remainingSeconds);
}

void CConsoleJob::OnSearchFinished(std::int32_t result)
{
    // Ignored unless a search is running. After Abort or Finish, m_step is Done.
    if (m_step != Step::Searching)
        return;
    // Why the search ended as it did: the script and the person both need it.
    const std::string reason = m_model.GetSearchOutcome().reason;
    // The search entry is recorded for every result, before the switch decides whether the job
    // continues.
    m_result.Add("search", CJsonText()
                               .Add("result", SearchResultName(result))
                               .Add("reason", reason)
                               .Add("centerFrq", m_model.GetCenterFrq())
                               .Add("phaseShiftDegrees", m_model.GetPhaseShift() * 180.0 / std::numbers::pi));
    switch (result) {
    case CTarvik::SearchFound: {
        char text[96];
        std::snprintf(text, sizeof text, "Centre frequency found: %.2f Hz", m_model.GetCenterFrq());
        Say(text);
        break;
    }
    case CTarvik::SearchNotFound:
        Say(reason.empty() ? std::string("No resonance found in the search range.")
                           : "No resonance found in the search range: " + reason);
        Finish(FailedStatus, "not found");
        return;
    default:
        Say(reason.empty() ? std::string("The search was aborted or the box was lost.")
                           : "The search was aborted: " + reason);
        Finish(FailedStatus, "failed");
        return;
    }
    // Only a found centre frequency goes on to the sweep.
    StartSweep();
}

void CConsoleJob::StartSweep()
{
    // A job with no sweep file succeeds here, after its search or without one.
    if (m_request.sweepFile.empty()) {
        Finish(0, "done");
        return;
    }
    m_step = Step::Sweeping;
    // Recomputed from the settings as they are now, after any search.
    m_sweepTotal = SweepSampleCount(m_model.GetSettings());
    if (!m_model.StartFreqSweep()) {
        Say("The sweep cannot start: no detector box answers.");
        Finish(FailedStatus, "failed");
        return;
    }
    char text[160];
    std::snprintf(text, sizeof text, "Sweeping from %.2f Hz to %.2f Hz in steps of %.2f Hz...",
                  m_model.GetSearchStartFrq(), m_model.GetSearchEndFrq(), m_model.GetSearchStepFrq());
    Say(text);
    m_progress.Begin("Sweep");
}

void CConsoleJob::OnSweepStopped()
{
    if (m_step != Step::Sweeping)
        return;
    const unsigned samples = m_model.GetSweepCount();
    // Cut short without being asked (the box lost): the samples taken are
    // saved all the same, marked partial, and the job fails with the reason.
    const bool complete = m_model.GetSweepState() == CFreqSweep::State::Done;
    const std::string ending = m_model.GetSweepEndText();
    CJsonText sweep;
    sweep.Add("file", m_request.sweepFile)
        .Add("samples", static_cast<std::int64_t>(samples))
        .Add("startFrq", m_model.GetSweepStartFrq())
        .Add("stepFrq", m_model.GetSweepStepFrq())
        .Add("outcome", ending)
        .Add("fit", FitJson(m_model.GetSweepFit()));
    if (!complete)
        sweep.Add("partial", true);
    if (!complete)
        Say("The sweep was " + ending + " after " + std::to_string(samples) + " samples.");
    // A partial sweep with no samples saves nothing. A complete sweep with zero samples still goes
    // on to the save.
    if (samples == 0 && !complete) {
        m_result.Add("sweep", sweep.Add("saved", false));
        Finish(FailedStatus, "failed");
        return;
    }
    const CSweepFile::SaveResult saved = m_model.SaveSweepFile(
        m_request.sweepFile, m_request.header ? CSweepFile::Format::Header : CSweepFile::Format::Legacy);
    if (saved.status != CSweepFile::SaveStatus::Written) {
        m_result.Add("sweep", sweep.Add("saved", false).Add("error", saved.reason));
        Say("An error occured on writing to:\n" + m_request.sweepFile + ": " + saved.reason);
        Finish(FailedStatus, "failed");
        return;
    }
    m_result.Add("sweep", sweep.Add("saved", true));
    Say(std::to_string(samples) + (complete ? " samples saved to " : " samples (partial) saved to ") +
        m_request.sweepFile);
    // A partial sweep that was saved still fails the job.
    Finish(complete ? 0 : FailedStatus, complete ? "done" : "failed");
}

CJsonText CConsoleJob::FitJson(const ResonanceFitResult& fit)
{
    // Phases in degrees, like the sweep's phase column and the file header.
    constexpr double kDegrees = 180.0 / std::numbers::pi;
    CJsonText json;
    json.Add("valid", fit.valid)
        .Add("outcome", CResonanceFit::OutcomeName(fit.outcome))
        .Add("message", fit.message);
    // An invalid fit reports only valid, outcome and message.
    if (!fit.valid)
        return json;
    return json.Add("resonanceFrq", fit.resonanceFrq)
        .Add("resonanceFrqError", fit.resonanceFrqError)
        .Add("quality", fit.quality)
        .Add("qualityError", fit.qualityError)
        .Add("peakAmplitude", fit.peakAmplitude)
        .Add("peakAmplitudeError", fit.peakAmplitudeError)
        .Add("phaseOffsetDegrees", fit.phaseOffset * kDegrees)
        .Add("phaseOffsetErrorDegrees", fit.phaseOffsetError * kDegrees)
        .Add("reducedChiSquare", fit.reducedChiSquare)
        .Add("samples", static_cast<std::int64_t>(fit.samples));
}

void CConsoleJob::Abort()
{
    if (m_step == Step::Done)
        return;
    const Step step = m_step;
    // Set before aborting, so the handlers posted for the abort's own events find Done and return.
    m_step = Step::Done;  // events of the abort below change nothing here
    if (step == Step::Searching && m_model.IsSearchActive())
        m_model.AbortSearch();
    // Checked after the search abort, so a sweep still running is stopped too.
    if (m_model.IsBusy())
        m_model.AbortFreqSweep();
    // A partial sweep is kept only when a sweep, not a search, was running and keepPartial was
    // asked. Otherwise the generic message is said.
    if (step == Step::Sweeping && m_request.keepPartial) {
        const unsigned samples = m_model.GetSweepCount();
        const bool saved = samples > 0 && m_model.SaveFreqSweep(m_request.sweepFile);
        m_result.Add("sweep", CJsonText()
                                  .Add("file", m_request.sweepFile)
                                  .Add("samples", static_cast<std::int64_t>(samples))
                                  .Add("startFrq", m_model.GetSweepStartFrq())
                                  .Add("stepFrq", m_model.GetSweepStepFrq())
                                  .Add("saved", saved)
                                  .Add("partial", true));
        Say(saved
                ? "Aborted: " + std::to_string(samples) + " samples (partial) saved to " + m_request.sweepFile
                : std::string("Aborted: no partial sweep to save."));
    } else {
        Say("Aborted; the instrument's settings are restored.");
    }
    // m_before holds settings only once Start has run.
    if (m_started)
        RestoreSettings();
    Finish(AbortedStatus, "aborted");
}

// The search range is restored with the asked step m_beforeAskedStep, not the settings' step,
// matching how ApplyRequest passes the step.
void CConsoleJob::RestoreSettings()
{
    const InstrumentSettings& s = m_before;
    m_model.SetOpMode(s.OpMode);
    m_model.SetLockRange(s.LockRange);
    m_model.SetOffsetFrq(s.OffsetFrq);
    m_model.SetCenterFrq(s.CenterFrq);
    m_model.SetPhaseShift(s.PhaseShift);
    m_model.SetInputAutoGain(s.InputAutoGain);
    m_model.SetInputGain(s.InputGain);
    m_model.SetOutputGain(s.OutputGain);
    m_model.SetOutputLP(s.OutputLP);
    m_model.SetOutputPol(s.OutputPol);
    m_model.SetAutoTipGuard(s.AutoTipGuard);
    m_model.SetTipGuardPol(s.TipGuardPol);
    m_model.SetSearchRange(s.SearchStartFrq, s.SearchEndFrq, m_beforeAskedStep);
    m_model.SetSearchStepTime(s.SearchStepTime);
}

void CConsoleJob::Finish(int status, const char* outcome)
{
    // Set first, so anything the callbacks below trigger finds the job done.
    m_step = Step::Done;
    m_progress.End();
    // A job's outcome is kept as the window keeps it: in the last configuration.
    if (status != AbortedStatus && status != RefusedStatus && !m_model.SaveSettings(CTarvik::LastConfigName))
        Say("The settings could not be saved.");
    m_result.Add("outcome", outcome)
        .Add("status", static_cast<std::int64_t>(status))
        .Add("centerFrq", m_model.GetCenterFrq())
        .Add("phaseShiftDegrees", m_model.GetPhaseShift() * 180.0 / std::numbers::pi)
        .Add("opMode", static_cast<std::int64_t>(m_model.GetOpMode()));
    // Called last, so m_result is complete when the callback reads ResultJson.
    if (m_finished)
        m_finished(status);
}
