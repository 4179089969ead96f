#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CCentreSearch.h"
#include "CFindResonance.h"
#include "CFreqSweep.h"
#include "CObservable.h"
#include "CRecorder.h"
#include "CSettlingEstimate.h"
#include "CSweepBuffer.h"
#include "CSweepFile.h"
#include "CSweepFitCache.h"
#include "CalibrationData.h"
#include "FindOutcome.h"
#include "ITimerService.h"
#include "InstrumentSettings.h"
#include "InstrumentStatus.h"
#include "MeasurementActivity.h"
#include "ResonanceFitResult.h"
#include "SearchOutcome.h"
#include "SweepAdvice.h"

class CPLLBasic;
class CRegistry;
class CSettingsStore;
class IClock;
class IDelay;
class IPeriodicEvent;
class IPortIO;
class IWallClock;

// The instrument model: holds the settings, the calibration and the port
// choice, pushes every change to the box through its link, checks the box's
// status periodically, runs the centre-frequency search and the frequency
// sweep, persists everything in the registry store, and tells its observers
// about every change (event ids and change codes below).
//
// Threading contract:
// - The model belongs to the thread that creates it (the owner thread). All
//   public operations are called there, and the timer service must deliver
//   OnTimer there.
// - The one exception is the sweep step, which runs in the periodic event's
//   callback on another thread. Every exchange with the link and every field
//   is guarded by one mutex inside the model, so getters may be called from
//   any thread and setters called during a sweep never interleave with a
//   step on the wire.
// - Notifications are never sent while that mutex is held, so an observer
//   may call back into the model.
// - Notifications raised by the sweep step (search progress 1003, change
//   code 7 from its input ranging) reach observers on the sweep thread.
//   Observers that own widgets must copy the data (valid only during the
//   call) and hand the copy over to their own thread.
class CTarvik : public CObservable, public ITimerOwner {
public:
    // Event identifiers sent through CObservable.
    enum Event : unsigned {
        EventDestroyed = 1,          // no data; sent by the observable base
        EventChange = 1000,          // data: const std::int32_t* change code
        EventSearchStarted = 1001,   // no data
        EventSearchFine = 1002,      // no data
        EventSearchProgress = 1003,  // data: const double* frequency tried
        EventSearchFinished = 1004,  // data: const std::int32_t* SearchResult
        EventSweepStarted = 1005,    // no data
        EventSweepStopped = 1007,    // no data
        EventFindStarted = 1008,     // no data
        EventFindProgress = 1009,    // no data: a stage or a step of "Find resonance"
        EventFindFinished = 1010,    // data: const std::int32_t* FindOutcome result
    };

    // Change codes carried by EventChange.
    enum ChangeCode : std::int32_t {
        ChangeOpMode = 1,
        ChangeCenterFrq = 2,
        ChangeOffsetFrq = 3,
        ChangePhaseShift = 4,
        ChangeLockRange = 5,
        ChangeInputAutoGain = 6,
        ChangeInputGain = 7,
        ChangeOutputGain = 8,
        ChangeOutputLP = 9,
        ChangeOutputPol = 10,
        ChangeAutoTipGuard = 11,
        ChangeTipGuardPol = 12,
        ChangeSearchStartFrq = 13,
        ChangeSearchEndFrq = 14,
        ChangeSearchStepFrq = 15,
        ChangeSearchStepTime = 16,
        ChangeCheckRate = 17,             // only while the port is closed
        ChangeRefFrq = 18,                // only while the port is closed
        ChangePhaseCalibration = 19,      // only while the port is closed
        ChangeAmplitudeCalibration = 20,  // only while the port is closed
        ChangeFrqShift = 24,              // sent with ChangeFrqShift2 right after
        ChangeFrqShift2 = 25,
        ChangePhase = 26,
        ChangeAmplitude = 27,
        ChangeAmplitudeStatus = 28,
        ChangeDetected = 29,  // also on the first status check
        ChangeLocked = 30,
    };

    // Result carried by EventSearchFinished.
    enum SearchResult : std::int32_t {
        SearchFound = 0,
        SearchNotFound = 1,
        SearchAborted = 2,  // aborted, or port or box lost
    };

    // Timer ids handed to the timer service.
    enum TimerId : unsigned {
        TimerStatus = 1,        // CheckRate ms
        TimerSearchCoarse = 2,  // 60 ms
        TimerSearchFine = 3,    // 20 ms (mode 0) or SearchStepTime
        TimerAutoGain = 4,      // 500 ms
        TimerSweepEnd = 5,      // one shot, SearchStepTime - 1 ms
        TimerFind = 6,          // CFindResonance::kTickMs, while "Find resonance" holds a lock point
    };

    enum OpModeValue : std::uint8_t {
        ModeSelfExciting = 0,
        ModeConstantAmplitude = 1,
        ModeConstantExcitation = 2,
        ModeLockIn = 3,
    };

    static constexpr unsigned AutoGainPeriodMs = 500;
    static constexpr unsigned HistoryLength = 6;
    static constexpr const char* LastConfigName = "Tarvik-LastConfig";
    // Port and status check period before anything is loaded.
    static constexpr const char* DefaultComPort = "1";
    static constexpr std::int32_t DefaultCheckRate = 300;

    // All four must outlive the model. The model becomes the timer service's
    // owner; the periodic event times the sweep steps.
    CTarvik(IPortIO& port, IDelay& delay, ITimerService& timers, IPeriodicEvent& sweepEvent);
    ~CTarvik() override;

    CTarvik(const CTarvik&) = delete;
    CTarvik& operator=(const CTarvik&) = delete;

    // Timer ticks (ids 1-5), on the owner thread.
    void OnTimer(unsigned id) override;

    // Why the most recent setter call was refused. Every setter below (and
    // LoadSettings) sets it: cleared when the call was taken, filled when it
    // returned 0 because the value is no number the instrument can use
    // (Invalid) or because a search or sweep runs (Busy). A setter's 0 alone
    // is ambiguous: it also means "stored, but no box answers".
    struct Refusal {
        enum class Kind {
            None,
            Invalid,
            Busy
        };
        Kind kind = Kind::None;
        std::string reason;  // "not a finite number"; empty for None
    };
    Refusal LastRefusal() const;

    // --- Settings: each clamps, stores, sends EventChange with its code ---
    // Most return the link state: 1 when the port is open and the box detected.
    // Every one refuses a non-finite value (returns 0, keeps the value, no
    // event, nothing on the wire). While IsBusy() the setters of frequency,
    // phase, mode, lock range, gains, output filter, tip guard and the search
    // parameters refuse too; the polarities and TipGuardManual are taken.

    int SetOpMode(unsigned mode);  // above 3 stored as 0; returns 1
    int SetCenterFrq(double hz);   // 0 Hz or less refused; the tuning limits clamp
    int SetOffsetFrq(double hz);
    int SetPhaseShift(double radians);      // whole turns kept
    int SetLockRange(unsigned index);       // 0..3 (4 kept in Lock-In mode)
    int SetInputGain(unsigned index);       // 0..4
    int SetInputAutoGain(std::int32_t on);  // returns 1
    int SetOutputGain(unsigned index);      // 0..3
    int SetOutputLP(unsigned index);        // 0..2 (3 comes back as 0)
    int SetOutputPol(std::int32_t value);
    int SetAutoTipGuard(std::int32_t value);
    int SetTipGuardPol(std::int32_t value);
    int SetTipGuardManual(std::int32_t value);  // stores only, no event
    // The search range as one change: refused when a value is not finite,
    // the step is not above 0 or the start not below the end (before and
    // after both are clamped to the tuning limits). The asked step, at least
    // 0.01 Hz and at most the span, is widened once, only as far as the
    // sweep's sample limit needs; the asked step is kept, so a later narrower
    // range gets it back. Sends codes 13, 14, 15 for the values that changed.
    // Returns 1 when taken.
    int SetSearchRange(double start, double end, double step);
    // One bound or the step, with the other two current values (the step as
    // last asked); each sends its own code, and 15 when the step moved.
    int SetSearchStartFrq(double hz);
    int SetSearchEndFrq(double hz);
    int SetSearchStepFrq(double hz);
    int SetSearchStepTime(std::int32_t ms);  // 10..1000; 0 or less refused
    // The step last asked for (GetSearchStepFrq is the one a sweep takes).
    double GetAskedSearchStepFrq() const;

    std::uint8_t GetOpMode() const;
    double GetCenterFrq() const;
    double GetOffsetFrq() const;
    double GetPhaseShift() const;
    std::uint8_t GetLockRange() const;
    std::uint8_t GetInputGain() const;
    std::int32_t GetInputAutoGain() const;
    std::uint8_t GetOutputGain() const;
    std::int32_t GetOutputPol() const;
    std::uint8_t GetOutputLP() const;
    std::int32_t GetAutoTipGuard() const;
    std::int32_t GetTipGuardPol() const;
    std::int32_t GetTipGuardManual() const;
    double GetSearchStartFrq() const;
    double GetSearchEndFrq() const;
    double GetSearchStepFrq() const;
    std::int32_t GetSearchStepTime() const;
    InstrumentSettings GetSettings() const;  // consistent snapshot

    // Pushes every setting to the box, in a fixed order; each setter sends
    // its event. Returns the link state.
    int ApplySettings();

    // --- Calibration and communication ---

    // A value <= 0 or not finite is refused (0), as is any change while
    // busy. An equal value returns 1. Otherwise stored; an open port is
    // reopened (that result returned), a closed one gets the change event and 1.
    int SetRefFrq(double hz);
    int SetPhaseCalibration(double volts);
    int SetAmplitudeCalibration(double value);
    // Stored and written to the store at once, then the port is reopened.
    // Anything but 1 or 2 is refused, and so is any change while busy.
    int SetHardwareType(std::int32_t type);
    double GetRefFrq() const;
    double GetPhaseCalibration() const;
    double GetAmplitudeCalibration() const;
    std::int32_t GetHardwareType() const;
    CalibrationData GetCalibration() const;

    // Status check period in ms; below InstrumentLimits::MinCheckRateMs it
    // is refused (0). Restarts timer 1 when the port is open and returns
    // whether it could be set.
    int SetCheckRate(std::int32_t ms);
    std::int32_t GetCheckRate() const;

    // Opens LPTn (n = the text as a whole number, 1..3) and applies the
    // settings when the box answers; returns whether the port opened.
    // Timer 1 runs afterwards whether or not it did. When the port's
    // connection (open, box detected) ends other than it was, code 29 goes
    // out, unless the first status check, which sends it anyway, is due.
    bool OpenPort(const std::string& portText);
    // Ends a running search or sweep as aborted, stops timer 1, closes the
    // link; code 29 goes out when the port was open. Returns 1.
    int ClosePort();
    std::string GetComPort() const;

    // User-interface flags, only stored and persisted here.
    void SetShowSearch(std::int32_t on);
    std::int32_t GetShowSearch() const;
    void SetDisplayReminder(std::int32_t on);
    std::int32_t GetDisplayReminder() const;

    // --- Status, as the last status check found it ---

    bool IsPortOpen() const;
    bool IsBoxDetected() const;
    int GetLinkState() const;
    std::int32_t GetLocked() const;
    std::int32_t GetAmplitudeStatus() const;
    double GetFrqShift() const;
    double GetPhase() const;
    double GetAmplitude() const;
    InstrumentStatus GetStatus() const;  // consistent snapshot
    // Why the port back-end last failed, in words for the user (a device
    // that would not open, access refused, a lost claim, an I/O error); with
    // the port open and no box answering, that and what to check; else empty.
    std::string GetLinkError() const;
    // CenterFrq + OffsetFrq + the frequency shift average.
    double GetCurrentFrq() const;

    // --- The link's conversions with the current calibration ---

    double LockRangeWidth(int index) const;
    double OutputScale(int index) const;
    double OutputSensitivity(int outputGainIndex, int lockRangeIndex) const;
    double OutputGainFactor(int index) const;
    double OutputFilterBandwidth(int index) const;
    double InputGainScale(int index) const;
    double InputFullScale(int index) const;
    double PhaseSensitivity() const;  // radians per volt of the phase output
    // The box's tuning limits (they depend on the hardware type).
    double GetMinFrequency() const;
    double GetMaxFrequency() const;

    // --- Persistence (CTarvikPersistence.cpp) ---

    // The settings store, handed in by main. Without one nothing is kept:
    // reads give their defaults and writes fail.
    void SetSettingsStore(std::shared_ptr<CSettingsStore> store);

    // What a load found. The message is one line for the status line,
    // standard error or an automation error; empty when all was well.
    struct LoadReport {
        enum class Config {
            Loaded,      // every value of the configuration was read
            Incomplete,  // some values missing or not numbers: missingKeys
            NeverSaved,  // no value of it is stored
            Unreadable,  // the user store cannot be read
            Refused,     // the name is not acceptable: nothing changed
            Busy         // a search or sweep runs: nothing changed
        };
        bool calibrationFound = false;
        Config config = Config::Loaded;
        std::vector<std::string> missingKeys;
        std::string configProblem;  // about the named configuration
        std::string storeProblem;   // unreadable stores, refused stored values
        std::string message;        // both
    };
    // Reads calibration, communication, user-interface flags and the named
    // configuration, then applies the settings. Values missing, not numbers
    // or refused by the input rules keep their current value and are
    // reported. Refused while IsBusy() (LastRefusal says Busy).
    LoadReport LoadConfiguration(const std::string& configName);
    // LoadConfiguration's calibrationFound: true when a calibration is
    // stored (false when refused or busy).
    bool LoadSettings(const std::string& configName);

    struct SaveReport {
        bool saved = false;        // the caller's configuration was written
        bool machineSaved = true;  // machine-wide values that changed were written
        std::string message;       // empty when all was well
    };
    // Writes the user-interface flags and the configuration (user scope) in
    // one batch, and the calibration and communication values (machine
    // scope) in a second one, only those that differ from what the machine
    // store holds; a save by an ordinary user thus never rewrites them.
    // The hardware type is not written here (SetHardwareType does).
    // Refused while IsBusy(): a running job's settings are temporary.
    SaveReport SaveConfiguration(const std::string& configName);
    // SaveConfiguration's saved.
    bool SaveSettings(const std::string& configName);
    // The message of the last load or save ("" when all was well).
    std::string GetLastStoreMessage() const;

    // Whether the missing-calibration box is still to be shown to this user
    // (user scope "User Interface"/"CalibrationNotice", default 1); read by
    // LoadSettings, written at once by the setter.
    std::int32_t GetCalibrationNotice() const;
    void SetCalibrationNotice(std::int32_t on);

    // --- Centre-frequency search (CTarvikSearch.cpp) ---

    int StartSearch();   // 1 started (or Lock-In mode), 0 refused
    void AbortSearch();  // finishes with SearchAborted
    // The busy flag of the search: a mode-0 search or any sweep runs.
    bool IsSearching() const;
    // How the last search ended, with its reason (result -1 before any).
    SearchOutcome GetSearchOutcome() const;
    // Settled search (off by default): in modes 1/2, when a sweep's own data
    // show it ran faster than the resonator settles, or could not resolve
    // the line, the search sweeps again around the peak with the advised
    // range and step time instead of giving up; in mode 0 each scan step
    // waits the step time when that is longer than 60 ms. Refused (0)
    // while busy.
    int SetSettledSearch(bool on);
    bool GetSettledSearch() const;
    // Nominal duration of a search with the current settings, s (mode 0:
    // the longest, a scan of the whole range; modes 1/2: one sweep and the
    // bisection; a settled search may add passes).
    double EstimateSearchDuration() const;

    // --- Frequency sweep (CTarvikSweep.cpp) ---

    int StartFreqSweep();  // 1 started, 0 refused
    void AbortFreqSweep();
    // Nominal duration of a sweep with the current settings, s.
    double EstimateSweepDuration() const;
    // What the last sweep's samples say about the resonance and the step
    // time a settled sweep needs (valid false without a clear peak).
    SweepAdvice GetSweepAdvice() const;
    // How long the last sweep's points were held between writing their
    // frequency and reading them (needs the clock of SetClock).
    CSettleTimes::Summary GetSweepSettleTimes() const;
    // The monotonic clock the sweep times its points by, handed in by main;
    // it must outlive the model. Without one the hold times are not measured.
    void SetClock(const IClock* clock);
    // Writes "f;amplitude;phase in degrees" lines; false without samples.
    bool SaveFreqSweep(const std::string& fileName) const;
    std::uint32_t GetSweepCount() const;
    // The sweep's own state: how the last one ended (Done, Aborted,
    // BoxLost) or that one runs; any thread.
    CFreqSweep::State GetSweepState() const;
    // "completed", "aborted" or "aborted: box lost"; empty while none ended.
    std::string GetSweepEndText() const;
    // Sample i was asked at GetSweepStartFrq() + i * GetSweepStepFrq(); the
    // box took the nearest tuning word's frequency, which the record, the
    // files and the bus export (GetSweepBuffer().Frequencies()).
    // The start is SearchStartFrq, or where the box really ran when the
    // link had to move it inside the tuning limits.
    double GetSweepStartFrq() const;
    double GetSweepStepFrq() const;
    // The last sample's frequency (the start when none was taken), also
    // while the sweep runs and the box is already tuned to the next step.
    double GetSweepCurrentFrq() const;
    // Copy of the samples: [3i] amplitude, [3i+1] phase (rad), [3i+2] phase
    // standard deviation (rad), for i < GetSweepCount().
    std::vector<double> GetSweepSamples() const;
    // The samples without a copy, for a reader on any thread (the sweep
    // dialog's plot timer): take Count() (acquire) first, then read only
    // samples below it. The storage is not moved while a sweep runs; the
    // next start resizes it.
    const CSweepBuffer& GetSweepBuffer() const { return m_sweep.Buffer(); }
    // Element `element` (0 amplitude, 1 phase, 2 deviation) of sample
    // `sample`; 0.0 unless both are in range.
    double GetSweepValue(unsigned sample, unsigned element) const;

    // --- Find resonance (CTarvikFind.cpp) ---

    // From nothing known to a locked loop: fast wide sweeps over the range,
    // settled sweeps and the fit where the line allows, then the loop
    // locked on the line and f0 and Q measured by it; ends with the
    // operating point applied (centre f0, the phase that locks at
    // resonance, a lock range and output filter for the line) and the lock
    // verified. StartFind() searches the whole tuning range; a hint range
    // (for instance the nominal f0 +- 20 %) is clamped to it. Refused (0,
    // LastRefusal says why) while busy, without a box, or for a range that
    // is not finite or not start < end. EventFindStarted, EventFindProgress
    // and EventFindFinished tell the stages; the settings it changed go back
    // when it fails or is aborted.
    int StartFind();
    int StartFind(double startHz, double endHz);
    void AbortFind();
    // A find job runs, in any stage.
    bool IsFinding() const { return m_find.IsActive(); }
    // The stage running ("wide sweep", "settled sweep", "locking on the
    // line", "phase step for Q", "settling at resonance", "restoring", "idle").
    std::string GetFindStage() const;
    // How the last find ended (result -1 before any).
    FindOutcome GetFindOutcome() const;

    // --- Activity: one answer, and the queries derived from it ---

    MeasurementActivity GetActivity() const;
    // Step i of n, pass, elapsed and remaining time; any thread.
    MeasurementProgress GetProgress() const;
    // The running or last sweep belongs to a search of modes 1 and 2.
    bool IsSweepForSearch() const;
    // A centre search runs, in any phase (IsSearching is false during the
    // bisection of modes 1 and 2).
    bool IsSearchActive() const;
    // A search (any phase) or a sweep runs: settings that would change the
    // measurement underneath are refused until it ends.
    bool IsBusy() const;
    // Ends whatever runs as its Abort does (the search with its sweep, or
    // a sweep of its own), so the user's settings are back before a save;
    // nothing happens, and nothing is announced, when none runs.
    void AbortRunningJob();

    // --- Resonance fit and sweep files (CTarvikFit.cpp) ---

    // The resonance fit of the recorded sweep, computed on the first call
    // after a sweep and kept until the next one records. Owner thread, like
    // the two below: only a start there resizes the buffer they read.
    // Outcome SweepRunning while a sweep or search runs, NotFitted when
    // nothing is recorded. A loaded sweep is fitted with CResonanceFit::Fit.
    ResonanceFitResult GetSweepFit() const;
    // The recorded samples as columns (frequencies as the file writes them).
    SweepRecord GetSweepRecord() const;
    // The calendar clock for the time a file header names, handed in by
    // main; it must outlive the model. Without one "Saved" is left empty.
    void SetWallClock(const IWallClock* clock);
    // Seconds since the epoch by that clock; 0 without one.
    std::time_t WallTimeNow() const;
    // The header the header format writes now: time, program version, the
    // sweep's frequencies, every setting, the calibration and the fit.
    SweepHeader GetSweepFileHeader() const;
    // Saves the recorded sweep safely (CSweepFile::Write): NothingRecorded
    // without samples, Refused for a target never replaced, the path written.
    CSweepFile::SaveResult SaveSweepFile(const std::string& fileName, CSweepFile::Format format) const;

    // --- Recorder of shift, amplitude, phase and lock (CTarvikRecord.cpp) ---

    // Its sampling and writing events and its clock, handed in by main;
    // they must outlive the model. Without them recordings are refused.
    void SetRecorderServices(IPeriodicEvent& sampleEvent, IPeriodicEvent& writeEvent, const IClock& clock);
    // Records at `rate` samples/s for `durationS` s (0: until stopped) into
    // the HDF5 file `path` (empty: only the live buffer). A search or sweep
    // pauses it (the gap is stored). Refused with the reason (kind None when
    // started): a rate the link cannot sustain, a target never written, a
    // recording already running (Busy), no recorder.
    Refusal StartRecording(double rate, double durationS, const std::string& path);
    void StopRecording();
    RecorderStatus GetRecorderStatus() const;
    // The newest `count` samples; `first` gets the number of the first
    // (sample n was due n / rate s after the start).
    std::vector<RecorderSample> GetRecentSamples(std::size_t count, std::uint64_t& first) const;
    // The live buffer for views; null without a recorder.
    const CSampleRing* GetRecorderRing() const;
    double GetMaxRecordingRate() const;
    std::string RefuseRecordingRate(double rate) const;  // "" when taken
    // What StartRecording would refuse now, checked beforehand ("" when
    // none): rate, duration, the target (empty: none), a running recording.
    Refusal RefuseRecording(double rate, double durationS, const std::string& path) const;
    // What a recording file says about the box now.
    RecordingHeader GetRecordingHeader() const;

private:
    // One notification gathered while m_mutex is held.
    struct PendingEvent {
        unsigned id;
        std::int32_t code;  // change code or search result
        double value;       // frequency of a progress event
    };
    using EventList = std::vector<PendingEvent>;

    static void AddChange(EventList& events, std::int32_t code);
    // Sends the gathered events in order; never call with m_mutex held.
    void SendEvents(const EventList& events);
    void SendChange(std::int32_t code);
    void SendEvent(unsigned id);

    // Runs a ...Locked setter under m_mutex, then sends its events.
    template <class T>
    int CallLocked(int (CTarvik::*setter)(T, EventList&), T value);

    // Setting setters with m_mutex held; they gather their events.
    int LinkStateLocked() const;
    int SetOpModeLocked(unsigned mode, EventList& events);
    int SetCenterFrqLocked(double hz, EventList& events);
    int SetOffsetFrqLocked(double hz, EventList& events);
    int SetPhaseShiftLocked(double radians, EventList& events);
    int SetLockRangeLocked(unsigned index, EventList& events);
    int SetInputGainLocked(unsigned index, EventList& events);
    int SetOutputGainLocked(unsigned index, EventList& events);
    int SetOutputLPLocked(unsigned index, EventList& events);
    int SetOutputPolLocked(std::int32_t value, EventList& events);
    int SetAutoTipGuardLocked(std::int32_t value, EventList& events);
    int SetTipGuardPolLocked(std::int32_t value, EventList& events);
    double SearchStepCountLocked() const;
    // The step a sweep of start..end takes for the asked step.
    static double FitStep(double start, double end, double asked);
    // The search range path shared by every setter of it; `ownCode` (0 for
    // none) is sent even when its value stayed.
    int ChangeSearchRange(double start, double end, double askedStep, std::int32_t ownCode);

    // The gate in front of the public setters: records the refusal (or
    // clears the record) and says whether the call may go on.
    enum class Gate {
        Always,     // taken also while a search or sweep runs
        WhileIdle,  // refused while IsBusy()
    };
    bool Admit(Gate gate, const std::string& valueRefusal = {});
    int RefuseLocked(Refusal::Kind kind, std::string reason);

    // Replaces a loaded search range that no setter would have let through.
    void SanitizeSearchRangeLocked();
    // What LoadSettings and SaveSettings move between the model and the store.
    struct StoredValues {
        InstrumentSettings settings;
        CalibrationData calibration;
        std::string comPort;
        std::int32_t checkRate;
        std::int32_t showSearch;
        std::int32_t displayReminder;
    };
    StoredValues GetStoredValues() const;
    CRegistry MakeRegistry() const;
    void SetLastStoreMessage(const std::string& message);
    // Reopens the port after a calibration change, or announces the change.
    int CalibrationChanged(std::int32_t code);
    bool ArmStatusTimer();
    // ClosePort without the announcement; returns whether the port was open.
    bool CloseLink();

    // Timer handlers.
    void CheckStatus();   // timer 1
    void AutoGainStep();  // timer 4
    // Puts `reading` first in the history and returns the history's mean.
    double PushHistoryLocked(double reading);
    // Timers 2, 3 and 5 (CTarvikSearch.cpp, CTarvikSweep.cpp).
    void OnSearchCoarseTimer();
    void OnSearchFineTimer();
    void OnSweepEndTimer();
    // Ends a running search or sweep as aborted before the port closes.
    void EndSearchAndSweepForClose();
    // Ends a search: restores what it changed, restarts timer 1, keeps the
    // outcome and sends EventSearchFinished with `result` (a SearchResult).
    void FinishSearch(std::int32_t result, std::string reason, std::int32_t advisedStepTimeMs = 0);

    // The search and the sweep change settings through these, never through
    // the public setters, which may refuse while they run.
    template <class T>
    int Apply(int (CTarvik::*setter)(T, EventList&), T value)
    {
        return CallLocked(setter, value);
    }
    int ApplyInputAutoGain(std::int32_t on);

    struct PhaseReading {
        double mean;       // rad; after nulling: the residual
        double deviation;  // rad
    };

    // Sweep. The ...Locked helpers run with m_mutex held.
    int StartSweep(const CFreqSweep::Plan& plan, CFreqSweep::Purpose purpose);
    CFreqSweep::Plan PlanFromSettingsLocked() const;
    // Marks a fit of the recorded sweep unsettled (not valid) when its step
    // time was shorter than the fitted line needs, or points were read early.
    void JudgeFitSettling(ResonanceFitResult& fit) const;
    void SweepStep();  // periodic event's callback
    void MarkFrequencyWrittenLocked();
    void RecordHeldTimeLocked();
    // Re-anchors the step timer on the write just made; false when it cannot.
    bool RestartStepTimerLocked();
    // The stop sequence; false when no sweep was running.
    bool StopSweep(bool announce);
    PhaseReading MeasurePhaseLocked();
    PhaseReading NullPhaseLocked();
    void RangeInputGainLocked(EventList& events);

    // Search.
    int StartLockScan();
    unsigned CoarsePeriodLocked() const;
    void EnterLockFinePhase();
    void LockFineTick();
    // Where the finished sweep ran: start, step and step time, read under
    // the lock for the search's and the find's evaluation.
    struct FinishedGrid {
        double startHz;
        double stepHz;
        std::int32_t stepTimeMs;
    };
    FinishedGrid FinishedSweepGrid() const;
    void EvaluateSweepForSearch();
    // Reads the centre's interval off the phase curve around the amplitude
    // peak of a settled, resolved sweep and starts the bisection.
    void EvaluatePhaseCurve(const CSettlingEstimate::Peak& peak, double start, double step,
                            std::int32_t stepTime, double sweptMs);
    // Why a sweep's data give no centre, and what would.
    static std::string UnsettledReason(const SweepAdvice& advice, std::int32_t stepTimeMs);
    // Find resonance (CTarvikFind.cpp).
    void OnFindTimer();
    void OnFindSweepDone();
    bool StartFindSweep(const CFreqSweep::Plan& plan, bool settled);
    void StartNextWideSegment();
    void EvaluateSettledPass();
    void EnterFindLocking(double centre, double phase);
    void ApplyFindPoint();
    void FindLockingTick();
    void FindAveragingTick();
    void FinishFind(std::int32_t result, std::string reason);
    void RestoreFindSettings(bool locked);
    MeasurementProgress FindProgress() const;
    // Starts the next pass of a settled search; false when none can run.
    bool StartNextPass(const SweepAdvice& advice, std::string& reason);
    void EnterBisection(double lowerFrq, double upperFrq, double lowerPhase, double upperPhase,
                        unsigned waitMs, double sweptMs);
    void BisectionTick();
    // Port open and the box answering (one exchange).
    bool IsLinkAlive();
    bool IsLinkAliveLocked();

    IPortIO& m_port;
    ITimerService& m_timers;
    IPeriodicEvent& m_sweepEvent;

    // Guards the link and every field below; a leaf lock: no notification,
    // timer-service or periodic-event call is made while it is held.
    mutable std::mutex m_mutex;
    std::unique_ptr<CPLLBasic> m_pLink;

    InstrumentSettings m_settings;
    double m_askedStepFrq = InstrumentSettings{}.SearchStepFrq;
    Refusal m_lastRefusal;
    CalibrationData m_calibration;
    std::string m_comPort = DefaultComPort;
    std::int32_t m_checkRate = DefaultCheckRate;
    std::int32_t m_showSearch = 1;
    std::int32_t m_displayReminder = 1;
    std::int32_t m_calibrationNotice = 1;
    std::shared_ptr<CSettingsStore> m_store;
    std::atomic<const IWallClock*> m_wallClock{nullptr};
    std::atomic<const IClock*> m_clock{nullptr};
    std::chrono::nanoseconds m_frequencyWrittenAt{-1};  // under m_mutex
    std::string m_lastStoreMessage;

    InstrumentStatus m_status;
    double m_history[HistoryLength] = {};  // newest first; shift or phase
    bool m_firstCheck = true;

    // The sweep's plan, frequencies and saved values are guarded by
    // m_mutex; the search belongs to the owner thread, its outcome is read
    // under m_mutex. Both states are readable from any thread.
    CFreqSweep m_sweep;
    CCentreSearch m_search;
    bool m_settledSearch = false;
    // The find job belongs to the owner thread; its outcome is read under m_mutex.
    CFindResonance m_find;

    mutable CSweepFitCache m_sweepFit;

    // One recorder sample under m_mutex, on the sampling thread.
    RecorderSample ReadRecorderSample();
    std::unique_ptr<CRecorder> m_recorder;
};

template <class T>
inline int CTarvik::CallLocked(int (CTarvik::*setter)(T, EventList&), T value)
{
    EventList events;
    int result;
    {
        std::lock_guard lock(m_mutex);
        result = (this->*setter)(value, events);
    }
    SendEvents(events);
    return result;
}
