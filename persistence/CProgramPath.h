#pragma once

#include <string>

// Where the running program's file is and the name it goes by.
class CProgramPath {
public:
    // Absolute path of the executable; empty when it cannot be found.
    static std::string Executable();
    // Folder of the executable, or the current folder when unknown.
    static std::string Folder();
    // Base name of the executable without its extension.
    static std::string ApplicationName();
};
