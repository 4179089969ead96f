#include "CAutoChangeSignals.h"

#include "CAutoDispatchTable.h"
#include "CTarvik.h"
#include "CTarvikAppAutoProxy.h"
#include "IClock.h"

#include <algorithm>
#include <cmath>

namespace {

using Table = CAutoDispatchTable;

QString NameOf(std::string_view name)
{
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

bool Same(const QVariant& a, const QVariant& b)
{
    // A NaN reading that stays NaN is no change.
    if (a.metaType() == QMetaType::fromType<double>() && b.metaType() == QMetaType::fromType<double>() &&
        std::isnan(a.toDouble()) && std::isnan(b.toDouble()))
        return true;
    return a == b;
}

QString SearchReason(qint32 result)
{
    switch (result) {
    case CTarvik::SearchFound:
        return QStringLiteral("found");
    case CTarvik::SearchNotFound:
        return QStringLiteral("not found");
    default:
        break;
    }
    return QStringLiteral("aborted, or the port or box was lost");
}

}  // namespace

CAutoChangeSignals::CAutoChangeSignals(CTarvikAppAutoProxy& proxy, ITimerService& timers, const IClock& clock,
                                       ISink& sink)
    : m_proxy(proxy), m_timers(timers), m_clock(clock), m_sink(sink)
{
    m_timers.SetOwner(this);
    m_sent = Snapshot();
}

CAutoChangeSignals::~CAutoChangeSignals()
{
    m_timers.Kill(TimerFlush);
    m_timers.Kill(TimerProgress);
    // The service outlives this object (a server makes one per connection).
    m_timers.SetOwner(nullptr);
}

QVariantMap CAutoChangeSignals::Snapshot() const
{
    QVariantMap values;
    for (const Table::Member& member : Table::Members()) {
        if (member.kind != Table::Kind::Property || !member.emitsChanged)
            continue;
        const QVariant value = m_proxy.Invoke(member.dispid, Table::FlagPropertyGet, {}).value;
        values.insert(NameOf(member.name), value);
        if (!member.alias.empty())
            values.insert(NameOf(member.alias), Table::Coerce(value, member.aliasType).value_or(value));
    }
    return values;
}

void CAutoChangeSignals::OnModelEvent(const ModelEvent& event)
{
    switch (event.id) {
    case CTarvik::EventSweepStarted:
        m_sweepRunning = true;
        if (m_job == Job::None)
            StartJob(m_proxy.Model() != nullptr && m_proxy.Model()->IsSweepForSearch() ? Job::Search
                                                                                       : Job::Sweep);
        break;
    case CTarvik::EventSearchStarted:
    case CTarvik::EventSearchFine:
        // A search that finds the lock at once enters its fine phase
        // without announcing its start.
        if (m_job == Job::None)
            StartJob(Job::Search);
        break;
    case CTarvik::EventSearchProgress:
        if (m_job == Job::None)
            StartJob(Job::Search);
        m_searchFrq = event.value;
        break;
    case CTarvik::EventSweepStopped:
        if (m_job == Job::Sweep) {
            // The sweep's own state says how it ended, never a count.
            const CTarvik* model = m_proxy.Model();
            const CFreqSweep::State state = model ? model->GetSweepState() : CFreqSweep::State::Aborted;
            const bool complete = state == CFreqSweep::State::Done;
            m_sentStep = {};
            SendProgress();
            m_sink.Finished(JobName(Job::Sweep), complete ? SweepCompleted : SweepAborted,
                            QString::fromLatin1(CFreqSweep::EndText(state)));
            EndJob();
        }
        m_sweepRunning = false;
        break;
    case CTarvik::EventSearchFinished:
        // Every end of a search is told, an abort with none running too.
        m_sink.Finished(JobName(Job::Search), event.code, SearchReason(event.code));
        EndJob();
        break;
    default:
        break;
    }
    Changed();
}

void CAutoChangeSignals::OnTimer(unsigned id)
{
    if (id == TimerProgress) {
        SendProgress();
        // No event marks a sweep's samples: their count and the last
        // frequency are looked at on this beat.
        Changed();
        return;
    }
    if (id != TimerFlush)
        return;
    if (m_pending) {
        Flush();
        return;
    }
    m_timers.Kill(TimerFlush);
    m_flushArmed = false;
}

void CAutoChangeSignals::Changed()
{
    m_pending = true;
    if (m_flushArmed)
        return;
    // Nothing went out for a whole interval: this one goes at once, and the
    // interval starts.
    Flush();
    m_flushArmed = m_timers.Arm(TimerFlush, MinIntervalMs);
}

void CAutoChangeSignals::Flush()
{
    m_pending = false;
    const QVariantMap now = Snapshot();
    QVariantMap changed;
    for (auto it = now.constBegin(); it != now.constEnd(); ++it)
        if (!Same(m_sent.value(it.key()), it.value()))
            changed.insert(it.key(), it.value());
    m_sent = now;
    if (!changed.isEmpty())
        m_sink.PropertiesChanged(changed);
}

void CAutoChangeSignals::StartJob(Job job)
{
    m_job = job;
    m_jobStart = m_clock.Now();
    m_sentStep = {};
    m_searchFrq = 0.0;
    if (const CTarvik* model = m_proxy.Model())
        m_searchFrq = model->GetSearchStartFrq();
    SendProgress();
    m_timers.Arm(TimerProgress, ProgressPeriodMs);
}

void CAutoChangeSignals::EndJob()
{
    m_job = Job::None;
    m_timers.Kill(TimerProgress);
}

CAutoChangeSignals::Step CAutoChangeSignals::CurrentStep() const
{
    const CTarvik* model = m_proxy.Model();
    if (model == nullptr)
        return {};
    if (m_sweepRunning) {
        // Sample i of n, each step taking the step time.
        const CSweepBuffer& buffer = model->GetSweepBuffer();
        const quint32 done = buffer.Count();
        const quint32 total = buffer.Capacity();
        const double stepSeconds = std::max(model->GetSearchStepTime(), 0) / 1000.0;
        return {done, total, static_cast<double>(total - std::min(done, total)) * stepSeconds};
    }
    // The lock scan tries the range from its start upward: per mille of
    // the range, the time left estimated from the time taken so far.
    constexpr quint32 total = 1000;
    const double start = model->GetSearchStartFrq();
    const double span = model->GetSearchEndFrq() - start;
    const double fraction = span > 0.0 ? std::clamp((m_searchFrq - start) / span, 0.0, 1.0) : 0.0;
    const double elapsed = std::chrono::duration<double>(m_clock.Now() - m_jobStart).count();
    const double remaining = fraction > 0.0 ? elapsed * (1.0 - fraction) / fraction : -1.0;
    return {static_cast<quint32>(std::lround(fraction * total)), total, remaining};
}

void CAutoChangeSignals::SendProgress()
{
    const Step step = CurrentStep();
    if (m_job == Job::None || (step == m_sentStep && m_sentStep.total != 0))
        return;
    m_sentStep = step;
    m_sink.Progress(JobName(m_job), step.done, step.total, step.remainingSeconds);
}

QString CAutoChangeSignals::JobName(Job job)
{
    return job == Job::Sweep ? QStringLiteral("sweep") : QStringLiteral("search");
}
