// CScpiDispatcher: the IEEE 488.2 common commands and the server's own
// commands (error queue, data format, lock).

#include "CScpiDispatcher.h"

#include "CAutoDispatchTable.h"
#include "CScpiLock.h"
#include "CScpiSession.h"
#include "CTarvikAppAutoProxy.h"
#include "InstrumentSettings.h"
#include "NumberText.h"
#include "ScpiErrors.h"

#include <cmath>
#include <optional>

namespace {

using Table = CAutoDispatchTable;
using Tree = CScpiTree;
using Row = Tree::Row;
using Result = CTarvikAppAutoProxy::Result;
namespace E = ScpiErrors;

std::string Header(const Row& row)
{
    return Tree::ShortForm(row.pattern);
}

std::string Integer(std::int64_t value)
{
    return NumberText::Integer(value);
}

std::optional<std::uint8_t> Mask(const ScpiCommand& command)
{
    // Accepts exactly one plain number with no suffix, rounded to the nearest integer. 12.6 gives
    // 13; 255.6 rounds to 256 and is refused; NaN also fails the negated range test.
    if (command.params.size() != 1 || command.params[0].kind != ScpiParam::Kind::Numeric ||
        !command.params[0].suffix.empty())
        return std::nullopt;
    const double value = std::nearbyint(command.params[0].number);
    if (!(value >= 0.0 && value <= 255.0))
        return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

}  // namespace

CScpiDispatcher::Flow CScpiDispatcher::Common(CScpiSession& session, const ScpiCommand& command,
                                              std::vector<std::string>& answers)
{
    // The name has no asterisk, and the messages add it back. Each branch matches on the form,
    // query or not, and on whether parameters are allowed.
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
        // Any fault in count, kind, suffix or range gives the same DataOutOfRange error.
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
        // StatusByte is told whether this unit has already queued an answer.
        answers.push_back(Integer(session.StatusByte(!answers.empty())));
    } else if (name == "OPC" && bare) {
        // With nothing pending, *OPC? answers 1 and *OPC sets the event bit now. Otherwise *OPC
        // arms for Complete, and only *OPC? holds the session with Flow::Wait.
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
        // *WAI never answers; it only holds the session while a sweep or search runs.
        if (!OperationPending())
            return Flow::Done;
        session.SetWaiting(CScpiSession::Wait::Wai);
        return Flow::Wait;
    } else if (name == "TST" && q && bare) {
        const Result detected =
            m_proxy.Invoke(Table::FindByName("InstrConnected")->dispid, Table::FlagPropertyGet, {});
        // The self-test result is the inverse of the connection check: 0 means the box answered,
        // and 1 means it did not, with an error also queued.
        const bool ok = detected.value.toInt() != 0;
        if (!ok)
            session.PushError(E::HardwareError, "the box does not answer");
        answers.push_back(ok ? "0" : "1");
    } else if (name == "OPT" && q && bare) {
        answers.push_back("0");
    } else {
        // A known name in the wrong form, such as *RST?, lands here too. Without parameters it is
        // an undefined header; with them it is a refused parameter.
        session.PushError(bare ? E::UndefinedHeader : E::ParameterNotAllowed,
                          "*" + name + (q ? "?" : "") + (bare ? " is not served" : " takes no parameters"));
    }
    return Flow::Done;
}

void CScpiDispatcher::Reset(CScpiSession& session)
{
    // *RST changes settings, so it obeys the lock like any write.
    if (!Admitted(session))
        return;
    // The instrument's defaults, each through its member as a client would
    // set it; the first refusal (a running sweep or search) stops the rest.
    const InstrumentSettings d{};
    struct Step {
        const char* member;
        QVariantList args;
    };
    // Steps run in this order, and any step applied before a refusal stays applied. SetSearchRange
    // takes start, end and step together, and the step time is divided by 1000 on the way in.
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
    // The data format is reset before any member is called, so it returns to REAL,64 even when a
    // step is refused.
    session.SetFormat(CScpiSession::DataFormat::Real64);
    for (const Step& step : steps) {
        const Table::Member* member = Table::FindByName(step.member);
        // The table's kind decides whether a step is a method call or a property write.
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
    // FORM parses its own parameters; every other own command takes none.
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
        // Pops until the queue is empty, so the answer lists every queued error in order,
        // comma-separated, and leaves the queue empty.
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
        // Lock queues CommandProtected when another client holds the lock. LockRequest reports the
        // same attempt as 1 or 0 without an error.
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
        // NONE when free, SELF when this session holds the lock, OTHER otherwise.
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
    // A setting needs one or two parameters, the first a word. An empty list is a missing
    // parameter; anything else malformed is an illegal value.
    if (p.empty() || p.size() > 2 || p[0].kind != ScpiParam::Kind::Character) {
        session.PushError(p.empty() ? E::MissingParameter : E::IllegalParameterValue,
                          "FORM takes REAL,64 or ASCii");
        return;
    }
    const bool real = p[0].text == "REAL";
    const bool ascii = p[0].text == "ASC" || p[0].text == "ASCII";
    // The length is optional and must be a plain number. REAL accepts only 64 and ASCII any
    // number, so REAL,32 is refused and ASC,8 is accepted.
    const bool lengthOk = p.size() == 1 || (p[1].kind == ScpiParam::Kind::Numeric && p[1].suffix.empty() &&
                                            (ascii || p[1].number == 64.0));
    if ((!real && !ascii) || !lengthOk) {
        session.PushError(E::IllegalParameterValue, "FORM takes REAL,64 or ASCii");
        return;
    }
    session.SetFormat(real ? CScpiSession::DataFormat::Real64 : CScpiSession::DataFormat::Ascii);
}
