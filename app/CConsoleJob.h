#pragma once

#include "CConsoleProgress.h"
#include "CJsonText.h"
#include "CLinkHdl.h"
#include "EventRecord.h"
#include "InstrumentSettings.h"
#include "MeasurementActivity.h"
#include "ResonanceFitResult.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

class CTarvik;

// The console mode's work list, on the owner thread: optionally load a
// configuration and apply the settings given on the command line, then a
// centre-frequency search, then a frequency sweep saved to a file. Reports
// each step and its progress on `out`, a JSON summary on request, and calls
// `finished` with the program's exit status once the list is done.
//
// Abort() (Ctrl-C) ends the work at any step: the running search or sweep
// is aborted, the settings from before the job are put back, a partial
// sweep is saved only when asked, and the status is AbortedStatus.
class CConsoleJob : public CLinkHdl {
public:
    static constexpr int FailedStatus = 1;
    static constexpr int RefusedStatus = 2;  // an option the instrument does not accept
    static constexpr int AbortedStatus = 130;

    struct Request {
        std::optional<std::string> config{};  // load this configuration first
        std::optional<double> center{};       // Hz
        std::optional<double> rangeStart{};   // Hz, with rangeEnd
        std::optional<double> rangeEnd{};
        std::optional<double> step{};              // Hz
        std::optional<std::int32_t> stepTimeMs{};  // ms
        std::optional<unsigned> mode{};            // 0..3
        bool search = false;
        // "Find resonance", over the whole tuning range or findStart..findEnd (Hz).
        bool find = false;
        std::optional<double> findStart{};
        std::optional<double> findEnd{};
        std::string sweepFile{};  // empty: no sweep
        bool keepPartial = false;
        bool header = false;                  // the sweep file with its header (settings, fit)
        std::optional<bool> settledSearch{};  // switch the settled search on or off

        bool ChangesSettings() const
        {
            return config || center || rangeStart || rangeEnd || step || stepTimeMs || mode || settledSearch;
        }
        bool IsEmpty() const { return !search && !find && sweepFile.empty() && !ChangesSettings(); }
    };

    // What Progress() reports.
    struct Progress {
        unsigned done = 0;
        unsigned total = 0;
        double remainingSeconds = 0.0;
    };

    // Runs a function later on the owner thread (the event loop's post).
    using Post = std::function<void(std::function<void()>)>;

    CConsoleJob(CTarvik& model, Post post, Request request, std::FILE* out,
                std::function<void(int status)> finished);
    ~CConsoleJob();
    CConsoleJob(const CConsoleJob&) = delete;
    CConsoleJob& operator=(const CConsoleJob&) = delete;

    // Starts the first step; call on the owner thread once the port is open.
    void Start();
    // Ends the job as aborted (Ctrl-C); nothing once it is done.
    void Abort();
    // Writes the progress of the running step; call every few hundred ms.
    void Tick();
    // Progress of the running search or sweep (total 0 when none runs).
    Progress CurrentProgress() const;
    bool IsRunning() const { return m_step != Step::Idle && m_step != Step::Done; }
    bool IsDone() const { return m_step == Step::Done; }

    // The outcome as one JSON object (valid once finished).
    std::string ResultJson() const { return m_result.Text(); }

    // Whether `path` may receive the sweep file: an existing regular file we
    // may write, or a new name in a folder we may write. Empty when it may,
    // otherwise the reason.
    static std::string RefuseOutputPath(const std::string& path);

private:
    enum class Step {
        Idle,
        Finding,
        Searching,
        Sweeping,
        Done
    };

    // The progress line's label for a phase of the model; null for none.
    static const char* PhaseLabel(MeasurementActivity activity);
    int OnModelEvent(const EventRecord& event);
    // Says the model's refusal of the option's value; true when it took it.
    bool Answered(const char* option);
    // Says the value the model took when its limits held the asked one.
    void SayHeld(const char* option, double asked, double taken, const char* unit);
    bool ApplyConfig(const std::string& name);
    bool ApplyRequest();
    void OnSearchFinished(std::int32_t result);
    void StartFind();
    void OnFindFinished(std::int32_t result);
    void StartSearch();
    void OnSweepStopped();
    void StartSweep();
    static CJsonText FitJson(const ResonanceFitResult& fit);
    void RestoreSettings();
    void Finish(int status, const char* outcome);
    void Say(const std::string& line);

    CTarvik& m_model;
    Post m_post;
    Request m_request;
    std::FILE* m_out;
    std::function<void(int)> m_finished;
    Step m_step = Step::Idle;
    InstrumentSettings m_before;  // put back by Abort()
    double m_beforeAskedStep = 0.0;
    bool m_started = false;
    CConsoleProgress m_progress;
    CJsonText m_result;
    // Mode-0 search progress: the frequency tried last, and the fine phase.
    double m_triedFrq = 0.0;
    bool m_fine = false;
    unsigned m_sweepTotal = 0;
    MeasurementActivity m_phase = MeasurementActivity::Idle;  // of the progress shown
    std::string m_findStage;                                  // the find stage the progress shows
};
