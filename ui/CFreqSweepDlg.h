#pragma once

#include "CLinkHdl.h"
#include "CSweepSession.h"
#include "CTimerChannels.h"
#include "EventRecord.h"
#include "ITimerService.h"
#include "ModelEvent.h"
#include "cdxCDynamicDialog.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class CDataPoint;
class CEntryField;
class CFreqChart;
class CSettingsStore;
class CTarvik;
class IUserPrompts;
class QIODevice;
class QPushButton;

namespace Ui {
class CFreqSweepDlg;
}

// The frequency sweep dialog (dialog 135): the user sets the sweep range
// and sampling, records a sweep of amplitude and phase, watches both curves
// grow, reads the values of a chosen point, copies that point into the
// operating point, starts or aborts the centre-frequency search, and saves
// the recorded sweep.
//
// The dialog never measures: the model runs the sweep and the search and
// keeps the samples. While a sweep runs the plot timer reads the model's
// published sample count and plots the samples below it. Model events may
// come from the sweep thread; they are copied and queued to the dialog's
// thread, where all widget work happens.
class CFreqSweepDlg : public cdxCDynamicDialog, public CLinkHdl, private ITimerOwner {
    Q_OBJECT
public:
    static constexpr int DialogId = 135;
    static constexpr unsigned PlotTimerId = 80;
    static constexpr unsigned PlotPeriodMs = 500;
    static constexpr const char* DirectorySection = "Directories";
    static constexpr const char* SavePathValue = "CurPhaseSavePath";
    // Aborting asks first when more measurement than this would be lost.
    static constexpr double ConfirmAbortAfterSeconds = 10.0;

    // Button texts; each mnemonic letter is used once in the dialog.
    static constexpr const char* MeasureText = "&Measure";
    static constexpr const char* AbortSweepText = "A&bort";
    static constexpr const char* AutoSearchText = "Auto Sea&rch";
    static constexpr const char* AbortSearchText = "Abo&rt search";
    static constexpr const char* NothingToSaveText = "Nothing recorded yet: measure a sweep first.";
    // Said before the path (and, after ": ", the reason) of a failed save.
    static constexpr const char* WriteErrorText = "An error occured on writing to:\n";

    // `model` and `prompts` must outlive the dialog. `store` keeps the window
    // position and the save folder between runs (null: nothing is kept).
    // `timers` (required) drives the plot timer and every entry field's
    // timers, each on a channel of its own. `session` keeps the sweeps
    // from one opening to the next (null: this dialog's own).
    CFreqSweepDlg(CTarvik& model, IUserPrompts& prompts, std::shared_ptr<CSettingsStore> store,
                  QWidget* parent, std::unique_ptr<ITimerService> timers, CSweepSession* session = nullptr);
    ~CFreqSweepDlg() override;

    // Runs the dialog modally for `model`; `afterCreate` (when set) runs
    // once the dialog exists and before it is shown.
    static void RunModal(CTarvik& model, IUserPrompts& prompts, std::shared_ptr<CSettingsStore> store,
                         QWidget* parent, const std::function<void()>& afterCreate,
                         std::unique_ptr<ITimerService> timers, CSweepSession* session = nullptr);

    // Pushes the modified range and sampling fields into the model, the
    // range as one triple (Apply, Measure, Auto Search).
    void ApplySweepFields();
    // Adds the samples recorded since the last call to both charts.
    void PlotNewSamples();
    // Shows the recorded sample at the point's frequency in the marker fields.
    void SetMarker(const CDataPoint& point);

    // Button actions.
    void OnMeasure();
    void OnAutoSearch();
    void OnUseAsCenterFrq();
    void OnUseFittedCenterFrq();
    void OnSave();
    void OnSaveImage();
    void OnOpen();
    void OnRemoveOverlay();
    void OnFitOverlay();
    void OnTakeAdvice();
    void OnDecibel(bool on);
    void OnResetZoom();
    void OnKeepChanged(int count);

    // Writes both charts, amplitude above phase, as PNG or SVG (by the
    // file's suffix), as safely as a sweep file. False when the file could
    // not be written, with the system's reason in *reason when given.
    bool SaveImage(const QString& path, QString* reason = nullptr);
    // Draws that picture into `out`; false with the problem.
    bool DrawImage(const QString& path, QIODevice& out, QString& problem);
    // A success of the dialog's own (a file saved), on its progress line.
    void ShowDone(const QString& text);
    // Reads a sweep file and shows it as an overlay; false with the reason
    // shown to the user when it cannot be read.
    bool OpenSweep(const QString& path);

    // The progress line: "Sample 312 of 1'023, 42 s left" while a sweep
    // runs, the estimate of the next sweep otherwise.
    QString ProgressText() const;
    int ProgressPercent() const;
    // The settling warning (empty when the step time is long enough).
    QString SettlingWarning() const;
    // The fit read-out of the current sweep.
    QString FitText() const;
    CSweepSession& Session() { return *m_session; }

    CFreqChart& AmplitudeChart() const { return *m_amplitudeChart; }
    CFreqChart& PhaseChart() const { return *m_phaseChart; }
    std::uint32_t PlottedCount() const { return m_plotted; }
    const QString& SaveDirectory() const { return m_saveDirectory; }
    bool IsSweepDisplayed() const { return m_sweeping; }

public slots:
    // Every way of closing ends here: the dialog lets go of the model.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    int OnModelEvent(const EventRecord& record);
    void HandleModelEvent(const ModelEvent& event);
    void HandleChange(std::int32_t code);
    void OnSearchFinished(std::int32_t result);
    int OnFieldChanged(void* field);
    // As ApplySweepFields; with `only` set, that field alone (a field that
    // stepped leaves what was typed into the others waiting).
    void ApplyFields(CEntryField* only);
    void OnTimer(unsigned id) override;

    void BeginSweepDisplay();
    void EndSweepDisplay();
    void ShowRange();
    // Gives both charts the same plot width.
    void AlignPlots();
    void UpdateMeasureEnabled();
    void EnableRangeFields(bool enable);
    void EnableMarkerFields(bool enable);
    void RegisterLayout();
    // Stores the directory, leaves the model, stops a plain sweep.
    void Release();

    // ---- Current sweep, overlays and fits (CFreqSweepDlgView.cpp) ----
    // Takes the model's completed sweep as the current one (unless it is
    // the one already current) and fits it.
    void TakeRecordedSweep();
    // Draws the current sweep, its fit and the overlays anew.
    void ShowTraces();
    void AddTraceCurves(const SweepRecord& record, const QString& name, unsigned colour);
    void AddFitCurves(const ResonanceFitResult& fit, const SweepRecord& over, const QString& name,
                      unsigned colour);
    void FillOverlayList();
    void UpdateProgress();
    void UpdateAdvice();
    void UpdateFitText();
    void SyncFrequencyZoom(CFreqChart& from);
    // Asks before throwing away more than ConfirmAbortAfterSeconds.
    bool ConfirmAbort();
    // Enables or greys a control; a greyed one says why in its tooltip.
    void EnableWithReason(QWidget* control, bool enable, const QString& whyNot);
    void SetToolTips();
    // Every control that changes the instrument follows the busy state.
    void UpdateInstrumentControls();

    std::unique_ptr<Ui::CFreqSweepDlg> m_ui;
    CFreqChart* m_amplitudeChart = nullptr;  // owned by Qt parentage
    CFreqChart* m_phaseChart = nullptr;

    CTarvik* m_model;  // not owned
    IUserPrompts& m_prompts;
    std::unique_ptr<ITimerService> m_timers;  // shared by the dialog and its fields
    CTimerChannels m_timerChannels;
    std::unique_ptr<ITimerService> m_plotTimer;  // the first channel: ids as they are
    std::unique_ptr<CSweepSession> m_ownSession;
    CSweepSession* m_session;
    QString m_saveDirectory;
    std::uint32_t m_plotted = 0;
    std::uint32_t m_expectedSamples = 0;  // of the sweep being displayed
    bool m_sweeping = false;
    bool m_released = false;
    bool m_markerSet = false;
};
