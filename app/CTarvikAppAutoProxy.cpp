#include "CTarvikAppAutoProxy.h"

#include "CAppLock.h"
#include "CRealUserFileRights.h"
#include "CTarvik.h"
#include "CTarvikAppDlg.h"

#include <cmath>
#include <limits>

namespace {

// Byte-sized selections: a read widens the byte, a write passes the low 8 bits.
std::int16_t Widen(std::uint8_t value)
{
    return static_cast<std::int16_t>(value);
}

unsigned LowByte(std::int16_t value)
{
    return static_cast<std::uint8_t>(static_cast<std::uint16_t>(value));
}

std::int32_t Flag(bool on)
{
    return on ? 1 : 0;
}

// Seconds to whole milliseconds, truncated toward zero; values no 32-bit
// integer holds end at its limits instead of being undefined.
std::int32_t SecondsToMs(double seconds)
{
    const double ms = std::trunc(seconds * 1000.0);
    if (std::isnan(ms))
        return 0;
    if (ms <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (ms >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(ms);
}

}  // namespace

CTarvikAppAutoProxy::CTarvikAppAutoProxy(CTarvikAppDlg* dialog, CAppLock* appLock)
    : m_pDialog(dialog), m_appLock(appLock)
{}

CTarvikAppAutoProxy::~CTarvikAppAutoProxy()
{
    while (m_holds > 0)
        LetGo();
}

void CTarvikAppAutoProxy::SetDialog(CTarvikAppDlg* dialog)
{
    if (m_pDialog && m_pDialog->GetAutoProxy() == this)
        m_pDialog->SetAutoProxy(nullptr);
    m_pDialog = dialog;
    if (m_pDialog && m_holds > 0)
        m_pDialog->SetAutoProxy(this);
}

CTarvikAppDlg* CTarvikAppAutoProxy::GetDialog() const
{
    return m_pDialog.data();
}

void CTarvikAppAutoProxy::Hold()
{
    if (m_appLock != nullptr)
        m_appLock->Lock();
    if (++m_holds == 1 && m_pDialog)
        m_pDialog->SetAutoProxy(this);
}

void CTarvikAppAutoProxy::LetGo()
{
    if (m_holds == 0)
        return;
    if (m_appLock != nullptr)
        m_appLock->Unlock();
    if (--m_holds == 0 && m_pDialog && m_pDialog->GetAutoProxy() == this)
        m_pDialog->SetAutoProxy(nullptr);
}

void CTarvikAppAutoProxy::OnDialogDestroyed()
{
    m_pDialog = nullptr;
}

CTarvik* CTarvikAppAutoProxy::Model() const
{
    return m_pDialog ? m_pDialog->GetModel() : m_model;
}

std::string CTarvikAppAutoProxy::ConfigName(const std::string& name)
{
    return name.empty() ? std::string(CTarvik::LastConfigName) : name;
}

CTarvikAppAutoProxy::Result CTarvikAppAutoProxy::Invoke(int dispid, int flags, const QVariantList& args)
{
    using Table = CAutoDispatchTable;
    const Table::Member* member = Table::FindById(dispid);
    if (member == nullptr)
        return {Error::MemberNotFound, {}};

    if (member->kind == Table::Kind::Property) {
        if ((flags & Table::FlagPropertyPut) != 0) {
            if (args.size() != 1)
                return {Error::BadParamCount, {}};
            Error error = Error::None;
            const std::optional<QVariant> value = Table::Coerce(args.front(), member->type, &error);
            if (!value)
                return {error, {}};
            member->put(*this, *value);
            return {Error::None, Table::Empty()};
        }
        if ((flags & (Table::FlagPropertyGet | Table::FlagMethod)) == 0)
            return {Error::MemberNotFound, {}};
        if (!args.isEmpty())
            return {Error::BadParamCount, {}};
        return {Error::None, member->get(*this)};
    }

    if ((flags & (Table::FlagMethod | Table::FlagPropertyGet)) == 0)
        return {Error::MemberNotFound, {}};
    if (static_cast<std::size_t>(args.size()) != member->params.size())
        return {Error::BadParamCount, {}};
    QVariantList converted;
    for (std::size_t i = 0; i < member->params.size(); ++i) {
        Error error = Error::None;
        const std::optional<QVariant> value =
            Table::Coerce(args[static_cast<qsizetype>(i)], member->params[i].type, &error);
        if (!value)
            return {error, {}};
        converted.push_back(*value);
    }
    const QVariant result = member->call(*this, converted);
    return {Error::None, member->type == Table::Type::Void ? Table::Empty() : result};
}

// ---- Properties ------------------------------------------------------------

double CTarvikAppAutoProxy::GetPLLCenterFrq() const
{
    const CTarvik* model = Model();
    return model ? model->GetCenterFrq() : 0.0;
}

void CTarvikAppAutoProxy::SetPLLCenterFrq(double hz)
{
    if (CTarvik* model = Model())
        model->SetCenterFrq(hz);
}

double CTarvikAppAutoProxy::GetPLLOffsetFrq() const
{
    const CTarvik* model = Model();
    return model ? model->GetOffsetFrq() : 0.0;
}

void CTarvikAppAutoProxy::SetPLLOffsetFrq(double hz)
{
    if (CTarvik* model = Model())
        model->SetOffsetFrq(hz);
}

std::int16_t CTarvikAppAutoProxy::GetPLLLockRangeSel() const
{
    const CTarvik* model = Model();
    return model ? Widen(model->GetLockRange()) : std::int16_t{0};
}

void CTarvikAppAutoProxy::SetPLLLockRangeSel(std::int16_t index)
{
    if (CTarvik* model = Model())
        model->SetLockRange(LowByte(index));
}

bool CTarvikAppAutoProxy::GetInputAutoGain() const
{
    const CTarvik* model = Model();
    return model ? model->GetInputAutoGain() != 0 : true;
}

void CTarvikAppAutoProxy::SetInputAutoGain(bool on)
{
    if (CTarvik* model = Model())
        model->SetInputAutoGain(Flag(on));
}

std::int16_t CTarvikAppAutoProxy::GetInputGainSel() const
{
    const CTarvik* model = Model();
    return model ? Widen(model->GetInputGain()) : std::int16_t{0};
}

void CTarvikAppAutoProxy::SetInputGainSel(std::int16_t index)
{
    if (CTarvik* model = Model())
        model->SetInputGain(LowByte(index));
}

std::int16_t CTarvikAppAutoProxy::GetOperatingMode() const
{
    const CTarvik* model = Model();
    return model ? Widen(model->GetOpMode()) : std::int16_t{0};
}

void CTarvikAppAutoProxy::SetOperatingMode(std::int16_t mode)
{
    if (CTarvik* model = Model())
        model->SetOpMode(LowByte(mode));
}

std::int16_t CTarvikAppAutoProxy::GetOutputGainSel() const
{
    const CTarvik* model = Model();
    return model ? Widen(model->GetOutputGain()) : std::int16_t{0};
}

void CTarvikAppAutoProxy::SetOutputGainSel(std::int16_t index)
{
    if (CTarvik* model = Model())
        model->SetOutputGain(LowByte(index));
}

std::int16_t CTarvikAppAutoProxy::GetOutputLowPass() const
{
    const CTarvik* model = Model();
    return model ? Widen(model->GetOutputLP()) : std::int16_t{0};
}

void CTarvikAppAutoProxy::SetOutputLowPass(std::int16_t index)
{
    if (CTarvik* model = Model())
        model->SetOutputLP(LowByte(index));
}

bool CTarvikAppAutoProxy::GetOutputPosPolarity() const
{
    const CTarvik* model = Model();
    return model ? model->GetOutputPol() != 0 : true;
}

void CTarvikAppAutoProxy::SetOutputPosPolarity(bool on)
{
    if (CTarvik* model = Model())
        model->SetOutputPol(Flag(on));
}

bool CTarvikAppAutoProxy::GetTipGuardActive() const
{
    const CTarvik* model = Model();
    return model ? model->GetAutoTipGuard() != 0 : true;
}

void CTarvikAppAutoProxy::SetTipGuardActive(bool on)
{
    if (CTarvik* model = Model())
        model->SetAutoTipGuard(Flag(on));
}

double CTarvikAppAutoProxy::GetSearchStartFrq() const
{
    const CTarvik* model = Model();
    return model ? model->GetSearchStartFrq() : 0.0;
}

void CTarvikAppAutoProxy::SetSearchStartFrq(double hz)
{
    if (CTarvik* model = Model())
        model->SetSearchStartFrq(hz);
}

double CTarvikAppAutoProxy::GetSearchEndFrq() const
{
    const CTarvik* model = Model();
    return model ? model->GetSearchEndFrq() : 0.0;
}

void CTarvikAppAutoProxy::SetSearchEndFrq(double hz)
{
    if (CTarvik* model = Model())
        model->SetSearchEndFrq(hz);
}

double CTarvikAppAutoProxy::GetSearchStepFrq() const
{
    const CTarvik* model = Model();
    return model ? model->GetSearchStepFrq() : 0.0;
}

void CTarvikAppAutoProxy::SetSearchStepFrq(double hz)
{
    if (CTarvik* model = Model())
        model->SetSearchStepFrq(hz);
}

double CTarvikAppAutoProxy::GetSearchStepTime() const
{
    const CTarvik* model = Model();
    if (!model)
        return 0.0;
    return static_cast<std::uint32_t>(model->GetSearchStepTime()) / 1000.0;
}

void CTarvikAppAutoProxy::SetSearchStepTime(double seconds)
{
    if (CTarvik* model = Model())
        model->SetSearchStepTime(SecondsToMs(seconds));
}

double CTarvikAppAutoProxy::GetCurrentInputFrq() const
{
    const CTarvik* model = Model();
    return model ? model->GetCurrentFrq() : 0.0;
}

double CTarvikAppAutoProxy::GetCurrentInputPhase() const
{
    const CTarvik* model = Model();
    return model ? model->GetPhase() : 0.0;
}

bool CTarvikAppAutoProxy::GetIsConnected() const
{
    const CTarvik* model = Model();
    return model ? model->IsPortOpen() : false;
}

bool CTarvikAppAutoProxy::GetIsLocked() const
{
    const CTarvik* model = Model();
    return model ? model->GetLocked() != 0 : false;
}

std::int16_t CTarvikAppAutoProxy::GetInputGainCheck() const
{
    const CTarvik* model = Model();
    return model ? static_cast<std::int16_t>(model->GetAmplitudeStatus()) : std::int16_t{0};
}

double CTarvikAppAutoProxy::GetCurrentPLLFrq() const
{
    const CTarvik* model = Model();
    return model ? model->GetFrqShift() : 0.0;
}

std::int16_t CTarvikAppAutoProxy::GetStatusCheckRate() const
{
    const CTarvik* model = Model();
    return model ? static_cast<std::int16_t>(model->GetCheckRate()) : std::int16_t{0};
}

void CTarvikAppAutoProxy::SetStatusCheckRate(std::int16_t ms)
{
    if (CTarvik* model = Model())
        model->SetCheckRate(static_cast<std::int32_t>(ms));
}

double CTarvikAppAutoProxy::GetCalibQuartzFrq() const
{
    const CTarvik* model = Model();
    return model ? model->GetRefFrq() : 0.0;
}

void CTarvikAppAutoProxy::SetCalibQuartzFrq(double hz)
{
    if (CTarvik* model = Model())
        model->SetRefFrq(hz);
}

double CTarvikAppAutoProxy::GetCalibPhaseCoeff() const
{
    const CTarvik* model = Model();
    return model ? model->GetPhaseCalibration() : 0.0;
}

void CTarvikAppAutoProxy::SetCalibPhaseCoeff(double value)
{
    if (CTarvik* model = Model())
        model->SetPhaseCalibration(value);
}

bool CTarvikAppAutoProxy::GetTipGuardPosPolarity() const
{
    const CTarvik* model = Model();
    return model ? model->GetTipGuardPol() != 0 : true;
}

void CTarvikAppAutoProxy::SetTipGuardPosPolarity(bool on)
{
    if (CTarvik* model = Model())
        model->SetTipGuardPol(Flag(on));
}

bool CTarvikAppAutoProxy::GetShowAppWindow() const
{
    return m_pDialog ? m_pDialog->isVisible() : false;
}

void CTarvikAppAutoProxy::SetShowAppWindow(bool show)
{
    if (!m_pDialog)
        return;
    if (show)
        m_pDialog->showNormal();
    else
        m_pDialog->hide();
}

bool CTarvikAppAutoProxy::GetIsSearching() const
{
    const CTarvik* model = Model();
    return model ? model->IsSearching() : false;
}

std::int16_t CTarvikAppAutoProxy::GetInstrConnected() const
{
    const CTarvik* model = Model();
    return model && model->IsBoxDetected() ? std::int16_t{1} : std::int16_t{0};
}

double CTarvikAppAutoProxy::GetFreqSweepStartFrq() const
{
    const CTarvik* model = Model();
    return model ? model->GetSweepStartFrq() : 0.0;
}

double CTarvikAppAutoProxy::GetFreqSweepEndFrq() const
{
    const CTarvik* model = Model();
    return model ? model->GetSweepCurrentFrq() : 0.0;
}

std::int16_t CTarvikAppAutoProxy::GetFreqSweepSamples() const
{
    const CTarvik* model = Model();
    return model ? static_cast<std::int16_t>(model->GetSweepCount()) : std::int16_t{0};
}

bool CTarvikAppAutoProxy::GetIsFreqSweepMeasuring() const
{
    return GetIsSearching();
}

bool CTarvikAppAutoProxy::GetShowSearch() const
{
    const CTarvik* model = Model();
    return model ? model->GetShowSearch() != 0 : true;
}

void CTarvikAppAutoProxy::SetShowSearch(bool on)
{
    if (CTarvik* model = Model())
        model->SetShowSearch(Flag(on));
}

bool CTarvikAppAutoProxy::GetDisplayReminder() const
{
    const CTarvik* model = Model();
    return model ? model->GetDisplayReminder() != 0 : true;
}

void CTarvikAppAutoProxy::SetDisplayReminder(bool on)
{
    if (CTarvik* model = Model())
        model->SetDisplayReminder(Flag(on));
}

double CTarvikAppAutoProxy::GetCurrentInputAmplitude() const
{
    const CTarvik* model = Model();
    return model ? model->GetAmplitude() : 0.0;
}

double CTarvikAppAutoProxy::GetCalibAmplCoeff() const
{
    const CTarvik* model = Model();
    return model ? model->GetAmplitudeCalibration() : 0.0;
}

void CTarvikAppAutoProxy::SetCalibAmplCoeff(double value)
{
    if (CTarvik* model = Model())
        model->SetAmplitudeCalibration(value);
}

double CTarvikAppAutoProxy::GetPLLPhaseShift() const
{
    const CTarvik* model = Model();
    return model ? model->GetPhaseShift() : 0.0;
}

void CTarvikAppAutoProxy::SetPLLPhaseShift(double radians)
{
    if (CTarvik* model = Model())
        model->SetPhaseShift(radians);
}

// ---- Methods ---------------------------------------------------------------

bool CTarvikAppAutoProxy::SearchCenterFrqStart()
{
    CTarvik* model = Model();
    return model ? model->StartSearch() != 0 : false;
}

void CTarvikAppAutoProxy::SearchCenterFrqAbort()
{
    if (CTarvik* model = Model())
        model->AbortSearch();
}

bool CTarvikAppAutoProxy::LoadConfig(const std::string& name)
{
    CTarvik* model = Model();
    return model ? model->LoadSettings(ConfigName(name)) : false;
}

bool CTarvikAppAutoProxy::SaveConfig(const std::string& name)
{
    CTarvik* model = Model();
    // The store's verdict, not a blanket TRUE: a client must learn that
    // nothing was saved.
    return model ? model->SaveSettings(ConfigName(name)) : true;
}

bool CTarvikAppAutoProxy::FreqSweepStart()
{
    CTarvik* model = Model();
    return model ? model->StartFreqSweep() != 0 : false;
}

void CTarvikAppAutoProxy::FreqSweepAbort()
{
    if (CTarvik* model = Model())
        model->AbortFreqSweep();
}

bool CTarvikAppAutoProxy::FreqSweepSave(const std::string& fileName)
{
    const CTarvik* model = Model();
    if (!model)
        return false;
    // The client names the path; it is written with the rights of the user
    // who runs the program, never with rights the program was given on top.
    CRealUserFileRights rights;
    if (!rights.IsValid())
        return false;
    return model->SaveFreqSweep(fileName);
}

double CTarvikAppAutoProxy::GetFreqSweepReslutAt(std::int16_t pos, std::int16_t value) const
{
    const CTarvik* model = Model();
    if (!model)
        return 0.0;
    const unsigned sample = static_cast<std::uint16_t>(pos);
    if (sample >= model->GetSweepCount() || value < 0 || value >= 3)
        return 0.0;
    return model->GetSweepValue(sample, static_cast<unsigned>(value));
}
