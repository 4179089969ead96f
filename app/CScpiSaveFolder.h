#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The folder the PC's user configured for files a remote client saves.
// A client names only a file in it: letters, digits, '.', '_' and '-', not
// starting with '.', at most MaxNameLength long; nothing that could leave
// the folder, and never onto a symbolic link or anything but a plain file.
class CScpiSaveFolder {
public:
    static constexpr std::size_t MaxNameLength = 100;

    struct Target {
        std::optional<std::filesystem::path> path;  // set when acceptable
        std::string refusal;                        // why not
    };

    explicit CScpiSaveFolder(std::optional<std::filesystem::path> folder) : m_folder(std::move(folder)) {}

    bool IsConfigured() const { return m_folder.has_value(); }
    Target Resolve(std::string_view name) const;

private:
    std::optional<std::filesystem::path> m_folder;
};
