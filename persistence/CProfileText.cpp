/*
 * Holds an initialization file as a list of lines and answers queries and edits by the platform's
 * matching rules. The constructor splits the text into m_lines and keeps the first line-end style.
 * FindSection locates the first header of a name and the lines up to the next header, and FindName
 * searches inside that range. Because of this, Value, Names, Repeats and Set all see only the
 * first section of a name. Set edits or inserts single lines, and Text joins them back.
 */
#include "CProfileText.h"

#include <strings.h>

namespace {

std::string Trim(const std::string& text)
{
    // Only blanks and tabs are trimmed, not other whitespace.
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool SameName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && ::strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// Section name of a header line, or false when the line is none.
bool HeaderName(const std::string& line, std::string& name)
{
    const std::string text = Trim(line);
    if (text.empty() || text.front() != '[')
        return false;
    // The first ']' ends the name and any text after it is ignored: "[ Main ] ; note" gives
    // "Main".
    const auto close = text.find(']');
    if (close == std::string::npos)
        return false;
    name = Trim(text.substr(1, close - 1));
    return true;
}

// Name and raw value of a name=value line, or false when the line is none.
bool Entry(const std::string& line, std::string& name, std::string& raw)
{
    const std::string text = Trim(line);
    // Comment and header lines never count as entries, even when they contain '='.
    if (text.empty() || text.front() == ';' || text.front() == '[')
        return false;
    const auto equals = text.find('=');
    if (equals == std::string::npos)
        return false;
    name = Trim(text.substr(0, equals));
    // Only the first '=' splits, so "a = b=c" gives name "a" and raw " b=c"; ValueAsRead later
    // trims and unquotes the raw text.
    raw = text.substr(equals + 1);
    return !name.empty();
}

}  // namespace

CProfileText::CProfileText(const std::string& text)
{
    const auto firstBreak = text.find('\n');
    // Only the first line end decides the style that Text writes after every line.
    if (firstBreak != std::string::npos && firstBreak > 0 && text[firstBreak - 1] == '\r')
        m_lineEnd = "\r\n";

    std::size_t start = 0;
    // A final line break adds no empty line: "a\nb\n" gives the lines "a" and "b", and Text writes
    // it back the same.
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        m_lines.push_back(std::move(line));
        start = end + 1;
    }
}

std::string CProfileText::ValueAsRead(const std::string& raw)
{
    std::string value = Trim(raw);
    // Quotes are dropped only when both ends hold the same kind: ' "x" ' gives x, while "x' and a
    // lone quote stay as they are.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

bool CProfileText::FindSection(const std::string& section, Range& range) const
{
    const std::string wanted = Trim(section);
    std::string name;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (!HeaderName(m_lines[i], name) || !SameName(name, wanted))
            continue;
        range.header = i;
        range.end = i + 1;
        // The section ends at the next header of any name or at the end of the file.
        while (range.end < m_lines.size() && !HeaderName(m_lines[range.end], name))
            ++range.end;
        return true;
    }
    return false;
}

bool CProfileText::FindName(const Range& range, const std::string& name, std::size_t& line,
                            std::string* value) const
{
    const std::string wanted = Trim(name);
    std::string found, raw;
    for (std::size_t i = range.header + 1; i < range.end; ++i) {
        if (Entry(m_lines[i], found, raw) && SameName(found, wanted)) {
            line = i;
            if (value)
                *value = ValueAsRead(raw);
            return true;
        }
    }
    return false;
}

std::vector<std::string> CProfileText::Names(const std::string& section) const
{
    std::vector<std::string> names;
    Range range{};
    if (!FindSection(section, range))
        return names;
    std::string name, raw;
    for (std::size_t i = range.header + 1; i < range.end; ++i) {
        if (!Entry(m_lines[i], name, raw))
            continue;
        bool seen = false;
        // Later spellings of a name already listed are skipped, so the first spelling is the one
        // returned.
        for (const auto& earlier : names)
            seen = seen || SameName(earlier, name);
        if (!seen)
            names.push_back(name);
    }
    return names;
}

bool CProfileText::HasSection(const std::string& section) const
{
    Range range{};
    return FindSection(section, range);
}

std::vector<CProfileText::Repeat> CProfileText::Repeats(const std::string& section) const
{
    std::vector<Repeat> repeats;
    Range range{};
    if (!FindSection(section, range))
        return repeats;
    std::vector<std::pair<std::string, std::size_t>> seen;
    std::string name, raw;
    for (std::size_t i = range.header + 1; i < range.end; ++i) {
        if (!Entry(m_lines[i], name, raw))
            continue;
        bool repeated = false;
        for (const auto& [earlier, line] : seen)
            if (!repeated && SameName(earlier, name)) {
                // Lines are stored counted from 1, each repeat pointing to the first line of its
                // name.
                repeats.push_back(Repeat{name, i + 1, line + 1});
                repeated = true;
            }
        if (!repeated)
            seen.emplace_back(name, i);
    }
    const std::string wanted = Trim(section);
    // Later headers are searched only past the first section, because FindSection already took the
    // first; entries inside those later sections are not checked.
    for (std::size_t i = range.end; i < m_lines.size(); ++i)
        if (HeaderName(m_lines[i], name) && SameName(name, wanted))
            repeats.push_back(Repeat{"[" + name + "]", i + 1, range.header + 1});
    return repeats;
}

bool CProfileText::Value(const std::string& section, const std::string& name, std::string& value) const
{
    Range range{};
    std::size_t line = 0;
    return FindSection(section, range) && FindName(range, name, line, &value);
}

void CProfileText::Set(const std::string& section, const std::string& name, const std::string& value)
{
    const std::string entry = name + "=" + value;
    Range range{};
    if (!FindSection(section, range)) {
        // A blank line separates the new section from the text before it, unless the file already
        // ends with a blank line.
        if (!m_lines.empty() && !Trim(m_lines.back()).empty())
            m_lines.emplace_back();
        m_lines.push_back("[" + section + "]");
        m_lines.push_back(entry);
        return;
    }
    std::size_t line = 0;
    if (FindName(range, name, line, nullptr)) {
        // The first line of that name is rewritten in place; later lines of the same name stay as
        // they are.
        m_lines[line] = entry;
        return;
    }
    // After the section's last entry, before blank lines and comments that
    // lead to the next section.
    std::size_t insertAt = range.header + 1;
    std::string found, raw;
    // For example, with the header at 3, entries at 4 and 5, a blank at 6, a comment at 7 and the
    // next header at 8, the new line goes in at 6. With no entries it goes right after the header.
    for (std::size_t i = range.header + 1; i < range.end; ++i) {
        if (Entry(m_lines[i], found, raw))
            insertAt = i + 1;
    }
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(insertAt), entry);
}

std::string CProfileText::Text() const
{
    std::string text;
    // Every line, the last included, is followed by the kept line end.
    for (const auto& line : m_lines)
        text += line + m_lineEnd;
    return text;
}
