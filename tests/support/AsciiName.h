#pragma once

#include <string>

// Test names stay plain ASCII: other bytes print as '?'.
inline std::string Ascii(const char* text)
{
    std::string out;
    for (const char* p = text; *p; ++p)
        out += (static_cast<unsigned char>(*p) < 0x80) ? *p : '?';
    return out;
}
