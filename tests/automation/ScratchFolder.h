#pragma once

#include "TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

// A fresh temporary folder for one test, with environment variables set
// for its lifetime and restored afterwards.
class ScratchFolder {
public:
    ScratchFolder() : m_folder("tarvik-auto"), m_root(m_folder.Root()) {}
    ~ScratchFolder()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Root() const { return m_root; }
    std::filesystem::path operator/(const std::string& name) const { return m_root / name; }

    // Sets (or with no value, unsets) an environment variable until the end.
    void SetEnv(const std::string& name, const std::optional<std::string>& value)
    {
        if (!m_saved.count(name)) {
            const char* old = std::getenv(name.c_str());
            m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }

    // Writes a file below the folder, creating its folders.
    std::filesystem::path Write(const std::string& name, const std::string& text) const
    {
        const std::filesystem::path path = m_root / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    static std::string Read(const std::filesystem::path& path) { return ReadFile(path.string()); }

private:
    TempFolder m_folder;
    std::filesystem::path m_root;
    std::map<std::string, std::optional<std::string>> m_saved;
};
