#pragma once

#include <string>
#include <vector>

// Text of an initialization file, read and edited line by line with the
// platform's rules: section names and names matched without regard to case,
// blanks around them and around values dropped, one pair of matching quotes
// around a value dropped, ';' comment lines, lines without '=' ignored, the
// first section of a name and the first line of a name in it win. Edits
// touch only the line concerned, so comments and the rest stay as written.
class CProfileText {
public:
    // Parses file text (CR LF or LF line ends; the first one found is kept
    // for edits, LF for a new file).
    explicit CProfileText(const std::string& text = {});

    // Names of a section in file order, each once; empty when the section is
    // missing.
    std::vector<std::string> Names(const std::string& section) const;
    // Value of name in section; false when missing.
    bool Value(const std::string& section, const std::string& name, std::string& value) const;
    // Sets name=value in section: replaces the first line of that name,
    // adds the line at the end of the section, or adds the section at the
    // end of the file.
    void Set(const std::string& section, const std::string& name, const std::string& value);

    std::string Text() const;

    // What the rules pass over in a section: a name given again (only its
    // first line counts) or a second section of the same name (only the
    // first counts). Lines count from 1.
    struct Repeat {
        std::string name;  // the name, or "[section]" for a repeated header
        std::size_t line;
        std::size_t firstLine;
    };
    std::vector<Repeat> Repeats(const std::string& section) const;
    bool HasSection(const std::string& section) const;

    // What the rules make of a raw value text.
    static std::string ValueAsRead(const std::string& raw);

private:
    struct Range {
        std::size_t header;  // line of the section header
        std::size_t end;     // one past the section's last line
    };
    bool FindSection(const std::string& section, Range& range) const;
    bool FindName(const Range& range, const std::string& name, std::size_t& line, std::string* value) const;

    std::vector<std::string> m_lines;
    std::string m_lineEnd = "\n";
};
