/*
 * Installs handlers for SIGINT and SIGTERM that write a byte into a non-blocking pipe. A
 * QSocketNotifier on the read end wakes the event loop, and OnReadable calls onStop there. The
 * handler reaches the pipe only through g_writeFd. The destructor restores the saved handlers
 * before closing the pipe.
 */
#include "CStopSignalNotifier.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

// A signal handler can reach nothing but process-wide state: the pipe's
// write end, and the handlers to put back.
volatile sig_atomic_t g_writeFd = -1;
struct sigaction g_previousInt {};
struct sigaction g_previousTerm {};

void OnStopSignal(int)
{
    // write may change errno; restoring it keeps the interrupted code's errno intact.
    const int savedErrno = errno;
    const char byte = 's';
    if (g_writeFd >= 0)
        (void)!::write(g_writeFd, &byte, 1);
    errno = savedErrno;
}

}  // namespace

CStopSignalNotifier::CStopSignalNotifier(std::function<void()> onStop, QObject* parent)
    : QObject(parent), m_onStop(std::move(onStop))
{
    // O_NONBLOCK keeps the handler's write from blocking on a full pipe, and lets OnReadable's
    // loop end once the pipe is empty.
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(m_pipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { OnReadable(); });
    // Set before the handlers are installed, so a signal that arrives right away finds the write
    // end.
    g_writeFd = m_pipe[1];

    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // The old handlers are saved so that the destructor can put them back.
    m_active = ::sigaction(SIGINT, &action, &g_previousInt) == 0 &&
               ::sigaction(SIGTERM, &action, &g_previousTerm) == 0;
    // A signal that came while they were blocked is delivered now.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

CStopSignalNotifier::~CStopSignalNotifier()
{
    // m_pipe[0] stays -1 when pipe2 failed; in that case nothing was installed and nothing is
    // undone.
    if (m_pipe[0] >= 0) {
        ::sigaction(SIGINT, &g_previousInt, nullptr);
        ::sigaction(SIGTERM, &g_previousTerm, nullptr);
        // Cleared after the handlers are restored, so no handler of ours writes to a closed
        // descriptor.
        g_writeFd = -1;
        m_notifier.reset();
        ::close(m_pipe[0]);
        ::close(m_pipe[1]);
    }
}

void CStopSignalNotifier::OnReadable()
{
    char bytes[16];
    bool stop = false;
    // Drains every pending byte. Several signals that arrive before the loop reads give a single
    // onStop call.
    while (::read(m_pipe[0], bytes, sizeof bytes) > 0)
        stop = true;
    if (stop && m_onStop)
        m_onStop();
}
