/*
 * Runs late-bound automation calls as rows of the dispatch table against whichever model the
 * object reaches now: the dialog's, or else the one handed in. Invoke checks the member, its flags
 * and the argument count, then Put or Call coerces the arguments, calls the row and turns a model
 * refusal into the table's error with a reason that names the member. Hold and LetGo count
 * clients, take the application lock once per hold, and register the object with the dialog while
 * the count is above zero. After each change of dialog or model, Rebind moves the one event link
 * to the model Model() now returns, and events raised on other threads are queued onto the
 * object's own thread.
 */
#include "CTarvikAppAutoProxy.h"

#include "CAppLock.h"
#include "CTarvik.h"
#include "CTarvikAppDlg.h"
#include "IWallClock.h"

#include <QMetaObject>
#include <QThread>

namespace {

using Table = CAutoDispatchTable;

// The text of Result::reason; for example, member "Gain" with reason "out of range" gives "Gain:
// out of range".
std::string Named(std::string_view member, const std::string& reason)
{
    return std::string(member) + ": " + reason;
}

// The model's refusal as the interface's error, naming the member; None
// when the model took the request.
Table::Error ErrorOf(const CTarvik::Refusal& refusal)
{
    // Invalid maps to Refused and Busy to Busy; None, and any value not listed, leaves the switch
    // and gives Error::None, so callers compare with None to decide whether to report.
    switch (refusal.kind) {
    case CTarvik::Refusal::Kind::Invalid:
        return Table::Error::Refused;
    case CTarvik::Refusal::Kind::Busy:
        return Table::Error::Busy;
    case CTarvik::Refusal::Kind::None:
        break;
    }
    return Table::Error::None;
}

}  // namespace

CTarvikAppAutoProxy::CTarvikAppAutoProxy(CTarvikAppDlg* dialog, const IWallClock& wallClock,
                                         CAppLock* appLock)
    : m_pDialog(dialog), m_appLock(appLock), m_wallClock(wallClock),
      m_eventContext(std::make_unique<QObject>())
{
    // Links to the dialog's model now, or to no model when the dialog is null.
    Rebind();
}

CTarvikAppAutoProxy::CTarvikAppAutoProxy(CTarvik& model, const IWallClock& wallClock, CAppLock* appLock)
    : m_pModel(&model), m_appLock(appLock), m_wallClock(wallClock),
      m_eventContext(std::make_unique<QObject>())
{
    Rebind();
}

CTarvikAppAutoProxy::~CTarvikAppAutoProxy()
{
    // Gives back every hold still out, so the lock is unlocked as often as this object locked it
    // and the dialog forgets the object, before the event link goes.
    while (m_holds > 0)
        LetGo();
    if (m_pSubscribed != nullptr)
        m_pSubscribed->Unsubscribe(CLink::To<&CTarvikAppAutoProxy::OnModelEvent>(this));
}

void CTarvikAppAutoProxy::SetDialog(CTarvikAppDlg* dialog)
{
    // The old dialog is cleared only if it still points here, so a dialog already handed to
    // another proxy keeps that one; the new dialog is registered only while a hold is out, as Hold
    // does it.
    if (m_pDialog && m_pDialog->GetAutoProxy() == this)
        m_pDialog->SetAutoProxy(nullptr);
    m_pDialog = dialog;
    if (m_pDialog && m_holds > 0)
        m_pDialog->SetAutoProxy(this);
    // Model() follows the dialog, so the link may have to move.
    Rebind();
}

CTarvikAppDlg* CTarvikAppAutoProxy::GetDialog() const
{
    return m_pDialog.data();
}

void CTarvikAppAutoProxy::SetModel(CTarvik* model)
{
    m_pModel = model;
    Rebind();
}

CTarvik* CTarvikAppAutoProxy::Model() const
{
    // QPointer turns null when the dialog is deleted, so a dialog that is gone falls back to
    // m_pModel.
    return m_pDialog ? m_pDialog->GetModel() : m_pModel;
}

void CTarvikAppAutoProxy::Hold()
{
    if (m_appLock != nullptr)
        m_appLock->Lock();
    // The lock is taken once per hold, but the dialog is registered only on the step from 0 to 1.
    if (++m_holds == 1 && m_pDialog)
        m_pDialog->SetAutoProxy(this);
}

void CTarvikAppAutoProxy::LetGo()
{
    // A LetGo with no hold out does nothing, so it never unlocks a lock this object did not take.
    if (m_holds == 0)
        return;
    if (m_appLock != nullptr)
        m_appLock->Unlock();
    if (--m_holds == 0 && m_pDialog && m_pDialog->GetAutoProxy() == this)
        m_pDialog->SetAutoProxy(nullptr);
}

void CTarvikAppAutoProxy::OnDialogDestroyed()
{
    // Cleared before Rebind so the link leaves the dialog's model for m_pModel, or for none.
    m_pDialog = nullptr;
    Rebind();
}

bool CTarvikAppAutoProxy::IsWindowShown() const
{
    return m_pDialog ? m_pDialog->isVisible() : false;
}

void CTarvikAppAutoProxy::ShowWindow(bool show)
{
    if (!m_pDialog)
        return;
    if (show)
        m_pDialog->showNormal();
    else
        m_pDialog->hide();
}

void CTarvikAppAutoProxy::Rebind()
{
    CTarvik* model = Model();
    // Calling it with the model unchanged does nothing, so repeated calls never subscribe twice.
    if (model == m_pSubscribed)
        return;
    if (m_pSubscribed != nullptr)
        m_pSubscribed->Unsubscribe(CLink::To<&CTarvikAppAutoProxy::OnModelEvent>(this));
    m_pSubscribed = model;
    if (m_pSubscribed != nullptr)
        m_pSubscribed->Subscribe(CLink::To<&CTarvikAppAutoProxy::OnModelEvent>(this));
}

int CTarvikAppAutoProxy::OnModelEvent(const EventRecord& record)
{
    // No Unsubscribe here; clearing the pointers keeps the destructor and Rebind from reaching the
    // model that is going. m_pModel is cleared only when it is the sender itself.
    if (record.id == CTarvik::EventDestroyed) {
        // The model is going and drops the link itself.
        if (record.sender == m_pSubscribed)
            m_pSubscribed = nullptr;
        if (m_pModel != nullptr && record.sender == m_pModel)
            m_pModel = nullptr;
        return 0;
    }
    // The lambda captures this copy by value, so the queued call does not depend on the record
    // once this returns.
    const ModelEvent event = ModelEvent::From(record);
    if (QThread::currentThread() == m_eventContext->thread())
        HandleModelEvent(event);
    else
        QMetaObject::invokeMethod(
            m_eventContext.get(), [this, event] { HandleModelEvent(event); }, Qt::QueuedConnection);
    return 0;
}

void CTarvikAppAutoProxy::HandleModelEvent(const ModelEvent& event)
{
    // For a queued event the timestamp is the time it is handled on this thread, not the time the
    // model raised it.
    if (event.id == CTarvik::EventSweepStarted)
        m_sweepTimestampMs = m_wallClock.NowMs();
    if (m_listener)
        m_listener(event);
}

// A property with the put flag takes exactly one argument. A read needs the get or method flag and
// no arguments, and without a model it answers the row's no-model value with Error::None. A method
// needs the method or get flag and exactly as many arguments as it has parameters.
CTarvikAppAutoProxy::Result CTarvikAppAutoProxy::Invoke(int dispid, int flags, const QVariantList& args)
{
    const Table::Member* member = Table::FindById(dispid);
    if (member == nullptr)
        return {Error::MemberNotFound, {}, {}};

    if (member->kind == Table::Kind::Property) {
        // Tested first, so flags that carry both put and get are a put.
        if ((flags & Table::FlagPropertyPut) != 0) {
            if (args.size() != 1)
                return {Error::BadParamCount, {}, {}};
            return Put(*member, args);
        }
        if ((flags & (Table::FlagPropertyGet | Table::FlagMethod)) == 0)
            return {Error::MemberNotFound, {}, {}};
        if (!args.isEmpty())
            return {Error::BadParamCount, {}, {}};
        CTarvik* model = Model();
        if (member->needs == Table::Needs::Model && model == nullptr)
            return {Error::None, Table::NoModelValue(*member), {}};
        return {Error::None, member->get({*this, model}), {}};
    }

    if ((flags & (Table::FlagMethod | Table::FlagPropertyGet)) == 0)
        return {Error::MemberNotFound, {}, {}};
    if (static_cast<std::size_t>(args.size()) != member->params.size())
        return {Error::BadParamCount, {}, {}};
    return Call(*member, args);
}

CTarvikAppAutoProxy::Result CTarvikAppAutoProxy::Put(const Table::Member& member, const QVariantList& args)
{
    // Refused before the value is even converted.
    if (member.access == Table::Access::ReadOnly)
        return {Error::ReadOnly, {}, Named(member.name, "the property is read-only")};
    Error error = Error::None;
    // On failure Coerce leaves its error in `error`, which goes back with no reason.
    const std::optional<QVariant> value = Table::Coerce(args.front(), member.type, &error);
    if (!value)
        return {error, {}, {}};
    // A write-ignored property still has its value checked, then succeeds without reaching the
    // model.
    if (member.access == Table::Access::WriteIgnored)
        return {Error::None, Table::Empty(), {}};
    CTarvik* model = Model();
    if (member.needs == Table::Needs::Model && model == nullptr)
        return {Error::None, Table::Empty(), {}};
    const CTarvik::Refusal refusal = member.put({*this, model}, *value);
    if (const Error refused = ErrorOf(refusal); refused != Error::None)
        return {refused, {}, Named(member.name, refusal.reason)};
    return {Error::None, Table::Empty(), {}};
}

CTarvikAppAutoProxy::Result CTarvikAppAutoProxy::Call(const Table::Member& member, const QVariantList& args)
{
    QVariantList converted;
    // Converts the arguments in order, each to its parameter's type; the first that fails ends the
    // call with its error.
    for (std::size_t i = 0; i < member.params.size(); ++i) {
        Error error = Error::None;
        const std::optional<QVariant> value =
            Table::Coerce(args[static_cast<qsizetype>(i)], member.params[i].type, &error);
        if (!value)
            return {error, {}, {}};
        converted.push_back(*value);
    }
    CTarvik* model = Model();
    // Checked after conversion, so bad arguments are reported even when there is no model.
    if (member.needs == Table::Needs::Model && model == nullptr)
        return {Error::None, Table::NoModelValue(member), {}};
    const Table::Answer answer = member.call({*this, model}, converted);
    if (const Error refused = ErrorOf(answer.refusal); refused != Error::None)
        return {refused, {}, Named(member.name, answer.refusal.reason)};
    // Void methods answer Empty() whatever the row returned.
    return {Error::None, member.type == Table::Type::Void ? Table::Empty() : answer.value, {}};
}
