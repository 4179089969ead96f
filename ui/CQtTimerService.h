#pragma once

#include "ITimerService.h"

#include <QObject>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

class QTimer;

// ITimerService on QTimer: one QTimer per id, living on the thread that
// created the service (the owner's thread). Arm() and Kill() may be called
// from any thread; off the owner's thread they are queued to it. OnTimer runs
// on the owner's thread, and a tick of a timer killed or re-armed in the
// meantime is dropped.
class CQtTimerService final : public QObject, public ITimerService {
    Q_OBJECT
public:
    explicit CQtTimerService(QObject* parent = nullptr);
    ~CQtTimerService() override;

    void SetOwner(ITimerOwner* owner) override;
    bool Arm(unsigned id, unsigned ms) override;
    void Kill(unsigned id) override;

    // Whether timer `id` is armed (as seen by the latest arm/kill call).
    bool IsArmed(unsigned id) const;

private:
    struct State {
        std::uint64_t generation = 0;
        bool armed = false;
    };

    void applyArm(unsigned id, unsigned ms, std::uint64_t generation);
    void applyKill(unsigned id, std::uint64_t generation);
    void onTimeout(unsigned id);
    bool onOwnerThread() const;

    mutable std::mutex m_mutex;
    std::map<unsigned, State> m_states;    // guarded by m_mutex
    std::map<unsigned, QTimer*> m_timers;  // owner's thread only
    ITimerOwner* m_owner = nullptr;
};
