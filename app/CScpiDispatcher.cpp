#include "CScpiDispatcher.h"

#include "CAutoDispatchTable.h"
#include "CScpiLock.h"
#include "CScpiSession.h"
#include "CTarvik.h"
#include "CTarvikAppAutoProxy.h"
#include "InstrumentSettings.h"
#include "NumberText.h"
#include "ScpiErrors.h"
#include "ScpiFormat.h"
#include "ScpiSuffix.h"

#include <QList>
#include <QVariantMap>

#include <cmath>
#include <optional>

namespace {

using Table = CAutoDispatchTable;
using Tree = CScpiTree;
using Row = Tree::Row;
using Result = CTarvikAppAutoProxy::Result;
namespace E = ScpiErrors;

// A SCPI value converted for the table, or why not.
struct Converted {
    std::optional<QVariant> value;
    int error = 0;
    std::string cause;
};

Converted Refuse(int error, std::string cause)
{
    return {std::nullopt, error, std::move(cause)};
}

std::string Header(const Row& row)
{
    return Tree::ShortForm(row.pattern);
}

std::optional<ScpiSuffix::Unit> SuffixUnit(Tree::Unit unit)
{
    switch (unit) {
    case Tree::Unit::Hertz:
        return ScpiSuffix::Unit::Hertz;
    case Tree::Unit::Seconds:
        return ScpiSuffix::Unit::Seconds;
    case Tree::Unit::Radians:
        return ScpiSuffix::Unit::Radians;
    case Tree::Unit::Volts:
        return ScpiSuffix::Unit::Volts;
    default:
        break;
    }
    return std::nullopt;
}

// MIN, MAX or DEF of a row, in SCPI units.
std::optional<double> Limit(const Row& row, const CTarvik* model, const std::string& which)
{
    if (row.limits == nullptr)
        return std::nullopt;
    const Tree::Limits limits = row.limits(model);
    if (which == "MIN" || which == "MINIMUM")
        return limits.min;
    if (which == "MAX" || which == "MAXIMUM")
        return limits.max;
    if (which == "DEF" || which == "DEFAULT")
        return limits.def;
    return std::nullopt;
}

// A number in the row's unit: a decimal with an allowed suffix, or MIN,
// MAX, DEF where the row has them; ON/OFF for a flag.
Converted NumberOf(const ScpiParam& param, const Row& row, const CTarvik* model, Table::Type type)
{
    double value = 0.0;
    if (param.kind == ScpiParam::Kind::Character) {
        if (row.unit == Tree::Unit::Flag && (param.text == "ON" || param.text == "OFF"))
            value = param.text == "ON" ? 1.0 : 0.0;
        else if (const std::optional<double> limit = Limit(row, model, param.text))
            value = *limit;
        else
            return Refuse(E::IllegalParameterValue, Header(row) + " does not take " + param.text);
    } else if (param.kind == ScpiParam::Kind::Numeric) {
        value = param.number;
        if (!param.suffix.empty()) {
            const std::optional<ScpiSuffix::Unit> unit = SuffixUnit(row.unit);
            if (!unit)
                return Refuse(E::SuffixNotAllowed, Header(row) + " takes a plain number");
            const std::optional<double> factor = ScpiSuffix::Factor(*unit, param.suffix);
            if (!factor)
                return Refuse(E::InvalidSuffix, "\"" + param.suffix + "\" is no unit of " + Header(row));
            value *= *factor;
        }
    } else {
        return Refuse(E::DataTypeError, Header(row) + " takes a number");
    }
    if (type == Table::Type::Bool)
        return {QVariant(value != 0.0), 0, {}};
    return {QVariant(value * row.scale), 0, {}};
}

}  // namespace

bool CScpiDispatcher::Report(CScpiSession& session, const Result& result, const Row& row)
{
    switch (result.error) {
    case Table::Error::None:
        return true;
    case Table::Error::Refused:
        session.PushError(E::DataOutOfRange, result.reason);
        break;
    case Table::Error::Busy:
        session.PushError(E::SettingsConflict, result.reason);
        break;
    case Table::Error::TypeMismatch:
        session.PushError(E::DataTypeError, Header(row) + ": a value of the wrong type");
        break;
    case Table::Error::Overflow:
        session.PushError(E::DataOutOfRange, Header(row) + ": outside the range of a 16-bit number");
        break;
    case Table::Error::BadParamCount:
        session.PushError(E::MissingParameter, Header(row) + ": the wrong number of parameters");
        break;
    default:
        session.PushError(E::ExecutionError,
                          Header(row) + ": " + (result.reason.empty() ? "not served" : result.reason));
        break;
    }
    return false;
}

namespace {

std::string Integer(std::int64_t value)
{
    return NumberText::Integer(value);
}

}  // namespace

std::string CScpiDispatcher::ValueText(const QVariant& value, const Row& row)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? "1" : "0";
    case QMetaType::Double:
        return ScpiFormat::Number(value.toDouble() / row.scale);
    case QMetaType::QString:
        return ScpiFormat::Quoted(value.toString().toStdString());
    case QMetaType::QVariantMap: {
        // A record as name,value pairs, names in their order.
        const QVariantMap map = value.toMap();
        std::string text;
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            text += (text.empty() ? "" : ",") + it.key().toStdString() + "," + ValueText(it.value(), Row{});
        return text;
    }
    default:
        break;
    }
    if (row.scale != 1.0)
        return ScpiFormat::Number(value.toDouble() / row.scale);
    return Integer(value.toLongLong());
}

namespace {

std::optional<std::uint8_t> Mask(const ScpiCommand& command)
{
    if (command.params.size() != 1 || command.params[0].kind != ScpiParam::Kind::Numeric ||
        !command.params[0].suffix.empty())
        return std::nullopt;
    const double value = std::nearbyint(command.params[0].number);
    if (!(value >= 0.0 && value <= 255.0))
        return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

}  // namespace

CScpiDispatcher::CScpiDispatcher(CTarvikAppAutoProxy& proxy, CScpiLock& lock, Identity identity,
                                 CScpiSaveFolder saveFolder)
    : m_proxy(proxy), m_lock(lock), m_identity(std::move(identity)), m_saveFolder(std::move(saveFolder))
{}

bool CScpiDispatcher::OperationPending() const
{
    const CTarvik* model = m_proxy.Model();
    return model != nullptr && model->IsBusy();
}

void CScpiDispatcher::Complete(CScpiSession& session, std::vector<std::string>& answers)
{
    if (session.OpcArmed()) {
        session.SetEvent(CScpiSession::OperationComplete);
        session.SetOpcArmed(false);
    }
    if (session.Waiting() == CScpiSession::Wait::OpcQuery)
        answers.push_back("1");
    session.SetWaiting(CScpiSession::Wait::None);
}

bool CScpiDispatcher::Admitted(CScpiSession& session)
{
    if (!m_lock.HeldByOther(session.Id()))
        return true;
    session.PushError(E::CommandProtected, "the instrument is locked by the client at " + m_lock.OwnerPeer());
    return false;
}

CScpiDispatcher::Flow CScpiDispatcher::Execute(CScpiSession& session, const ScpiCommand& command,
                                               std::vector<std::string>& answers)
{
    if (command.common)
        return Common(session, command, answers);
    bool wrongForm = false;
    const Row* row = Tree::Find(command.path, command.query, &wrongForm);
    if (row == nullptr) {
        std::string header;
        for (const std::string& node : command.path)
            header += (header.empty() ? "" : ":") + node;
        session.PushError(E::UndefinedHeader,
                          header + (wrongForm ? (command.query ? " is no query" : " is a query only") : ""));
        return Flow::Done;
    }
    if (row->member.empty())
        Own(session, *row, command, answers);
    else
        Member(session, *row, command, answers);
    return Flow::Done;
}

CScpiDispatcher::Flow CScpiDispatcher::Common(CScpiSession& session, const ScpiCommand& command,
                                              std::vector<std::string>& answers)
{
    const std::string& name = command.path.front();
    const bool q = command.query;
    const bool bare = command.params.empty();
    if (name == "IDN" && q && bare) {
        answers.push_back(m_identity.maker + "," + m_identity.model + "," + m_identity.serial + "," +
                          m_identity.version);
    } else if (name == "RST" && !q && bare) {
        Reset(session);
    } else if (name == "CLS" && !q && bare) {
        session.Clear();
    } else if ((name == "ESE" || name == "SRE") && !q) {
        const std::optional<std::uint8_t> mask = Mask(command);
        if (!mask)
            session.PushError(E::DataOutOfRange, "*" + name + " takes one number 0 to 255");
        else if (name == "ESE")
            session.SetEventEnable(*mask);
        else
            session.SetServiceEnable(*mask);
    } else if ((name == "ESE" || name == "SRE") && q && bare) {
        answers.push_back(Integer(name == "ESE" ? session.EventEnable() : session.ServiceEnable()));
    } else if (name == "ESR" && q && bare) {
        answers.push_back(Integer(session.ReadEventRegister()));
    } else if (name == "STB" && q && bare) {
        answers.push_back(Integer(session.StatusByte(!answers.empty())));
    } else if (name == "OPC" && bare) {
        if (!OperationPending()) {
            if (q)
                answers.push_back("1");
            else
                session.SetEvent(CScpiSession::OperationComplete);
            return Flow::Done;
        }
        if (!q) {
            session.SetOpcArmed(true);
            return Flow::Done;
        }
        session.SetWaiting(CScpiSession::Wait::OpcQuery);
        return Flow::Wait;
    } else if (name == "WAI" && !q && bare) {
        if (!OperationPending())
            return Flow::Done;
        session.SetWaiting(CScpiSession::Wait::Wai);
        return Flow::Wait;
    } else if (name == "TST" && q && bare) {
        const Result detected =
            m_proxy.Invoke(Table::FindByName("InstrConnected")->dispid, Table::FlagPropertyGet, {});
        const bool ok = detected.value.toInt() != 0;
        if (!ok)
            session.PushError(E::HardwareError, "the box does not answer");
        answers.push_back(ok ? "0" : "1");
    } else if (name == "OPT" && q && bare) {
        answers.push_back("0");
    } else {
        session.PushError(bare ? E::UndefinedHeader : E::ParameterNotAllowed,
                          "*" + name + (q ? "?" : "") + (bare ? " is not served" : " takes no parameters"));
    }
    return Flow::Done;
}

void CScpiDispatcher::Reset(CScpiSession& session)
{
    if (!Admitted(session))
        return;
    // The instrument's defaults, each through its member as a client would
    // set it; the first refusal (a running sweep or search) stops the rest.
    const InstrumentSettings d{};
    struct Step {
        const char* member;
        QVariantList args;
    };
    const std::vector<Step> steps{
        {"OperatingMode", {static_cast<int>(d.OpMode)}},
        {"PLLCenterFrq", {d.CenterFrq}},
        {"PLLOffsetFrq", {d.OffsetFrq}},
        {"PLLPhaseShift", {d.PhaseShift}},
        {"PLLLockRangeSel", {static_cast<int>(d.LockRange)}},
        {"InputGainSel", {static_cast<int>(d.InputGain)}},
        {"InputAutoGain", {d.InputAutoGain != 0}},
        {"OutputGainSel", {static_cast<int>(d.OutputGain)}},
        {"OutputLowPass", {static_cast<int>(d.OutputLP)}},
        {"OutputPosPolarity", {d.OutputPol != 0}},
        {"TipGuardActive", {d.AutoTipGuard != 0}},
        {"TipGuardPosPolarity", {d.TipGuardPol != 0}},
        {"SetSearchRange", {d.SearchStartFrq, d.SearchEndFrq, d.SearchStepFrq}},
        {"SearchStepTime", {d.SearchStepTime / 1000.0}},
    };
    session.SetFormat(CScpiSession::DataFormat::Real64);
    for (const Step& step : steps) {
        const Table::Member* member = Table::FindByName(step.member);
        const int flags = member->kind == Table::Kind::Method ? Table::FlagMethod : Table::FlagPropertyPut;
        const Result result = m_proxy.Invoke(member->dispid, flags, step.args);
        if (result.error != Table::Error::None) {
            session.PushError(result.error == Table::Error::Busy ? E::SettingsConflict : E::ExecutionError,
                              "*RST: " + result.reason);
            return;
        }
    }
}

void CScpiDispatcher::Own(CScpiSession& session, const Row& row, const ScpiCommand& command,
                          std::vector<std::string>& answers)
{
    using O = Tree::Own;
    if (row.own == O::FormatData) {
        Format(session, command, answers);
        return;
    }
    if (!command.params.empty()) {
        session.PushError(E::ParameterNotAllowed, Header(row) + " takes no parameters");
        return;
    }
    switch (row.own) {
    case O::ErrorNext:
        answers.push_back(session.PopError());
        break;
    case O::ErrorCount:
        answers.push_back(Integer(static_cast<std::int64_t>(session.ErrorCount())));
        break;
    case O::ErrorAll: {
        std::string all = session.PopError();
        while (session.ErrorCount() > 0)
            all += "," + session.PopError();
        answers.push_back(all);
        break;
    }
    case O::Version:
        answers.push_back("1999.0");
        break;
    case O::ByteOrder:
        answers.push_back("SWAP");  // little-endian blocks
        break;
    case O::Lock:
        if (!m_lock.Take(session.Id(), session.Peer()))
            session.PushError(E::CommandProtected,
                              "the instrument is locked by the client at " + m_lock.OwnerPeer());
        break;
    case O::LockRequest:
        answers.push_back(m_lock.Take(session.Id(), session.Peer()) ? "1" : "0");
        break;
    case O::LockRelease:
        m_lock.Release(session.Id());
        break;
    case O::LockOwner:
        answers.push_back(m_lock.IsFree() ? "NONE" : m_lock.HeldBy(session.Id()) ? "SELF" : "OTHER");
        break;
    default:
        break;
    }
}

void CScpiDispatcher::Format(CScpiSession& session, const ScpiCommand& command,
                             std::vector<std::string>& answers)
{
    if (command.query) {
        if (!command.params.empty())
            session.PushError(E::ParameterNotAllowed, "FORM? takes no parameters");
        else
            answers.push_back(session.Format() == CScpiSession::DataFormat::Real64 ? "REAL,64" : "ASC");
        return;
    }
    const std::vector<ScpiParam>& p = command.params;
    if (p.empty() || p.size() > 2 || p[0].kind != ScpiParam::Kind::Character) {
        session.PushError(p.empty() ? E::MissingParameter : E::IllegalParameterValue,
                          "FORM takes REAL,64 or ASCii");
        return;
    }
    const bool real = p[0].text == "REAL";
    const bool ascii = p[0].text == "ASC" || p[0].text == "ASCII";
    const bool lengthOk = p.size() == 1 || (p[1].kind == ScpiParam::Kind::Numeric && p[1].suffix.empty() &&
                                            (ascii || p[1].number == 64.0));
    if ((!real && !ascii) || !lengthOk) {
        session.PushError(E::IllegalParameterValue, "FORM takes REAL,64 or ASCii");
        return;
    }
    session.SetFormat(real ? CScpiSession::DataFormat::Real64 : CScpiSession::DataFormat::Ascii);
}

void CScpiDispatcher::Member(CScpiSession& session, const Row& row, const ScpiCommand& command,
                             std::vector<std::string>& answers)
{
    const Table::Member* member = Table::FindByName(row.member);
    if (member == nullptr) {
        session.PushError(E::ExecutionError, Header(row) + " is not served by this program");
        return;
    }
    switch (row.form) {
    case Tree::Form::Setting:
        if (command.query)
            Get(session, row, member->dispid, command, answers);
        else if (Admitted(session))
            Put(session, row, member->dispid, command);
        break;
    case Tree::Form::Status:
        Get(session, row, member->dispid, command, answers);
        break;
    case Tree::Form::Job:
        if (Admitted(session))
            Call(session, row, member->dispid, command, answers);
        break;
    case Tree::Form::Read:
        Call(session, row, member->dispid, command, answers);
        break;
    default:
        break;
    }
}

void CScpiDispatcher::Get(CScpiSession& session, const Row& row, int dispid, const ScpiCommand& command,
                          std::vector<std::string>& answers)
{
    if (command.params.size() == 1 && command.params[0].kind == ScpiParam::Kind::Character &&
        row.form == Tree::Form::Setting) {
        const std::optional<double> limit = Limit(row, m_proxy.Model(), command.params[0].text);
        if (!limit) {
            session.PushError(E::IllegalParameterValue,
                              Header(row) + "? does not take " + command.params[0].text);
            return;
        }
        answers.push_back(ScpiFormat::Number(*limit));
        return;
    }
    if (!command.params.empty()) {
        session.PushError(E::ParameterNotAllowed, Header(row) + "? takes no parameters");
        return;
    }
    const Result result = m_proxy.Invoke(dispid, Table::FlagPropertyGet, {});
    if (Report(session, result, row))
        answers.push_back(ValueText(result.value, row));
}

void CScpiDispatcher::Put(CScpiSession& session, const Row& row, int dispid, const ScpiCommand& command)
{
    if (command.params.size() != 1) {
        session.PushError(command.params.empty() ? E::MissingParameter : E::ParameterNotAllowed,
                          Header(row) + " takes one value");
        return;
    }
    const std::optional<QVariant> value =
        ConvertNumber(session, row, command.params[0], Table::FindById(dispid)->type);
    if (value)
        Report(session, m_proxy.Invoke(dispid, Table::FlagPropertyPut, {*value}), row);
}

std::optional<QVariant> CScpiDispatcher::ConvertNumber(CScpiSession& session, const Row& row,
                                                       const ScpiParam& param, Table::Type type)
{
    Converted converted = NumberOf(param, row, m_proxy.Model(), type);
    if (!converted.value)
        session.PushError(converted.error, converted.cause);
    return converted.value;
}
