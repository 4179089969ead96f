/*
 * The socket's signals drive the work. readyRead runs Process at once unless a run is already
 * queued, bytesWritten queues a run, and disconnection closes the connection. Process runs Step at
 * most UnitsPerTurn times. Each Step runs one command of the current program, sends the message's
 * answers when it ends, or reads and parses the next framed item. A command that must wait starts
 * m_waitPoll, and OperationChanged completes the wait through the dispatcher and resumes
 * processing. Close stops the timers and the socket and emits closed.
 */
#include "CScpiConnection.h"

#include "CScpiDispatcher.h"
#include "CScpiParser.h"
#include "ScpiErrors.h"

#include <QTcpSocket>

CScpiConnection::CScpiConnection(QTcpSocket* socket, int id, std::string peer, CScpiDispatcher& dispatcher,
                                 int idleMs, Log log)
    : m_socket(socket), m_session(id, std::move(peer)), m_dispatcher(dispatcher), m_log(std::move(log)),
      m_idleMs(idleMs)
{
    // As a child the socket is deleted together with this object.
    m_socket->setParent(this);
    m_socket->setReadBufferSize(ReadBufferBytes);
    // Answers go out at once: a client waits for each before it asks again.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(m_socket, &QTcpSocket::readyRead, this, &CScpiConnection::OnReadyRead);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &CScpiConnection::Schedule);
    connect(m_socket, &QTcpSocket::disconnected, this, [this] { Close({}); });
    m_idle.setSingleShot(true);
    connect(&m_idle, &QTimer::timeout, this, &CScpiConnection::OnIdle);
    if (m_idleMs > 0)
        m_idle.start(m_idleMs);
    m_waitPoll.setInterval(WaitPollMs);
    connect(&m_waitPoll, &QTimer::timeout, this, &CScpiConnection::OperationChanged);
    // Bytes that arrived before the signals were connected would otherwise raise no readyRead.
    if (m_socket->bytesAvailable() > 0)
        Schedule();
}

CScpiConnection::~CScpiConnection() = default;

void CScpiConnection::Close(const std::string& why)
{
    // Close can be reached again, for instance through the disconnected signal; the flag turns
    // every later call into a no-op.
    if (m_closing)
        return;
    m_closing = true;
    m_idle.stop();
    m_waitPoll.stop();
    if (!why.empty() && m_log)
        m_log("SCPI: closed the connection of " + m_session.Peer() + ": " + why);
    m_socket->abort();
    emit closed(this);
}

void CScpiConnection::OnReadyRead()
{
    if (m_idleMs > 0)
        m_idle.start(m_idleMs);
    // At once: a query's answer should not wait for another turn of the loop.
    if (!m_scheduled && !m_closing)
        Process();
}

void CScpiConnection::OnIdle()
{
    // A client waiting for an operation is not idle.
    if (m_session.Waiting() != CScpiSession::Wait::None) {
        // A waiting client gets a full new idle period.
        m_idle.start(m_idleMs);
        return;
    }
    // The text is in whole seconds: 30000 ms reads "idle for 30 s", and 1500 ms reads "1 s".
    Close("idle for " + std::to_string(m_idleMs / 1000) + " s");
}

void CScpiConnection::OperationChanged()
{
    // While the operation is pending the poll keeps running.
    if (m_closing || m_dispatcher.OperationPending())
        return;
    m_waitPoll.stop();
    // An armed *OPC is completed even without a wait, but only a waiting client is rescheduled,
    // since only its commands were held.
    if (m_session.OpcArmed() || m_session.Waiting() != CScpiSession::Wait::None) {
        const bool waited = m_session.Waiting() != CScpiSession::Wait::None;
        m_dispatcher.Complete(m_session, m_answers);
        if (waited)
            Schedule();
    }
}

void CScpiConnection::Schedule()
{
    if (m_scheduled || m_closing)
        return;
    m_scheduled = true;
    // Queued so that the run happens on a later turn of the loop; m_scheduled keeps it to one
    // queued run.
    QMetaObject::invokeMethod(this, &CScpiConnection::Process, Qt::QueuedConnection);
}

void CScpiConnection::Process()
{
    m_scheduled = false;
    // Using up all 64 units without Step returning false means work remains, so another run is
    // queued.
    for (int budget = UnitsPerTurn; budget > 0 && !m_closing; --budget)
        if (!Step())
            return;
    Schedule();  // more to do: after the other clients' turn
}

// One unit, or one message taken in; false when nothing can go on now.
bool CScpiConnection::Step()
{
    // While a wait is open, no later command, flush or read takes place.
    if (m_session.Waiting() != CScpiSession::Wait::None)
        return false;
    if (m_socket->bytesToWrite() > PauseOutputBytes)
        return false;  // bytesWritten brings us back
    if (m_next < m_program.commands.size()) {
        const CScpiDispatcher::Flow flow =
            m_dispatcher.Execute(m_session, m_program.commands[m_next++], m_answers);
        if (flow == CScpiDispatcher::Flow::Wait) {
            m_waitPoll.start();
            return false;
        }
        return true;
    }
    // One step after the last command sends the answers of the whole message.
    if (m_inMessage) {
        m_inMessage = false;
        Flush();
        return true;
    }
    if (!m_framer.HasItem())
        Pull();
    if (!m_framer.HasItem())
        return false;
    Take();
    return true;
}

void CScpiConnection::Pull()
{
    char chunk[16384];
    // Reading stops at a complete item, at the framer's cap or when the socket is empty; the rest
    // stays in the socket's capped buffer.
    while (m_framer.BufferedBytes() < MaxQueuedBytes && !m_framer.HasItem() &&
           m_socket->bytesAvailable() > 0) {
        const qint64 got = m_socket->read(chunk, sizeof chunk);
        if (got <= 0)
            break;
        m_framer.Feed(std::string_view(chunk, static_cast<std::size_t>(got)));
    }
}

void CScpiConnection::Take()
{
    CScpiInputFramer::Item item = m_framer.Take();
    switch (item.kind) {
    case CScpiInputFramer::Item::Kind::Message:
        m_program = CScpiParser::Parse(item.bytes);
        m_next = 0;
        m_inMessage = true;
        // A parse error is queued on the session, but m_inMessage is still set, so the message
        // ends with a flush as usual.
        if (m_program.error != 0)
            m_session.PushError(m_program.error, m_program.detail);
        break;
    case CScpiInputFramer::Item::Kind::Overrun:
        m_session.PushError(ScpiErrors::InputBufferOverrun, "a program message over 1 MiB was dropped");
        break;
    case CScpiInputFramer::Item::Kind::LyingBlock:
        // A block that claims more than the framer accepts ends the connection instead of only
        // queueing an error.
        Close("a block longer than 1 MiB");
        break;
    }
}

void CScpiConnection::Flush()
{
    if (m_answers.empty())
        return;
    std::string text;
    // The answers are joined by ';' and end with one newline: "1" and "2.5" go out as "1;2.5\n". A
    // message with no answers sends nothing.
    for (std::size_t i = 0; i < m_answers.size(); ++i) {
        if (i > 0)
            text.push_back(';');
        text += m_answers[i];
    }
    text.push_back('\n');
    m_answers.clear();
    m_socket->write(text.data(), static_cast<qint64>(text.size()));
    m_socket->flush();  // now, not on the next turn of the loop
    // The check follows the flush, so only bytes the peer has not taken count toward the 16 MiB
    // limit.
    if (m_socket->bytesToWrite() > MaxOutputBytes)
        Close("it does not read its answers");
}
