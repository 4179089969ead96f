#pragma once

#include "ITimerService.h"
#include "ModelEvent.h"

#include <QString>
#include <QVariantMap>

#include <chrono>
#include <cstdint>

class CTarvikAppAutoProxy;
class IClock;

// The automation interface's signals, driven by the model's events:
// PropertiesChanged for every property whose value changed, at most one
// per property every MinIntervalMs (the first change goes out at once, the
// ones after it are gathered on a timer); Progress while a sweep or search
// runs and Finished with its outcome. Runs on the owner thread; the model's
// events reach it there through the automation object.
//
// A sweep sends no event per sample, so while a job runs the progress
// timer also stands for "something changed" (sample count, last frequency).
class CAutoChangeSignals final : public ITimerOwner {
public:
    class ISink {
    public:
        virtual void PropertiesChanged(const QVariantMap& changed) = 0;
        virtual void Progress(const QString& job, quint32 done, quint32 total, double remainingSeconds) = 0;
        virtual void Finished(const QString& job, qint32 result, const QString& reason) = 0;

    protected:
        ~ISink() = default;
    };

    // At most 20 PropertiesChanged per second for any one property.
    static constexpr unsigned MinIntervalMs = 50;
    static constexpr unsigned ProgressPeriodMs = 250;
    enum TimerId : unsigned {
        TimerFlush = 1,
        TimerProgress = 2,
    };
    // Finished results: a search's own codes (0 found, 1 not found,
    // 2 aborted); a sweep's 0 completed, 2 aborted.
    static constexpr qint32 SweepCompleted = 0;
    static constexpr qint32 SweepAborted = 2;

    // `timers` gets this object as its owner.
    CAutoChangeSignals(CTarvikAppAutoProxy& proxy, ITimerService& timers, const IClock& clock, ISink& sink);
    ~CAutoChangeSignals();
    CAutoChangeSignals(const CAutoChangeSignals&) = delete;
    CAutoChangeSignals& operator=(const CAutoChangeSignals&) = delete;

    void OnModelEvent(const ModelEvent& event);
    // Something may have changed without a model event (a write of a
    // display option over the bus): sends now or when the interval is up.
    void Changed();
    void OnTimer(unsigned id) override;

    // Every property that announces its changes, by its served names.
    QVariantMap Snapshot() const;

private:
    // "; N points were read before their step time was up", or empty.
    QString EarlyPoints() const;

    enum class Job {
        None,
        Sweep,
        Search,
        Find
    };
    struct Step {
        quint32 done = 0;
        quint32 total = 0;
        double remainingSeconds = 0.0;
        bool operator==(const Step&) const = default;
    };

    void Flush();
    void StartJob(Job job);
    void EndJob();
    Step CurrentStep() const;
    void SendProgress();
    static QString JobName(Job job);

    CTarvikAppAutoProxy& m_proxy;
    ITimerService& m_timers;
    const IClock& m_clock;
    ISink& m_sink;

    QVariantMap m_sent;  // the values last sent (or first seen)
    bool m_pending = false;
    bool m_flushArmed = false;

    Job m_job = Job::None;
    bool m_sweepRunning = false;
    std::chrono::nanoseconds m_jobStart{0};
    double m_searchFrq = 0.0;  // the frequency a search tries now
    Step m_sentStep;
};
