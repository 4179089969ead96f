#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

// Cuts the byte stream of one client into program messages at their
// newlines, stepping over the newlines a definite-length block carries.
// Memory stays bounded: a message over MaxMessageBytes is dropped up to its
// newline and reported as an overrun; a block that claims more than that
// cannot be stepped over and is reported as a lie, after which the stream
// cannot be trusted (the connection ends).
class CScpiInputFramer {
public:
    static constexpr std::size_t MaxMessageBytes = std::size_t{1} << 20;

    struct Item {
        enum class Kind {
            Message,    // a complete message, without its newline
            Overrun,    // a message over the limit was dropped
            LyingBlock  // a block longer than any message may be
        };
        Kind kind = Kind::Message;
        std::string bytes;
    };

    explicit CScpiInputFramer(std::size_t maxMessageBytes = MaxMessageBytes) : m_max(maxMessageBytes) {}

    // Takes bytes; completed items queue up for Take().
    void Feed(std::string_view bytes);
    bool HasItem() const { return !m_items.empty(); }
    Item Take();
    // Bytes held: the message being received and the queued items.
    std::size_t BufferedBytes() const { return m_buffered + m_current.size(); }
    bool Broken() const { return m_state == State::Broken; }

private:
    enum class State {
        Normal,
        InString,
        Hash,
        BlockDigits,
        BlockData,
        Discarding,
        Broken,
    };
    void Emit(Item::Kind kind);
    void Add(char c);

    std::size_t m_max;
    State m_state = State::Normal;
    char m_quote = '"';
    std::size_t m_digitsLeft = 0;
    std::size_t m_blockLength = 0;
    std::string m_current;
    std::deque<Item> m_items;
    std::size_t m_buffered = 0;
};
