/*
 * Keeps one client's SCPI status. PushError sets an error's event bit and queues the error.
 * PopError hands out the oldest error first. StatusByte sums up the queue, the event register and
 * the two enable masks.
 */
#include "CScpiSession.h"

#include "NumberText.h"
#include "ScpiErrors.h"
#include "ScpiFormat.h"

void CScpiSession::PushError(int number, std::string_view cause)
{
    // The event bit is set before the queue is checked, so an error that is dropped because the
    // queue is full still shows in *ESR?.
    m_esr |= static_cast<std::uint8_t>(1u << ScpiErrors::EventBit(number));
    if (m_errors.size() >= MaxErrors)
        return;  // the queue is full; its last entry says so
    std::string text = ScpiErrors::Text(number);
    if (!cause.empty())
        text += "; " + std::string(cause);
    // The entry that would fill the queue becomes the overflow error instead. With MaxErrors 32,
    // the 32nd entry is QueueOverflow and later errors are not queued.
    if (m_errors.size() + 1 == MaxErrors) {
        number = ScpiErrors::QueueOverflow;
        text = ScpiErrors::Text(number);
    }
    m_errors.push_back({number, std::move(text)});
}

std::string CScpiSession::PopError()
{
    if (m_errors.empty())
        return "0," + ScpiFormat::Quoted(ScpiErrors::Text(ScpiErrors::None));
    Entry entry = std::move(m_errors.front());
    m_errors.pop_front();
    return NumberText::Integer(entry.number) + "," + ScpiFormat::Quoted(entry.text);
}

void CScpiSession::Clear()
{
    m_errors.clear();
    m_esr = 0;
    m_opcArmed = false;
}

std::uint8_t CScpiSession::ReadEventRegister()
{
    const std::uint8_t value = m_esr;
    m_esr = 0;
    return value;
}

std::uint8_t CScpiSession::StatusByte(bool messageAvailable) const
{
    unsigned stb = 0;
    if (!m_errors.empty())
        stb |= 0x04;
    if (messageAvailable)
        stb |= 0x10;
    if ((m_esr & m_ese) != 0)
        stb |= 0x20;
    // Master summary: set when any bit found so far is enabled in m_sre. For example, errors
    // queued (0x04) with m_sre 0x04 give 0x44.
    if ((stb & m_sre) != 0)
        stb |= 0x40;
    return static_cast<std::uint8_t>(stb);
}
