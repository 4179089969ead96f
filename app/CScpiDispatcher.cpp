/*
 * Turns each parsed SCPI unit into a call on the automation proxy, and turns the proxy's outcome
 * back into SCPI answers or queued errors. Execute sends common commands to Common and looks every
 * other header up in the tree. Rows without a member go to Own; the rest go to Member, which picks
 * Get, Put or Call by the row's form and checks the lock only before changes. Values pass between
 * SCPI and the table through NumberOf, Limit and the row's scale, and Report maps each proxy error
 * onto a SCPI error. OperationPending and Complete release a session held by *OPC? or *WAI once
 * the model is idle.
 */
#include "CScpiDispatcher.h"

#include "CAutoDispatchTable.h"
#include "CScpiLock.h"
#include "CScpiSession.h"
#include "CTarvik.h"
#include "CTarvikAppAutoProxy.h"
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

// Only these four tree units have suffixes. Any other unit, a flag included, gives nullopt, so
// NumberOf refuses any suffix on it.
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
    // Only these exact short and long spellings match. Any other word gives nullopt, which each
    // caller turns into IllegalParameterValue.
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
    // Character data counts as ON or OFF only on a flag row. ON on a frequency row falls through
    // to Limit and is refused there.
    if (param.kind == ScpiParam::Kind::Character) {
        if (row.unit == Tree::Unit::Flag && (param.text == "ON" || param.text == "OFF"))
            value = param.text == "ON" ? 1.0 : 0.0;
        else if (const std::optional<double> limit = Limit(row, model, param.text))
            value = *limit;
        else
            return Refuse(E::IllegalParameterValue, Header(row) + " does not take " + param.text);
    } else if (param.kind == ScpiParam::Kind::Numeric) {
        // A suffix scales the number into the base unit before the row's scale is applied: if
        // Factor gives 1000 for the suffix, 2.5 becomes 2500.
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
    // A Bool member takes any nonzero value as true and skips the scale, so 0.5 sets it. Other
    // types get the value times row.scale, so 2.5 with scale 1000 sends 2500.
    if (type == Table::Type::Bool)
        return {QVariant(value != 0.0), 0, {}};
    return {QVariant(value * row.scale), 0, {}};
}

}  // namespace

bool CScpiDispatcher::Report(CScpiSession& session, const Result& result, const Row& row)
{
    // Only Error::None returns true. Every other outcome queues exactly one error and returns
    // false, so callers answer only on success.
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

std::string CScpiDispatcher::ValueText(const QVariant& value, const Row& row)
{
    // The QVariant's runtime type picks the text form. A Double is divided by the row's scale, the
    // inverse of NumberOf, so 2500 with scale 1000 reads back as 2.5.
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
        // QVariantMap iterates in ascending key order, so the pairs come out sorted by name.
        // Nested values use a default Row, not this row's scale.
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            text += (text.empty() ? "" : ",") + it.key().toStdString() + "," + ValueText(it.value(), Row{});
        return text;
    }
    default:
        break;
    }
    // Other types, such as integers, are divided as doubles when the row is scaled. Unscaled, they
    // print as whole numbers, so 2500 stays 2500.
    if (row.scale != 1.0)
        return ScpiFormat::Number(value.toDouble() / row.scale);
    return NumberText::Integer(value.toLongLong());
}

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
    // An armed *OPC sets its event bit and is disarmed. Only a waiting *OPC? gets the answer 1,
    // and the wait is cleared for *WAI too.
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
    // A free lock, or one held by this session, admits the change. Only another holder blocks it,
    // and the error names that holder's peer.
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
    // wrongForm separates an unknown header from one that exists only in the other form, query or
    // command, and that choice changes the error text.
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

void CScpiDispatcher::Member(CScpiSession& session, const Row& row, const ScpiCommand& command,
                             std::vector<std::string>& answers)
{
    const Table::Member* member = Table::FindByName(row.member);
    if (member == nullptr) {
        session.PushError(E::ExecutionError, Header(row) + " is not served by this program");
        return;
    }
    // The lock guards only changes: a setting's write and a job need Admitted. Setting queries,
    // status values and reads are open to every client.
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
    // A setting query with one word, such as MAX, answers the limit straight from Limit without
    // calling the proxy. The limit is already in SCPI units, so no scale is undone.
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
    // A failed conversion has already queued its error. Report's result goes unused because a
    // write has no answer.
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
