#pragma once

#include <string>
#include <vector>

// Reads one named section of an ELF file from its section headers.
class CElfSection {
public:
    // False when the file is no ELF file of this machine's byte order, has no
    // such section, the section holds no file data or is larger than maxSize.
    static bool Read(const std::string& path, const std::string& name, std::vector<char>& data,
                     std::size_t maxSize = 1u << 20);
};
