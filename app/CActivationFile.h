#pragma once

#include <filesystem>
#include <optional>
#include <string>

// The D-Bus activation file of the automation service: with it the bus
// starts "<program> -Automation --serve" (the headless server) when a
// client asks for the service while no instance runs.
class CActivationFile {
public:
    static constexpr const char* FileName = "com.zelvorix.Tarvikplus.service";

    struct Result {
        bool ok = false;
        std::filesystem::path file;
        std::string error;  // empty when ok
    };

    // The file's text; none for a path that is not absolute or holds a
    // line break (it could not stand on one Exec line).
    static std::optional<std::string> Text(const std::string& executable);
    // Quotes a word for the bus's Exec line (shell rules): '...' with every
    // ' written as '\''. In the file each backslash is then doubled.
    static std::string Quote(const std::string& word);

    // The folders for the values of the environment variables named by the
    // parameters (null: unset); main reads them.
    // $XDG_DATA_HOME/dbus-1/services, or ~/.local/share/dbus-1/services;
    // none without an absolute home.
    static std::optional<std::filesystem::path> UserDirectory(const char* dataHome, const char* home);
    // The first $XDG_DATA_DIRS entry + /dbus-1/services where it is set;
    // else /usr/share/dbus-1/services for a program below /usr (not
    // /usr/local), /usr/local/share/dbus-1/services otherwise.
    static std::filesystem::path SystemDirectory(const std::string& executable, const char* dataDirs);

    // The running program's absolute path (empty if unknown).
    static std::string ExecutablePath();

    // Writes the file into `directory` (created if missing) by replacing it
    // whole; an unchanged file is left alone.
    static Result Write(const std::filesystem::path& directory, const std::string& executable);
};
