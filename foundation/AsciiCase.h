#pragma once

#include <cstddef>
#include <string_view>

// Case-blind comparison of ASCII names (member names, unit symbols); bytes
// outside A-Z compare as they are, so no locale is involved.
inline bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i]))
            return false;
    return true;
}
