#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A JSON object written member by member, in insertion order, for the
// console's --json result. Numbers go through NumberText (shortest exact
// text; a non-finite number is written as null, which JSON has instead).
class CJsonText {
public:
    CJsonText& Add(std::string_view key, std::string_view text);
    CJsonText& Add(std::string_view key, const char* text) { return Add(key, std::string_view(text)); }
    CJsonText& Add(std::string_view key, double number);
    CJsonText& Add(std::string_view key, std::int64_t number);
    CJsonText& Add(std::string_view key, bool flag);
    CJsonText& Add(std::string_view key, const CJsonText& object);

    // "{...}" without a line break.
    std::string Text() const { return "{" + m_members + "}"; }

    // A JSON string literal, quotes included.
    static std::string Quote(std::string_view text);

private:
    CJsonText& AddRaw(std::string_view key, const std::string& value);

    std::string m_members;
};
