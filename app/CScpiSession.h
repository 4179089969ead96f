#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

// What IEEE 488.2 keeps per instrument, kept per client: the error queue
// (bounded; a full queue ends in -350), the standard event status register
// with its enable mask, the service request enable mask, the data format of
// arrays and an armed *OPC.
class CScpiSession {
public:
    static constexpr std::size_t MaxErrors = 32;
    static constexpr std::uint8_t OperationComplete = 0x01;

    enum class DataFormat {
        Real64,
        Ascii,
    };
    // What a client waits for before its next command runs.
    enum class Wait {
        None,
        OpcQuery,  // *OPC?: answers 1 when the operation ends
        Wai,       // *WAI
    };

    CScpiSession(int id, std::string peer) : m_id(id), m_peer(std::move(peer)) {}

    int Id() const { return m_id; }
    const std::string& Peer() const { return m_peer; }

    // Queues an error (standard text, then the cause) and sets its event bit.
    void PushError(int number, std::string_view cause = {});
    // The oldest error as `number,"text"`, or `0,"No error"`.
    std::string PopError();
    std::size_t ErrorCount() const { return m_errors.size(); }

    // *CLS: the queue and the event register are cleared, *OPC disarmed.
    void Clear();
    std::uint8_t ReadEventRegister();  // *ESR?: read and cleared
    void SetEvent(std::uint8_t bits) { m_esr |= bits; }
    std::uint8_t EventEnable() const { return m_ese; }
    void SetEventEnable(std::uint8_t mask) { m_ese = mask; }
    std::uint8_t ServiceEnable() const { return m_sre; }
    void SetServiceEnable(std::uint8_t mask) { m_sre = static_cast<std::uint8_t>(mask & ~0x40); }
    // *STB?: error queue (bit 2), message available (4), event summary (5),
    // master summary (6).
    std::uint8_t StatusByte(bool messageAvailable) const;

    DataFormat Format() const { return m_format; }
    void SetFormat(DataFormat format) { m_format = format; }

    bool OpcArmed() const { return m_opcArmed; }
    void SetOpcArmed(bool armed) { m_opcArmed = armed; }
    Wait Waiting() const { return m_wait; }
    void SetWaiting(Wait wait) { m_wait = wait; }

private:
    struct Entry {
        int number;
        std::string text;
    };
    int m_id;
    std::string m_peer;
    std::deque<Entry> m_errors;
    std::uint8_t m_esr = 0;
    std::uint8_t m_ese = 0;
    std::uint8_t m_sre = 0;
    DataFormat m_format = DataFormat::Real64;
    bool m_opcArmed = false;
    Wait m_wait = Wait::None;
};
