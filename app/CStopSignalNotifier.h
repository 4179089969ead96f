#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

// Turns SIGINT and SIGTERM into a call on the Qt event loop's thread, so a
// signal can end the window as its close box does (saving what closing
// saves). The handler only writes a byte to a pipe (async-signal-safe); the
// loop reads it and calls onStop once per signal. The signals are unblocked
// for the creating thread, so one that waited blocked arrives now. One
// object at a time; the previous handlers come back when it goes.
class CStopSignalNotifier : public QObject {
public:
    explicit CStopSignalNotifier(std::function<void()> onStop, QObject* parent = nullptr);
    ~CStopSignalNotifier() override;
    CStopSignalNotifier(const CStopSignalNotifier&) = delete;
    CStopSignalNotifier& operator=(const CStopSignalNotifier&) = delete;

    // False when the pipe or the handlers could not be set up.
    bool IsActive() const { return m_active; }

private:
    void OnReadable();

    std::function<void()> m_onStop;
    int m_pipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_active = false;
};
