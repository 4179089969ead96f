/*
 * Checks names for INI safety and converts values between their text and stored forms. Encode
 * leaves text plain unless it would read back changed, and then writes it in double quotes with
 * backslash escapes; Decode undoes only that quoted form and returns any other text untouched.
 */
#include "CStoreText.h"

#include <cstdio>

namespace {

// Bytes below 0x20 and DEL count as control; bytes above 0x7F, such as UTF-8, do not.
bool IsControl(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool HasBlankEnds(const std::string& text)
{
    return !text.empty() && (IsBlank(text.front()) || IsBlank(text.back()));
}

bool HasControl(const std::string& text)
{
    for (unsigned char c : text) {
        if (IsControl(c))
            return true;
    }
    return false;
}

// Value of one hexadecimal digit of either case, or -1 when c is none.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

bool CStoreText::IsValidSection(const std::string& section)
{
    if (section.empty() || HasControl(section) || HasBlankEnds(section))
        return false;
    // A ']' would close the section header early.
    if (section.find(']') != std::string::npos)
        return false;
    // Every part of the path names a nested key, so none may be empty.
    if (section.front() == '\\' || section.back() == '\\' || section.find("\\\\") != std::string::npos)
        return false;
    return true;
}

bool CStoreText::IsValidName(const std::string& name)
{
    if (name.empty() || HasControl(name) || HasBlankEnds(name))
        return false;
    // An '=' would split the line into another name and value; a leading '[', ';' or '#' would
    // read as a section header or a comment.
    if (name.find('=') != std::string::npos)
        return false;
    const char first = name.front();
    return first != '[' && first != ';' && first != '#';
}

bool CStoreText::IsValidPathPart(const std::string& part)
{
    // A '/' would reach another folder, and "." or ".." name this folder or its parent.
    return !part.empty() && part != "." && part != ".." && part.find('/') == std::string::npos &&
           part.find('\0') == std::string::npos;
}

std::string CStoreText::Encode(const std::string& text)
{
    // find gives npos when there is no NUL, so substr keeps the whole text.
    std::string plain = text.substr(0, text.find('\0'));
    // Quotes are needed when a reader would drop end blanks or break on control bytes, when Decode
    // would take the text for the quoted form because it begins with '"', or when it begins with
    // "<<<". Example: the text "a", quotes included, is stored as "\"a\"", and Decode strips the
    // outer quotes and unescapes it back.
    const bool needsQuotes = HasBlankEnds(plain) || HasControl(plain) ||
                             (!plain.empty() && plain.front() == '"') || plain.compare(0, 3, "<<<") == 0;
    if (!needsQuotes)
        return plain;

    std::string out = "\"";
    for (unsigned char c : plain) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (IsControl(c)) {
                // Control bytes are at most 0x7F, so \x, two digits and the NUL fill the five
                // bytes.
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                out += hex;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
    return out;
}

std::string CStoreText::Decode(const std::string& stored)
{
    // Text shorter than two bytes or not wrapped in quotes is plain and returned as is; a lone '"'
    // is plain too.
    if (stored.size() < 2 || stored.front() != '"' || stored.back() != '"')
        return stored;

    const std::string inner = stored.substr(1, stored.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < inner.size(); ++i) {
        const char c = inner[i];
        // A backslash as the last byte has nothing to escape and is kept.
        if (c != '\\' || i + 1 == inner.size()) {
            out += c;
            continue;
        }
        const char next = inner[i + 1];
        switch (next) {
        case '\\':
            out += '\\';
            ++i;
            break;
        case '"':
            out += '"';
            ++i;
            break;
        case 'n':
            out += '\n';
            ++i;
            break;
        case 'r':
            out += '\r';
            ++i;
            break;
        case 't':
            out += '\t';
            ++i;
            break;
        case 'x': {
            // Both digits must exist and be hex; i += 3 plus the loop's ++i steps past all four
            // bytes, so \x1f yields the byte 31.
            const int high = i + 2 < inner.size() ? HexDigit(inner[i + 2]) : -1;
            const int low = i + 3 < inner.size() ? HexDigit(inner[i + 3]) : -1;
            if (high < 0 || low < 0) {
                out += c;  // not an escape: keep the backslash
                break;
            }
            out += static_cast<char>(high * 16 + low);
            i += 3;
            break;
        }
        default:
            out += c;  // not an escape: keep the backslash
        }
    }
    // Stored text ends at its first NUL, as a C string would.
    return out.substr(0, out.find('\0'));
}

bool CStoreText::LooksBinary(const std::string& data)
{
    // One control byte outside the text set is enough; empty data is not binary.
    for (unsigned char c : data) {
        const bool textControl = c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == 0x1A;
        if (IsControl(c) && !textControl)
            return true;
    }
    return false;
}
