#pragma once

#include "CAutoDispatchTable.h"
#include "IAutoProxy.h"
#include "ModelEvent.h"

#include <QObject>
#include <QPointer>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CAppLock;
class CTarvik;
class IWallClock;
class CTarvikAppDlg;
struct EventRecord;

// The automation object ITarvikplus: holds no instrument state of its own;
// every member is a row of CAutoDispatchTable that calls the model directly.
// The model is the main dialog's, or, in a program without a window, one
// handed in. Without a model the reads give the no-model values, writes do
// nothing and methods return their no-model values ("ShowAppWindow" needs
// the dialog only).
//
// Clients hold the application through Hold/LetGo: while any hold is out,
// the application lock is taken and the dialog refuses to close. The object
// watches the model's events and hands a copy of each to its listener on
// the object's own thread. Everything else runs on that thread too.
class CTarvikAppAutoProxy final : public IAutoProxy {
public:
    using Error = CAutoDispatchTable::Error;
    struct Result {
        Error error = Error::None;
        QVariant value;      // the member's type; Empty() for puts and void methods
        std::string reason;  // why a value was refused, naming the member
    };
    using EventListener = std::function<void(const ModelEvent&)>;

    // `dialog` may be null (no main window yet, or none at all). `wallClock`
    // (outlives the object) gives the sweep's timestamp.
    CTarvikAppAutoProxy(CTarvikAppDlg* dialog, const IWallClock& wallClock, CAppLock* appLock = nullptr);
    // A program without a window: the model alone, which must outlive the
    // object or announce its end through its observers.
    CTarvikAppAutoProxy(CTarvik& model, const IWallClock& wallClock, CAppLock* appLock = nullptr);
    ~CTarvikAppAutoProxy() override;
    CTarvikAppAutoProxy(const CTarvikAppAutoProxy&) = delete;
    CTarvikAppAutoProxy& operator=(const CTarvikAppAutoProxy&) = delete;

    void SetDialog(CTarvikAppDlg* dialog);
    CTarvikAppDlg* GetDialog() const;
    // The model of a program without a window; a dialog's model wins.
    void SetModel(CTarvik* model);
    CTarvik* Model() const;

    // A client takes or gives back a hold on the application.
    void Hold();
    void LetGo();
    int Holds() const { return m_holds; }

    // Late-bound call: `flags` of CAutoDispatchTable, `args` of any
    // convertible type.
    Result Invoke(int dispid, int flags, const QVariantList& args);

    // The main window, for ShowAppWindow.
    bool IsWindowShown() const;
    void ShowWindow(bool show);

    // When the running or last sweep started; 0 when this object did not
    // see it start.
    std::int64_t SweepTimestampMs() const { return m_sweepTimestampMs; }
    void SetEventListener(EventListener listener) { m_listener = std::move(listener); }

    // IAutoProxy: the dialog and its model are going.
    void OnDialogDestroyed() override;

private:
    Result Put(const CAutoDispatchTable::Member& member, const QVariantList& args);
    Result Call(const CAutoDispatchTable::Member& member, const QVariantList& args);
    // Follows the model the object reaches now with its event link.
    void Rebind();
    int OnModelEvent(const EventRecord& record);
    void HandleModelEvent(const ModelEvent& event);

    QPointer<CTarvikAppDlg> m_pDialog;
    CTarvik* m_pModel = nullptr;       // without a dialog
    CTarvik* m_pSubscribed = nullptr;  // the model the event link is on
    CAppLock* m_appLock;
    int m_holds = 0;
    std::int64_t m_sweepTimestampMs = 0;
    const IWallClock& m_wallClock;
    EventListener m_listener;
    // Receives queued copies of events from other threads; goes with the
    // object, and so do its queued calls.
    std::unique_ptr<QObject> m_eventContext;
};
