#pragma once

#include "CAutoDispatchTable.h"
#include "IAutoProxy.h"

#include <QPointer>
#include <QVariant>

#include <cstdint>
#include <string>

class CAppLock;
class CTarvik;
class CTarvikAppDlg;

// The automation object ITarvikplus: holds no instrument state of its own;
// every member is a thin call into the model that the main dialog owns.
// Without a dialog, or a dialog without a model, reads give the no-model
// values, writes do nothing and methods return their no-model values
// ("ShowAppWindow" needs the dialog only).
//
// Clients hold the application through Hold/LetGo: while any hold is
// out, the application lock is taken and the dialog refuses to close.
// Everything runs on the dialog's thread.
class CTarvikAppAutoProxy final : public IAutoProxy {
public:
    using Error = CAutoDispatchTable::Error;
    struct Result {
        Error error = Error::None;
        QVariant value;  // the member's type; Empty() for puts and void methods
    };

    // `dialog` may be null (no main window yet, or none at all).
    explicit CTarvikAppAutoProxy(CTarvikAppDlg* dialog, CAppLock* appLock = nullptr);
    ~CTarvikAppAutoProxy();
    CTarvikAppAutoProxy(const CTarvikAppAutoProxy&) = delete;
    CTarvikAppAutoProxy& operator=(const CTarvikAppAutoProxy&) = delete;

    void SetDialog(CTarvikAppDlg* dialog);
    CTarvikAppDlg* GetDialog() const;
    // The headless server has a model and no dialog; a dialog's model wins.
    void SetModel(CTarvik* model) { m_model = model; }

    // A client takes or gives back a hold on the application.
    void Hold();
    void LetGo();
    int Holds() const { return m_holds; }

    // Late-bound call: `flags` of CAutoDispatchTable, `args` of any
    // convertible type.
    Result Invoke(int dispid, int flags, const QVariantList& args);

    // IAutoProxy: the dialog and its model are going.
    void OnDialogDestroyed() override;

    // ---- Properties (DISPIDs 1-36) ----
    double GetPLLCenterFrq() const;
    void SetPLLCenterFrq(double hz);
    double GetPLLOffsetFrq() const;
    void SetPLLOffsetFrq(double hz);
    std::int16_t GetPLLLockRangeSel() const;
    void SetPLLLockRangeSel(std::int16_t index);
    bool GetInputAutoGain() const;
    void SetInputAutoGain(bool on);
    std::int16_t GetInputGainSel() const;
    void SetInputGainSel(std::int16_t index);
    std::int16_t GetOperatingMode() const;
    void SetOperatingMode(std::int16_t mode);
    std::int16_t GetOutputGainSel() const;
    void SetOutputGainSel(std::int16_t index);
    std::int16_t GetOutputLowPass() const;
    void SetOutputLowPass(std::int16_t index);
    bool GetOutputPosPolarity() const;
    void SetOutputPosPolarity(bool on);
    bool GetTipGuardActive() const;
    void SetTipGuardActive(bool on);
    double GetSearchStartFrq() const;
    void SetSearchStartFrq(double hz);
    double GetSearchEndFrq() const;
    void SetSearchEndFrq(double hz);
    double GetSearchStepFrq() const;
    void SetSearchStepFrq(double hz);
    double GetSearchStepTime() const;  // seconds
    void SetSearchStepTime(double seconds);
    double GetCurrentInputFrq() const;
    double GetCurrentInputPhase() const;
    bool GetIsConnected() const;
    bool GetIsLocked() const;
    std::int16_t GetInputGainCheck() const;
    double GetCurrentPLLFrq() const;
    std::int16_t GetStatusCheckRate() const;
    void SetStatusCheckRate(std::int16_t ms);
    double GetCalibQuartzFrq() const;
    void SetCalibQuartzFrq(double hz);
    double GetCalibPhaseCoeff() const;
    void SetCalibPhaseCoeff(double value);
    bool GetTipGuardPosPolarity() const;
    void SetTipGuardPosPolarity(bool on);
    bool GetShowAppWindow() const;
    void SetShowAppWindow(bool show);
    bool GetIsSearching() const;
    std::int16_t GetInstrConnected() const;
    double GetFreqSweepStartFrq() const;
    double GetFreqSweepEndFrq() const;
    std::int16_t GetFreqSweepSamples() const;
    bool GetIsFreqSweepMeasuring() const;
    bool GetShowSearch() const;
    void SetShowSearch(bool on);
    bool GetDisplayReminder() const;
    void SetDisplayReminder(bool on);
    double GetCurrentInputAmplitude() const;
    double GetCalibAmplCoeff() const;
    void SetCalibAmplCoeff(double value);
    double GetPLLPhaseShift() const;
    void SetPLLPhaseShift(double radians);

    // ---- Methods (DISPIDs 37-44) ----
    bool SearchCenterFrqStart();
    void SearchCenterFrqAbort();
    // Names arrive as UTF-8; empty means "Tarvik-LastConfig".
    bool LoadConfig(const std::string& name);
    bool SaveConfig(const std::string& name);
    bool FreqSweepStart();
    void FreqSweepAbort();
    bool FreqSweepSave(const std::string& fileName);
    double GetFreqSweepReslutAt(std::int16_t pos, std::int16_t value) const;

private:
    CTarvik* Model() const;
    static std::string ConfigName(const std::string& name);

    QPointer<CTarvikAppDlg> m_pDialog;
    CTarvik* m_model = nullptr;
    CAppLock* m_appLock;
    int m_holds = 0;
};
