#pragma once

#include "CScpiInputFramer.h"
#include "CScpiSession.h"
#include "ScpiCommand.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

class CScpiDispatcher;
class QTcpSocket;

// One client on its socket, on the owner thread and never blocking it:
// bytes are framed into messages, each parsed and run unit by unit through
// the dispatcher, a bounded number per turn of the event loop so that a
// flood from one client cannot starve the others. A unit that waits (*OPC?,
// *WAI) holds this client's later commands until the operation ends.
// Memory is bounded: the socket's read buffer and the framer are capped,
// reading pauses while answers pile up, and a client that lets them pile up
// past MaxOutputBytes, lies about a block or stays silent past the idle
// time is closed.
class CScpiConnection final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 ReadBufferBytes = 256 * 1024;
    static constexpr std::size_t MaxQueuedBytes = 2 * CScpiInputFramer::MaxMessageBytes;
    static constexpr qint64 PauseOutputBytes = 1 << 20;
    static constexpr qint64 MaxOutputBytes = 16 << 20;
    static constexpr int UnitsPerTurn = 64;
    static constexpr int WaitPollMs = 50;

    using Log = std::function<void(const std::string&)>;

    // Takes the socket (connected). `idleMs` 0: no idle time-out.
    CScpiConnection(QTcpSocket* socket, int id, std::string peer, CScpiDispatcher& dispatcher, int idleMs,
                    Log log);
    ~CScpiConnection() override;

    const CScpiSession& Session() const { return m_session; }
    // A sweep or search may have ended: waits and armed *OPC are looked at.
    void OperationChanged();
    void Close(const std::string& why);

signals:
    void closed(CScpiConnection* connection);

private:
    void OnReadyRead();
    void Schedule();
    void Process();
    bool Step();
    void Pull();
    void Take();
    void Flush();
    void OnIdle();

    QTcpSocket* m_socket;
    CScpiSession m_session;
    CScpiDispatcher& m_dispatcher;
    Log m_log;
    CScpiInputFramer m_framer;
    ScpiProgram m_program;
    std::size_t m_next = 0;
    bool m_inMessage = false;
    std::vector<std::string> m_answers;
    bool m_scheduled = false;
    bool m_closing = false;
    int m_idleMs;
    QTimer m_idle;
    QTimer m_waitPoll;
};
