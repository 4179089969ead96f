#pragma once

#include <string>

// Text rules of the settings store: which section and value names are safe
// to put into an INI file, and how a string value is written so that it
// reads back unchanged.
class CStoreText {
public:
    // A '\'-separated section path of non-empty parts without control bytes
    // or ']' and without blanks at either end.
    static bool IsValidSection(const std::string& section);
    // A value name without control bytes or '=', without blanks at either
    // end and not starting with '[', ';' or '#'.
    static bool IsValidName(const std::string& name);
    // A store folder or file name part: non-empty, no '/', no NUL, not "."
    // or "..".
    static bool IsValidPathPart(const std::string& part);

    // Text as stored: the text up to its first NUL byte, in double quotes
    // with escapes when the plain form would not read back unchanged.
    static std::string Encode(const std::string& text);
    // Inverse of Encode; plain text stands for itself.
    static std::string Decode(const std::string& stored);

    // True for file contents with bytes no text file holds (binary data).
    static bool LooksBinary(const std::string& data);
};
