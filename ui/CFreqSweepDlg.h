#pragma once

#include "CLinkHdl.h"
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
class CTarvik;
class IUserPrompts;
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

    // `model` and `prompts` must outlive the dialog. `timers` drives the
    // plot timer (null: a Qt timer service on this thread).
    CFreqSweepDlg(CTarvik& model, IUserPrompts& prompts, QWidget* parent = nullptr,
                  std::unique_ptr<ITimerService> timers = nullptr);
    ~CFreqSweepDlg() override;

    // Runs the dialog modally for `model`; `afterCreate` (when set) runs
    // once the dialog exists and before it is shown.
    static void RunModal(CTarvik& model, IUserPrompts& prompts, QWidget* parent,
                         const std::function<void()>& afterCreate,
                         std::unique_ptr<ITimerService> timers = nullptr);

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
    void OnSave();

    CFreqChart& AmplitudeChart() const { return *m_amplitudeChart; }
    CFreqChart& PhaseChart() const { return *m_phaseChart; }
    std::uint32_t PlottedCount() const { return m_plotted; }
    const QString& SaveDirectory() const { return m_saveDirectory; }
    bool IsSweepDisplayed() const { return m_sweeping; }

public slots:
    // Every way of closing ends here: the dialog lets go of the model.
    void done(int result) override;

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

    std::unique_ptr<Ui::CFreqSweepDlg> m_ui;
    CFreqChart* m_amplitudeChart = nullptr;  // owned by Qt parentage
    CFreqChart* m_phaseChart = nullptr;

    CTarvik* m_model;  // not owned
    IUserPrompts& m_prompts;
    std::unique_ptr<ITimerService> m_timers;
    QString m_saveDirectory;
    std::uint32_t m_plotted = 0;
    bool m_sweeping = false;
    bool m_released = false;
};
