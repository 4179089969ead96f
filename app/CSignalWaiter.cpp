/*
 * Blocks SIGINT and SIGTERM so that no thread takes them by default. A thread owned by the object
 * then waits for them and posts each one to the thread of the Qt application object, where
 * m_onSignal runs.
 */
#include "CSignalWaiter.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <pthread.h>
#include <time.h>

sigset_t CSignalWaiter::StopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

void CSignalWaiter::BlockStopSignals()
{
    const sigset_t set = StopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

CSignalWaiter::CSignalWaiter(std::function<void(int)> onSignal) : m_onSignal(std::move(onSignal))
{
    m_thread = std::thread([this] {
        const sigset_t set = StopSignals();
        // Short slices, so the destructor never waits long for the thread.
        while (!m_done.load()) {
            timespec slice{0, 100L * 1000 * 1000};
            // Returns the signal number, or -1 when the 100 ms slice passes with none pending; the
            // loop then checks m_done again.
            const int signal = sigtimedwait(&set, nullptr, &slice);
            if (signal > 0)
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [this, signal] { m_onSignal(signal); },
                    Qt::QueuedConnection);
        }
    });
}

// Setting m_done lets the thread finish its current slice; join then waits at most about 100 ms.
CSignalWaiter::~CSignalWaiter()
{
    m_done = true;
    m_thread.join();
}
