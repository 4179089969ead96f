/*
 * Builds the text of one JSON object by appending members to a single string. Every Add overload
 * turns its value into JSON text and hands it to AddRaw, which writes the quoted key and the
 * separator. Text wraps the members in braces, so an object with no members is "{}".
 */
#include "CJsonText.h"

#include "NumberText.h"

#include <cmath>

std::string CJsonText::Quote(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string quoted = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            quoted += "\\\"";
            break;
        case '\\':
            quoted += "\\\\";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\r':
            quoted += "\\r";
            break;
        case '\t':
            quoted += "\\t";
            break;
        default:
            if (byte < 0x20) {
                quoted += "\\u00";
                quoted += kHex[byte >> 4];
                quoted += kHex[byte & 0xF];
            } else {
                quoted += c;  // UTF-8 passes as it is
            }
        }
    }
    return quoted + "\"";
}

CJsonText& CJsonText::AddRaw(std::string_view key, const std::string& value)
{
    // The separator goes only between members: the first Add gives {"a": 1}, the second {"a": 1,
    // "b": true}. Keys are not checked for duplicates.
    if (!m_members.empty())
        m_members += ", ";
    m_members += Quote(key) + ": " + value;
    return *this;
}

CJsonText& CJsonText::Add(std::string_view key, std::string_view text)
{
    return AddRaw(key, Quote(text));
}

CJsonText& CJsonText::Add(std::string_view key, double number)
{
    // NaN and infinities have no JSON form, so they become null.
    return AddRaw(key, std::isfinite(number) ? NumberText::Shortest(number) : std::string("null"));
}

CJsonText& CJsonText::Add(std::string_view key, std::int64_t number)
{
    return AddRaw(key, NumberText::Integer(number));
}

CJsonText& CJsonText::Add(std::string_view key, bool flag)
{
    return AddRaw(key, flag ? "true" : "false");
}

CJsonText& CJsonText::Add(std::string_view key, const CJsonText& object)
{
    // A nested object is inserted as its finished text, braces included.
    return AddRaw(key, object.Text());
}
