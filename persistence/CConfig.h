#pragma once

#include <cstddef>
#include <string>
#include <vector>

// One section of an initialization file, loaded into memory when the object
// is opened or its section changes.
//
// File rules (those of the platform's initialization-file functions):
// section names and names are matched without regard to case; blanks and tabs
// around section names, names and values are dropped; one pair of matching
// quotes ('...' or "...") around a value is dropped; lines starting with ';'
// are comments; lines without '=' are ignored; the first section of a name
// and the first line of a name in it win; values are cut to 3999 characters
// and the list of names to what fits in 4000 characters. CR LF and LF line
// ends are both read.
class CConfig {
public:
    // Ordered list of owned strings with its own walking cursor.
    class StringList {
    public:
        void Append(const std::string& text);
        std::size_t GetCount() const;
        // The string at a position; empty when the position does not exist.
        std::string GetAt(std::size_t position, bool* exists = nullptr) const;
        bool SetAt(std::size_t position, const std::string& text);
        bool RemoveAt(std::size_t position);
        void RemoveAll();
        // Walk: First() moves the cursor to the first string, Next() to the
        // one after; both return false (and leave text alone) past the end.
        bool First(std::string& text);
        bool Next(std::string& text);
        // Position of the cursor after a successful First()/Next().
        std::size_t GetCursor() const;

    private:
        std::vector<std::string> m_strings;
        std::size_t m_cursor = 0;
    };

    // File: the executable's folder + "/" + the application name + ".ini";
    // section: the application name (the executable's base name without its
    // extension).
    CConfig();
    // Section: the path less its last four characters (".ini").
    explicit CConfig(const std::string& file);
    CConfig(const CConfig& other);
    CConfig& operator=(const CConfig& other);
    virtual ~CConfig();

    // Reloads unless name equals the current section without regard to case.
    void SetSection(const std::string& name);
    const std::string& GetSection() const;
    const std::string& GetFileName() const;
    // Why the file's contents could not be loaded at the last (re)load:
    // "does not exist", "is empty", "is a folder, not a file", ... Empty
    // when the file was read (its section may still be missing). The file
    // is read without blocking and only when it is a regular file of at most
    // 16 MiB.
    const std::string& GetLoadProblem() const;
    // What the file rules passed over in the section at the last (re)load
    // of a readable file, one line each: the section missing, a name given
    // again or a repeated section header, with its line. A strict reader
    // (the install run) refuses such a file.
    const std::vector<std::string>& GetLoadNotes() const;

    // Value of key (matched case-sensitively in the loaded copy), or def.
    std::string GetValue(const std::string& key, const std::string& def) const;
    std::string GetValue(const std::string& key) const;

    // Writes key=value into the file's current section and updates the copy;
    // an empty value for a key that is not loaded writes nothing, an empty
    // value for a loaded key writes "key=" and drops the key from the copy.
    // A value that would read back differently (surrounding blanks or
    // quotes) is written in double quotes. Returns false, changing nothing,
    // when the file cannot be written or a name or value would change the
    // file's structure (empty key, line breaks, NUL, '=' or a leading '[' or
    // ';' in the key, ']' in the section).
    bool SetValue(const std::string& key, const std::string& value);

    // Key or value at a position of the loaded lists; empty string and
    // *exists = false when the position does not exist.
    std::string GetKeyAt(std::size_t position, bool* exists = nullptr) const;
    std::string GetValueAt(std::size_t position, bool* exists = nullptr) const;

private:
    void Load();
    int FindKey(const std::string& key) const;

    StringList m_keys;
    StringList m_values;
    std::string m_section;
    std::string m_file;
    std::string m_loadProblem;
    std::vector<std::string> m_loadNotes;
};
