#pragma once

#include "CLinkHdl.h"
#include "CTimerChannels.h"
#include "EventRecord.h"
#include "ModelEvent.h"

#include <QDialog>
#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class CAppLock;
class CEntryField;
class CSettingsStore;
class CTarvik;
class IAutoProxy;
class IUserPrompts;
class QCloseEvent;
class QKeyEvent;
class QTimer;
struct StatusSnapshot;

namespace Ui {
class CTarvikAppDlg;
}

// The main window: every instrument setting, the live status, the automatic
// centre-frequency search and the doors to the search, configuration and
// About dialogs. It creates and owns the one instrument model, pushes every
// user change into it and reloads its controls from the model's events.
//
// Model events may come from the sweep thread; they are copied and queued
// to the dialog's thread, where all widget work happens.
class CTarvikAppDlg : public QDialog, public CLinkHdl {
    Q_OBJECT
public:
    // Opens the search dialog for the model. `afterCreate`, when set, runs
    // once the dialog exists and before it is shown (it starts the search,
    // which the dialog then follows).
    using SweepDialogHook =
        std::function<void(CTarvik& model, QWidget* parent, const std::function<void()>& afterCreate)>;

    struct Services {
        // Makes the model with its port, timers and periodic event.
        std::function<std::unique_ptr<CTarvik>()> createModel;
        IUserPrompts* prompts = nullptr;  // required
        // Required, outlives the dialog: the timers of every entry field of
        // the window and of its configuration dialog, each on a channel.
        ITimerService* timers = nullptr;
        // Required: where the window's placement is kept (the model's store).
        std::shared_ptr<CSettingsStore> store;
        CAppLock* appLock = nullptr;  // may be null: never locked
        std::function<QString()> productVersion;
        SweepDialogHook openSweepDialog;  // may be empty
        QString titleSuffix;              // says which back-end runs the box
    };

    static constexpr const char* PlacementSection = "User Interface\\Main Window";
    static constexpr const char* NoCalibrationText =
        "Can't find the instrument calibration.\nThe instrument will now operate with nominal "
        "calibration values.\nPlease install the calibration: run \"tarvik-plus -Install\" as root.\n\n"
        " This Message is only displayed once !";
    static constexpr double OffsetLimitFactor = 0.9;
    // "Auto &search" and, while a search runs, "Abort &search": the letter
    // stays the same and "&Amplitude" keeps its own.
    // Said when a machine-wide value changed that this user cannot keep.
    static constexpr const char* MachineScopeNotKeptText =
        "Check rate, port and calibration are machine-wide settings: this change holds for this session "
        "only. To keep it, change it as root, or install the calibration with tarvik-plus -Install";
    static constexpr const char* AutoSearchText = "Auto &search";
    static constexpr const char* AbortSearchText = "Abort &search";
    // How often the message line follows a running sweep or search.
    static constexpr int BusyProgressPeriodMs = 500;

    explicit CTarvikAppDlg(Services services, QWidget* parent = nullptr);
    ~CTarvikAppDlg() override;

    // The model; null only while the dialog is being destroyed.
    CTarvik* GetModel() const { return m_model.get(); }

    // The automation object attached to this dialog (null: none).
    void SetAutoProxy(IAutoProxy* proxy) { m_pAutoProxy = proxy; }
    IAutoProxy* GetAutoProxy() const { return m_pAutoProxy; }
    void SetSweepDialogHook(SweepDialogHook hook) { m_services.openSweepDialog = std::move(hook); }

    // False, after telling the user "Cannot exit", while an automation
    // client holds the application.
    bool CanExit();

    // Apply: every field with typed or stepped changes. Typed text that is
    // refused, and values the model refuses, are named in the message line
    // and leave the model as it was.
    void ApplyEntryFields();
    void UpdateStatus();
    void ShowMessage(const QString& text);
    QString Message() const;
    // A note that stays on the message line before every status message
    // (automation lost with its bus) until it is cleared with "".
    void SetStandingNote(const QString& note);
    QString StatusAreaText() const;

    // Window placement under "User Interface\Main Window".
    bool RestoreWindowPlacement();
    void SaveWindowPlacement();

    // The model's state as the status area needs it.
    static StatusSnapshot Snapshot(const CTarvik& model);

    // Ends the window whatever holds it (SIGTERM/SIGINT, --exit-after while
    // a client holds it): every modal window above it is ended, then the
    // running job as its Abort ends it, then the user's settings are saved
    // as on close, and the dialog is done.
    void EndNow();

public slots:
    // Escape, the close box and the framework's close path: saves
    // "Tarvik-LastConfig" and ends, unless CanExit refuses.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    // Escape never closes the main window; the close box and Close do.
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Ends a running search or sweep (its temporary settings go back),
    // then saves "Tarvik-LastConfig"; a failed save is said on standard
    // error, as the window is going.
    void EndJobAndSave();
    int OnModelEvent(const EventRecord& event);
    void HandleModelEvent(const ModelEvent& event);
    void HandleChange(std::int32_t code);
    int OnEntryFieldChanged(void* field);
    // Applies one field; false when its text or the model refused.
    bool ApplyField(CEntryField* field);
    // Shows the model's reason when its last setter call was refused; true then.
    bool ReportRefusal(const QString& what);
    // Editable lists show only what the instrument took.
    void ReloadLists();
    // Controls that change the instrument are off while a search or sweep runs.
    void UpdateBusyControls();

    void OnLockRangeSelected(int index);
    void OnOpModeSelected(int index);
    void OnConfig();
    void OnAutoSearch();
    void OnSearchDialog();
    void OnAbout();

    void UpdateModeControls();
    void UpdateTipGuardControls();
    void UpdateTitleAndBandwidth();
    void LoadControlsFromModel();
    double OffsetLimit(int lockRange) const;
    void Shutdown();
    // Sample i of n and the time left in the message line while busy.
    void UpdateBusyProgress();
    void SetToolTips();

    Services m_services;
    CTimerChannels m_timerChannels;
    std::unique_ptr<Ui::CTarvikAppDlg> m_ui;
    std::unique_ptr<CTarvik> m_model;
    QString m_standingNote;
    IAutoProxy* m_pAutoProxy = nullptr;
    bool m_shutDown = false;
    bool m_busy = false;
    QHash<QWidget*, QString> m_idleToolTips;  // of the controls a run disables
    QTimer* m_busyTimer = nullptr;
    // What the start-up load could not use; stays behind every message.
    QString m_storeNote;
};
