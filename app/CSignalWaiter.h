#pragma once

#include <atomic>
#include <csignal>
#include <functional>
#include <thread>

// Ctrl-C and SIGTERM for the console and the headless server: the signals
// are blocked in every thread (BlockStopSignals before any thread starts),
// and one thread of this object waits for them and hands each to the Qt
// event loop of the owner thread, where `onSignal` runs.
class CSignalWaiter {
public:
    // SIGINT and SIGTERM.
    static sigset_t StopSignals();
    // Blocks them in the calling thread and every thread it starts later.
    static void BlockStopSignals();

    explicit CSignalWaiter(std::function<void(int signal)> onSignal);
    ~CSignalWaiter();
    CSignalWaiter(const CSignalWaiter&) = delete;
    CSignalWaiter& operator=(const CSignalWaiter&) = delete;

private:
    std::function<void(int)> m_onSignal;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};
