/*
 * Splits one client's byte stream into newline-ended messages with a byte-by-byte state machine.
 * Feed walks the input and switches state on quotes, on '#' block headers and on newlines. Add
 * grows the message being built, Emit queues a finished item, and Take hands items out in arrival
 * order. m_buffered counts the bytes in queued items: Emit adds them and Take subtracts them, so
 * BufferedBytes stays exact. Once the state is Broken, Feed reads nothing more.
 */
#include "CScpiInputFramer.h"

#include <algorithm>

void CScpiInputFramer::Emit(Item::Kind kind)
{
    // Only a Message carries bytes, so an Overrun or LyingBlock adds zero to m_buffered. The swap
    // moves the message out without copying it.
    Item item{kind, {}};
    if (kind == Item::Kind::Message)
        item.bytes.swap(m_current);
    m_current.clear();
    m_buffered += item.bytes.size();
    m_items.push_back(std::move(item));
}

CScpiInputFramer::Item CScpiInputFramer::Take()
{
    // Precondition: HasItem() is true, because front() on an empty deque is undefined.
    Item item = std::move(m_items.front());
    m_items.pop_front();
    m_buffered -= item.bytes.size();
    return item;
}

void CScpiInputFramer::Add(char c)
{
    // With m_max 4, "abcde\n" holds abcd, frees them at 'e' and discards up to the newline, where
    // Feed queues an Overrun.
    if (m_current.size() >= m_max) {
        m_current.clear();
        m_current.shrink_to_fit();
        m_state = State::Discarding;
        return;
    }
    m_current.push_back(c);
}

void CScpiInputFramer::Feed(std::string_view bytes)
{
    std::size_t at = 0;
    while (at < bytes.size() && m_state != State::Broken) {
        const char c = bytes[at];
        switch (m_state) {
        case State::Discarding:
            ++at;
            // Only a newline ends discarding, and it reports the dropped message.
            if (c == '\n') {
                m_state = State::Normal;
                Emit(Item::Kind::Overrun);
            }
            continue;
        case State::BlockData: {
            // Block bytes in one go: they may hold anything, newlines too.
            const std::size_t take = std::min(m_blockLength, bytes.size() - at);
            // Block bytes skip Add, so the check at the end of the length digits is all that
            // bounds them.
            m_current.append(bytes.substr(at, take));
            at += take;
            m_blockLength -= take;
            if (m_blockLength == 0)
                m_state = State::Normal;
            continue;
        }
        case State::Hash:
            // "#" and a digit 1 to 9 open a definite block whose digit counts the length digits
            // that follow; "#0", "#H" and others are left to the parser.
            if (c >= '1' && c <= '9') {
                m_digitsLeft = static_cast<std::size_t>(c - '0');
                m_blockLength = 0;
                m_state = State::BlockDigits;
                Add(c);
                ++at;
                continue;
            }
            m_state = State::Normal;
            break;  // read as an ordinary byte
        case State::BlockDigits:
            if (c >= '0' && c <= '9') {
                m_blockLength = m_blockLength * 10 + static_cast<std::size_t>(c - '0');
                Add(c);
                ++at;
                // Add may have crossed the limit and switched to Discarding, which abandons the
                // block header.
                if (m_state == State::Discarding)
                    continue;
                if (--m_digitsLeft == 0) {
                    // The block must fit in what the limit leaves after the bytes held; the min
                    // keeps the subtraction from wrapping. With m_max 100 and "DATA #3999" held
                    // (10 bytes), 999 > 90, so the block cannot be stepped over.
                    if (m_blockLength > m_max - std::min(m_max, m_current.size())) {
                        m_current.clear();
                        m_state = State::Broken;
                        Emit(Item::Kind::LyingBlock);
                        return;
                    }
                    // "#10" declares an empty block with nothing to read.
                    m_state = m_blockLength > 0 ? State::BlockData : State::Normal;
                }
                continue;
            }
            m_state = State::Normal;  // the parser names the broken length
            break;
        case State::InString:
            // Both quotes stay in the message. A doubled quote closes the string and at once
            // reopens it in Normal.
            if (c == m_quote)
                m_state = State::Normal;
            else if (c == '\n')
                break;  // a newline ends the message; the parser finds the string unclosed
            Add(c);
            ++at;
            continue;
        default:
            break;
        }
        // Normal.
        ++at;
        // Resetting here matters because a newline inside a string reaches this point still in
        // InString.
        if (c == '\n') {
            m_state = State::Normal;
            Emit(Item::Kind::Message);
            continue;
        }
        // Opening quotes and '#' are kept too, because the parser reads them again.
        if (c == '"' || c == '\'') {
            m_quote = c;
            m_state = State::InString;
        } else if (c == '#') {
            m_state = State::Hash;
        }
        Add(c);
    }
}
