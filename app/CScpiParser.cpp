/*
 * Parses one message with a Reader that walks the text once through m_at. Run loops over the
 * ';'-separated units. ReadUnit reads a header and then comma-separated parameters, and ReadParam
 * picks number, '#' form, string or character data by the parameter's first byte. Every read
 * returns an optional Failure; the first one ends Run, which drops every command already read. The
 * `current` path is shared by the units of one message, so a relative header continues the path
 * before it.
 */
#include "CScpiParser.h"

#include "NumberText.h"
#include "ScpiErrors.h"

#include <cstdint>
#include <optional>

namespace {

bool IsLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

char Upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// Printable ASCII and the blanks: what may stand outside strings and blocks.
bool IsText(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 0x20 && byte < 0x7F) || IsBlank(c);
}

// Well-formed UTF-8 without control characters (a tab is fine).
bool IsStringText(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if ((byte < 0x20 && byte != '\t') || byte == 0x7F)
                return false;
            ++i;
            continue;
        }
        std::size_t extra = 0;
        // 0xC0, 0xC1 and bytes above 0xF4 are refused as lead bytes. "é" is C3 A9: C3 asks for one
        // continuation and A9 is one.
        if ((byte & 0xE0) == 0xC0 && byte >= 0xC2)
            extra = 1;
        else if ((byte & 0xF0) == 0xE0)
            extra = 2;
        else if ((byte & 0xF8) == 0xF0 && byte <= 0xF4)
            extra = 3;
        else
            return false;
        // The sequence would run past the end. For a 2-byte text with C3 last, i=1 and extra=1
        // give 2 >= 2.
        if (i + extra >= text.size())
            return false;
        for (std::size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

// A ScpiErrors code and a detail that ends with the byte offset.
struct Failure {
    int error;
    std::string detail;
};

// Reads one message from left to right; every read either advances or
// fails with the first error.
class Reader {
public:
    explicit Reader(std::string_view text) : m_text(text) {}

    // An empty or blank-only message gives no commands and no error.
    ScpiProgram Run()
    {
        ScpiProgram program;
        std::vector<std::string> current;
        SkipBlanks();
        if (AtEnd())
            return program;
        for (;;) {
            ScpiCommand command;
            std::optional<Failure> failure = ReadUnit(command, current);
            if (failure) {
                program.commands.clear();
                program.error = failure->error;
                program.detail = failure->detail;
                return program;
            }
            program.commands.push_back(std::move(command));
            // ReadUnit returns only at the end or at ';', so the byte skipped next is always ';'.
            SkipBlanks();
            if (AtEnd())
                return program;
            ++m_at;  // the ';'
            SkipBlanks();
            if (AtEnd())
                return program;  // a trailing ';' ends the message
        }
    }

private:
    bool AtEnd() const { return m_at >= m_text.size(); }
    char Peek() const { return AtEnd() ? '\0' : m_text[m_at]; }
    void SkipBlanks()
    {
        while (!AtEnd() && IsBlank(m_text[m_at]))
            ++m_at;
    }
    std::string Position() const
    {
        return " at byte " + NumberText::Integer(static_cast<std::int64_t>(m_at));
    }
    Failure Fail(int error, const std::string& what) const { return {error, what + Position()}; }
    Failure Unexpected() const
    {
        // A control or non-ASCII byte is InvalidCharacter; a stray printable byte is a
        // SyntaxError.
        if (!IsText(Peek()))
            return Fail(ScpiErrors::InvalidCharacter, "a byte that is not text");
        return Fail(ScpiErrors::SyntaxError, std::string("unexpected '") + Peek() + "'");
    }

    // Appends to `out`, so callers pass an empty string. A mnemonic is a letter followed by
    // letters, digits or '_', upper-cased as it is read.
    std::optional<Failure> ReadMnemonic(std::string& out)
    {
        if (!IsLetter(Peek()))
            return AtEnd() ? Fail(ScpiErrors::HeaderError, "a header is missing") : Unexpected();
        const std::size_t start = m_at;
        while (!AtEnd() && (IsLetter(Peek()) || IsDigit(Peek()) || Peek() == '_'))
            out.push_back(Upper(m_text[m_at++]));
        // "FREQUENCYCENTER" is 15 bytes and fails.
        if (m_at - start > CScpiParser::MaxMnemonicLength)
            return Fail(ScpiErrors::MnemonicTooLong, "mnemonic \"" + out + "\" longer than 12 characters");
        return std::nullopt;
    }

    std::optional<Failure> ReadHeader(ScpiCommand& command, std::vector<std::string>& current)
    {
        // A common header is one node and leaves `current` alone, so "FREQ:CENT 1;*OPC;OFFS 0"
        // still sets FREQ:OFFS.
        if (Peek() == '*') {
            ++m_at;
            command.common = true;
            std::string name;
            if (auto failure = ReadMnemonic(name))
                return failure;
            command.path.push_back(std::move(name));
        } else {
            const bool absolute = Peek() == ':';
            if (absolute)
                ++m_at;
            std::vector<std::string> nodes;
            for (;;) {
                std::string name;
                if (auto failure = ReadMnemonic(name))
                    return failure;
                nodes.push_back(std::move(name));
                if (Peek() != ':')
                    break;
                ++m_at;
            }
            // An absolute header starts from the root. A relative one appends to `current`, which
            // then becomes all but the last node. "FREQ:CENT" gives [FREQ, CENT] and leaves
            // [FREQ], so a following "OFFS" becomes [FREQ, OFFS].
            command.path = absolute ? std::vector<std::string>{} : current;
            command.path.insert(command.path.end(), nodes.begin(), nodes.end());
            current.assign(command.path.begin(), command.path.end() - 1);
        }
        if (Peek() == '?') {
            command.query = true;
            ++m_at;
        }
        return std::nullopt;
    }

    std::optional<Failure> ReadUnit(ScpiCommand& command, std::vector<std::string>& current)
    {
        // Covers a leading ';' and ";;" once the blanks between them are skipped.
        if (Peek() == ';')
            return Fail(ScpiErrors::SyntaxError, "an empty message unit");
        if (auto failure = ReadHeader(command, current))
            return failure;
        if (AtEnd() || Peek() == ';')
            return std::nullopt;
        // A header must be followed by the end, ';' or a blank, so "FREQ?X" fails here.
        if (!IsBlank(Peek()))
            return Unexpected();
        SkipBlanks();
        if (AtEnd() || Peek() == ';')
            return std::nullopt;
        for (;;) {
            ScpiParam param;
            if (auto failure = ReadParam(param))
                return failure;
            command.params.push_back(std::move(param));
            SkipBlanks();
            if (AtEnd() || Peek() == ';')
                return std::nullopt;
            // "VOLT 1 2" has a printable byte where ',' belongs, so it reports a missing
            // separator.
            if (Peek() != ',')
                return IsText(Peek()) ? Fail(ScpiErrors::InvalidSeparator, "parameters not separated by ','")
                                      : Unexpected();
            ++m_at;
            SkipBlanks();
        }
    }

    std::optional<Failure> ReadParam(ScpiParam& param)
    {
        const char c = Peek();
        // The first byte selects the parameter form. Any letter starts character data of letters,
        // digits and '_', upper-cased.
        if (IsDigit(c) || c == '+' || c == '-' || c == '.')
            return ReadDecimal(param);
        if (c == '#')
            return ReadHash(param);
        if (c == '"' || c == '\'')
            return ReadString(param);
        if (IsLetter(c)) {
            param.kind = ScpiParam::Kind::Character;
            while (!AtEnd() && (IsLetter(Peek()) || IsDigit(Peek()) || Peek() == '_'))
                param.text.push_back(Upper(m_text[m_at++]));
            if (param.text.size() > CScpiParser::MaxCharacterLength)
                return Fail(ScpiErrors::CharacterDataTooLong, "character data longer than 12 characters");
            return std::nullopt;
        }
        // "VOLT 1,,2" and a trailing "VOLT 1," both land here.
        if (AtEnd() || c == ',' || c == ';')
            return Fail(ScpiErrors::SyntaxError, "a parameter is missing");
        return Unexpected();
    }

    std::size_t Digits()
    {
        const std::size_t start = m_at;
        while (!AtEnd() && IsDigit(Peek()))
            ++m_at;
        return m_at - start;
    }

    std::optional<Failure> ReadDecimal(ScpiParam& param)
    {
        // A sign, integer digits and an optional fraction are read, and at least one digit is
        // needed, so "+" or "." alone fails.
        param.kind = ScpiParam::Kind::Numeric;
        const std::size_t start = m_at;
        if (Peek() == '+' || Peek() == '-')
            ++m_at;
        std::size_t digits = Digits();
        if (Peek() == '.') {
            ++m_at;
            digits += Digits();
        }
        if (digits == 0)
            return Fail(ScpiErrors::NumericDataError, "a number without digits");
        // An exponent only where digits follow: "1E" reads as a suffix.
        if ((Peek() == 'e' || Peek() == 'E')) {
            // In "5E+3" the scan steps over 'E' and '+' and reads 3. In "5EV" no digit follows, so
            // m_at stays on 'E' and "EV" is read as the suffix.
            std::size_t at = m_at + 1;
            if (at < m_text.size() && (m_text[at] == '+' || m_text[at] == '-'))
                ++at;
            if (at < m_text.size() && IsDigit(m_text[at])) {
                m_at = at;
                Digits();
            }
        }
        // The whole span, sign and exponent included, goes to NumberText::ParseDouble; a nullopt
        // is reported as out of range.
        const std::optional<double> value = NumberText::ParseDouble(m_text.substr(start, m_at - start));
        if (!value)
            return Fail(ScpiErrors::NumericDataError, "a number out of range");
        param.number = *value;
        return ReadSuffix(param);
    }

    std::optional<Failure> ReadSuffix(ScpiParam& param)
    {
        // Blanks may separate number and suffix. Without a suffix, m_at rewinds so the blanks are
        // left for the caller. "10 MHz" gives suffix "MHZ", and "1 ms/div" gives "MS/DIV".
        const std::size_t mark = m_at;
        SkipBlanks();
        if (!IsLetter(Peek()) && Peek() != '/') {
            m_at = mark;
            return std::nullopt;
        }
        while (!AtEnd() && (IsLetter(Peek()) || Peek() == '/'))
            param.suffix.push_back(Upper(m_text[m_at++]));
        if (param.suffix.size() > CScpiParser::MaxSuffixLength)
            return Fail(ScpiErrors::SuffixTooLong, "a suffix longer than 12 characters");
        return std::nullopt;
    }

    std::optional<Failure> ReadHash(ScpiParam& param)
    {
        ++m_at;
        // After '#': H, Q or B starts a hex, octal or binary number; '0' starts a block running to
        // the end of the message; 1 to 9 is the count of length digits. "#15hello" has width 1,
        // length 5 and block "hello".
        const char kind = Upper(Peek());
        if (kind == 'H' || kind == 'Q' || kind == 'B')
            return ReadBased(param, kind == 'H' ? 16 : kind == 'Q' ? 8 : 2);
        if (kind == '0') {
            // Indefinite length: the rest of the message.
            ++m_at;
            param.kind = ScpiParam::Kind::Block;
            param.text.assign(m_text.substr(m_at));
            m_at = m_text.size();
            return std::nullopt;
        }
        if (!IsDigit(kind))
            return Fail(ScpiErrors::InvalidBlockData, "'#' not followed by a block or a number base");
        const auto width = static_cast<std::size_t>(kind - '0');
        ++m_at;
        if (m_at + width > m_text.size())
            return Fail(ScpiErrors::InvalidBlockData, "a block length cut short");
        std::size_t length = 0;
        for (std::size_t i = 0; i < width; ++i) {
            const char digit = m_text[m_at + i];
            if (!IsDigit(digit))
                return Fail(ScpiErrors::InvalidBlockData, "a block length that is not digits");
            length = length * 10 + static_cast<std::size_t>(digit - '0');
        }
        m_at += width;
        // Cannot wrap, because the width check above keeps m_at within the text.
        if (length > m_text.size() - m_at)
            return Fail(ScpiErrors::InvalidBlockData, "a block shorter than its length says");
        param.kind = ScpiParam::Kind::Block;
        param.text.assign(m_text.substr(m_at, length));
        m_at += length;
        return std::nullopt;
    }

    std::optional<Failure> ReadBased(ScpiParam& param, int base)
    {
        // Steps over the base letter. Digits A to F count 10 to 15. A letter or digit too large
        // for the base fails, so "#B102" fails at '2' and "#HFZ" at 'Z'. Any other byte ends the
        // number.
        ++m_at;
        param.kind = ScpiParam::Kind::Numeric;
        std::uint64_t value = 0;
        std::size_t digits = 0;
        for (; !AtEnd(); ++m_at, ++digits) {
            const char c = Upper(Peek());
            int digit = -1;
            if (IsDigit(c))
                digit = c - '0';
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            if (digit < 0 || digit >= base) {
                if (IsLetter(c) || IsDigit(c))
                    return Fail(ScpiErrors::NumericDataError, "a digit outside the number's base");
                break;
            }
            // Checking before multiplying keeps value * 16 + 15 within 64 bits.
            if (value > (std::uint64_t{1} << 52))
                return Fail(ScpiErrors::NumericDataError, "a number out of range");
            value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        }
        if (digits == 0)
            return Fail(ScpiErrors::NumericDataError, "a number without digits");
        param.number = static_cast<double>(value);
        return std::nullopt;
    }

    std::optional<Failure> ReadString(ScpiParam& param)
    {
        // Only the opening quote kind closes the string, so in "'say \"hi\"'" the double quotes
        // are text. "'it''s'" gives it's.
        const char quote = m_text[m_at++];
        param.kind = ScpiParam::Kind::String;
        for (;;) {
            if (AtEnd())
                return Fail(ScpiErrors::InvalidStringData, "a string without its closing quote");
            const char c = m_text[m_at++];
            if (c == quote) {
                if (Peek() != quote)
                    break;
                ++m_at;  // a doubled quote stands for itself
            }
            param.text.push_back(c);
        }
        // Checked only after the whole string is read, so the error offset points past the closing
        // quote.
        if (!IsStringText(param.text))
            return Fail(ScpiErrors::InvalidStringData, "a string with control bytes or broken UTF-8");
        return std::nullopt;
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

}  // namespace

ScpiProgram CScpiParser::Parse(std::string_view message)
{
    // A new Reader per call, so nothing carries from one message to the next.
    return Reader(message).Run();
}
