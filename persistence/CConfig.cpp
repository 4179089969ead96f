/*
 * Holds one section of an initialization file as two parallel lists, names and values, matched by
 * position. Load fills them and runs on construction, on copy and on each change of section. It
 * reads through CAtomicFile, records why nothing was loaded as the load problem, and lists
 * repeated names as load notes. SetValue rereads the file, edits it with CProfileText and replaces
 * it atomically, and only then updates the lists.
 */
#include "CConfig.h"

#include "CAtomicFile.h"
#include "CProfileText.h"
#include "CProgramPath.h"
#include "CStoreText.h"

#include <strings.h>

namespace {

// Buffer sizes of the platform's initialization-file calls.
constexpr std::size_t kBufferSize = 4000;

bool HasLineBreakOrNul(const std::string& text)
{
    // The explicit length 3 keeps the NUL in the set; a plain literal would stop at it.
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

bool IsWritableSection(const std::string& section)
{
    // A "]" in the name would close the written section header early, so such names are refused.
    return !section.empty() && !HasLineBreakOrNul(section) && section.find(']') == std::string::npos;
}

bool IsWritableKey(const std::string& key)
{
    const auto first = key.find_first_not_of(" \t");
    if (first == std::string::npos || HasLineBreakOrNul(key) || key.find('=') != std::string::npos)
        return false;
    // A name starting (after blanks) with "[" or ";" would read back as a section header or a
    // comment.
    return key[first] != '[' && key[first] != ';';
}

}  // namespace

// --- StringList ---

void CConfig::StringList::Append(const std::string& text)
{
    m_strings.push_back(text);
}

std::size_t CConfig::StringList::GetCount() const
{
    return m_strings.size();
}

std::string CConfig::StringList::GetAt(std::size_t position, bool* exists) const
{
    const bool found = position < m_strings.size();
    if (exists)
        *exists = found;
    return found ? m_strings[position] : std::string();
}

bool CConfig::StringList::SetAt(std::size_t position, const std::string& text)
{
    if (position >= m_strings.size())
        return false;
    m_strings[position] = text;
    return true;
}

bool CConfig::StringList::RemoveAt(std::size_t position)
{
    if (position >= m_strings.size())
        return false;
    m_strings.erase(m_strings.begin() + static_cast<std::ptrdiff_t>(position));
    return true;
}

void CConfig::StringList::RemoveAll()
{
    // Resetting the cursor keeps a later walk from resuming past the new contents.
    m_strings.clear();
    m_cursor = 0;
}

bool CConfig::StringList::First(std::string& text)
{
    m_cursor = 0;
    if (m_strings.empty())
        return false;
    text = m_strings.front();
    return true;
}

bool CConfig::StringList::Next(std::string& text)
{
    // Walks on from the cursor that First set: after First on three entries, Next yields entries 1
    // and 2, then false.
    if (m_cursor + 1 >= m_strings.size())
        return false;
    ++m_cursor;
    text = m_strings[m_cursor];
    return true;
}

std::size_t CConfig::StringList::GetCursor() const
{
    return m_cursor;
}

// --- CConfig ---

CConfig::CConfig()
    : m_section(CProgramPath::ApplicationName()),
      m_file(CProgramPath::Folder() + "/" + CProgramPath::ApplicationName() + ".ini")
{
    Load();
}

CConfig::CConfig(const std::string& file)
    : m_section(file.size() > 4 ? file.substr(0, file.size() - 4) : std::string()), m_file(file)
{
    Load();
}

CConfig::CConfig(const CConfig& other)
    : m_section(other.m_section), m_file(other.m_file), m_loadProblem(other.m_loadProblem)
{
    Load();
}

CConfig& CConfig::operator=(const CConfig& other)
{
    if (this != &other) {
        m_section = other.m_section;
        m_file = other.m_file;
        m_loadProblem = other.m_loadProblem;
        Load();
    }
    return *this;
}

// Nothing is cached between calls, so there is nothing to flush.
CConfig::~CConfig() = default;

void CConfig::SetSection(const std::string& name)
{
    // Names that differ only in letter case count as the same section, so "Box" after "box" keeps
    // "box" and does not reload.
    if (name.size() == m_section.size() && ::strncasecmp(name.c_str(), m_section.c_str(), name.size()) == 0)
        return;
    m_section = name;
    Load();
}

const std::string& CConfig::GetSection() const
{
    return m_section;
}
const std::string& CConfig::GetFileName() const
{
    return m_file;
}
const std::string& CConfig::GetLoadProblem() const
{
    return m_loadProblem;
}
const std::vector<std::string>& CConfig::GetLoadNotes() const
{
    return m_loadNotes;
}

void CConfig::Load()
{
    m_keys.RemoveAll();
    m_values.RemoveAll();
    m_loadProblem.clear();
    m_loadNotes.clear();
    std::string data;
    std::string problem;
    if (m_file.empty()) {
        m_loadProblem = "no file named";
        return;
    }
    switch (CAtomicFile::Read(m_file, data, CAtomicFile::MaxReadSize, &problem)) {
    case CAtomicFile::ReadStatus::Missing:
        m_loadProblem = "does not exist";
        return;
    case CAtomicFile::ReadStatus::Failed:
        m_loadProblem = problem;
        return;
    case CAtomicFile::ReadStatus::Ok:
        break;
    }
    // A file holding only blanks and line breaks counts as empty, and no notes are gathered.
    if (data.find_first_not_of(" \t\r\n") == std::string::npos) {
        m_loadProblem = "is empty";
        return;
    }
    if (CStoreText::LooksBinary(data)) {
        m_loadProblem = "holds binary bytes, not text";
        return;
    }
    const CProfileText text(data);
    // A missing section is only a note; the lists just stay empty.
    if (!text.HasSection(m_section))
        m_loadNotes.push_back("has no [" + m_section + "] section");
    for (const CProfileText::Repeat& repeat : text.Repeats(m_section))
        m_loadNotes.push_back("line " + std::to_string(repeat.line) + ": " + repeat.name +
                              " given again (first on line " + std::to_string(repeat.firstLine) +
                              "; only that one would count)");

    // The list of names comes in one buffer: zero-terminated names, an extra
    // zero at the end; a list too long for it is cut.
    std::string buffer;
    for (const auto& name : text.Names(m_section))
        buffer += name + '\0';
    // Mirrors the platform buffer: the names together take at most 3998 bytes, so the last name
    // may be shortened or dropped.
    if (buffer.size() > kBufferSize - 2)
        buffer.resize(kBufferSize - 2);

    std::size_t start = 0;
    while (start < buffer.size()) {
        auto end = buffer.find('\0', start);
        if (end == std::string::npos)
            end = buffer.size();
        if (end > start)
            m_keys.Append(buffer.substr(start, end - start));
        start = end + 1;
    }

    for (std::size_t i = 0; i < m_keys.GetCount(); ++i) {
        std::string value;
        if (!text.Value(m_section, m_keys.GetAt(i), value))
            value = "?";  // a cut name is not found: the query's default
        // Values are cut to 3999 bytes, one short of the buffer, which leaves room for the
        // terminating zero.
        if (value.size() > kBufferSize - 1)
            value.resize(kBufferSize - 1);
        m_values.Append(value);
    }
}

int CConfig::FindKey(const std::string& key) const
{
    for (std::size_t i = 0; i < m_keys.GetCount(); ++i) {
        if (m_keys.GetAt(i) == key)
            return static_cast<int>(i);
    }
    return -1;
}

std::string CConfig::GetValue(const std::string& key, const std::string& def) const
{
    const int position = FindKey(key);
    // Names compare exactly, case included, and the first match wins. A missing name returns def.
    return position < 0 ? def : m_values.GetAt(static_cast<std::size_t>(position));
}

std::string CConfig::GetValue(const std::string& key) const
{
    return GetValue(key, std::string());
}

bool CConfig::SetValue(const std::string& key, const std::string& value)
{
    if (!IsWritableSection(m_section) || !IsWritableKey(key) || HasLineBreakOrNul(value))
        return false;
    const int position = FindKey(key);
    // An empty value for an absent name changes nothing and touches no file. For a present name,
    // it removes the entry from the lists below.
    if (position < 0 && value.empty())
        return true;

    std::string data;
    // A missing file reads as empty text, so the first SetValue creates it. Only a read failure or
    // an empty file name refuses.
    const auto status = m_file.empty() ? CAtomicFile::ReadStatus::Failed : CAtomicFile::Read(m_file, data);
    if (status == CAtomicFile::ReadStatus::Failed)
        return false;
    CProfileText text(data);
    // Quote a value the reading rules would change, so it reads back as set.
    const std::string stored = CProfileText::ValueAsRead(value) == value ? value : "\"" + value + "\"";
    text.Set(m_section, key, stored);
    // A new file gets mode 0644; an existing file keeps its permission bits.
    if (!CAtomicFile::Replace(m_file, text.Text(), CAtomicFile::ModeOf(m_file, 0644)))
        return false;

    // The lists change only after the file was replaced, so a failed write leaves them matching
    // the disk.
    if (position < 0) {
        m_keys.Append(key);
        m_values.Append(value);
    } else if (value.empty()) {
        m_keys.RemoveAt(static_cast<std::size_t>(position));
        m_values.RemoveAt(static_cast<std::size_t>(position));
    } else {
        m_values.SetAt(static_cast<std::size_t>(position), value);
    }
    return true;
}

std::string CConfig::GetKeyAt(std::size_t position, bool* exists) const
{
    return m_keys.GetAt(position, exists);
}

std::string CConfig::GetValueAt(std::size_t position, bool* exists) const
{
    return m_values.GetAt(position, exists);
}
