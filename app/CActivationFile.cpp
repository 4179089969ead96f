/*
 * Writes the D-Bus session activation file that lets the bus start the program in automation mode
 * on demand. Text builds the file's contents from the executable's path, and UserDirectory and
 * SystemDirectory choose where the file goes. Write leaves an identical file untouched and
 * otherwise replaces it through a temporary file and a rename.
 */
#include "CActivationFile.h"

#include "CAutomationBusObject.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

// Single-quotes a word for shell splitting. Each embedded quote becomes '\'' (close, escaped
// quote, reopen), so a'b turns into 'a'\''b'.
std::string CActivationFile::Quote(const std::string& word)
{
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

std::optional<std::string> CActivationFile::Text(const std::string& executable)
{
    // The path must be absolute. A newline, carriage return or NUL would break the one-line Exec
    // entry; the three-character constructor is needed to include the NUL in the search.
    if (executable.empty() || executable.front() != '/')
        return std::nullopt;
    if (executable.find_first_of(std::string("\n\r\0", 3)) != std::string::npos)
        return std::nullopt;
    std::string text = "[D-BUS Service]\n";
    text += "Name=";
    text += CAutomationBusObject::ServiceName;
    // The bus reads the file with key-file escapes first ("\\" is one
    // backslash), then splits the Exec line by shell rules.
    std::string exec;
    // Every backslash is doubled for the key-file reading. The quote escape '\'' is written as
    // '\\'' and read back as '\'' before shell splitting.
    for (char c : Quote(executable) + " -Automation --serve") {
        if (c == '\\')
            exec += '\\';
        exec += c;
    }
    text += "\nExec=" + exec + "\n";
    return text;
}

std::optional<fs::path> CActivationFile::UserDirectory(const char* dataHome, const char* home)
{
    fs::path base;
    // XDG_DATA_HOME counts only when absolute; otherwise HOME/.local/share is used. With neither,
    // there is no directory.
    if (dataHome != nullptr && dataHome[0] == '/') {
        base = dataHome;
    } else {
        if (home == nullptr || home[0] != '/')
            return std::nullopt;
        base = fs::path(home) / ".local" / "share";
    }
    return base / "dbus-1" / "services";
}

fs::path CActivationFile::SystemDirectory(const std::string& executable, const char* dataDirs)
{
    // The session bus looks for services in every $XDG_DATA_DIRS entry; the
    // first one wins where it is set (a packaged or test environment).
    if (dataDirs != nullptr && dataDirs[0] == '/') {
        // Only the text before the first colon, the first entry, is used.
        const std::string first(dataDirs, std::strcspn(dataDirs, ":"));
        return fs::path(first) / "dbus-1" / "services";
    }
    // Under /usr but not /usr/local gives /usr/share; anything else gives /usr/local/share.
    const bool underUsr = executable.rfind("/usr/", 0) == 0 && executable.rfind("/usr/local/", 0) != 0;
    return fs::path(underUsr ? "/usr/share" : "/usr/local/share") / "dbus-1" / "services";
}

std::string CActivationFile::ExecutablePath()
{
    std::error_code error;
    const fs::path path = fs::read_symlink("/proc/self/exe", error);
    // Empty on failure, which Text then rejects as not absolute.
    return error ? std::string() : path.string();
}

CActivationFile::Result CActivationFile::Write(const fs::path& directory, const std::string& executable)
{
    Result result;
    result.file = directory / FileName;
    const std::optional<std::string> text = Text(executable);
    if (!text) {
        result.error = "the program's path \"" + executable + "\" cannot be started by the bus";
        return result;
    }

    {
        std::ifstream current(result.file, std::ios::binary);
        std::ostringstream content;
        // A file with the same content counts as written. A missing or unreadable file falls
        // through to rewriting.
        if (current && (content << current.rdbuf()) && content.str() == *text) {
            result.ok = true;
            return result;
        }
    }

    std::error_code error;
    fs::create_directories(directory, error);
    if (error) {
        result.error = error.message();
        return result;
    }
    // A reader sees the old file or the new one, never half of one.
    const fs::path temporary = directory / (std::string(FileName) + ".tmp-" + std::to_string(::getpid()));
    {
        // The temporary file carries the process id and sits in the target directory, so the
        // rename stays within one file system.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << *text;
        out.close();
        if (!out) {
            // A failed stream need not set errno; EIO stands in for it then.
            result.error = std::strerror(errno != 0 ? errno : EIO);
            fs::remove(temporary, error);
            return result;
        }
    }
    // Owner may read and write; group and others may read.
    fs::permissions(temporary,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                        fs::perms::others_read,
                    error);
    fs::rename(temporary, result.file, error);
    if (error) {
        result.error = error.message();
        fs::remove(temporary, error);
        return result;
    }
    result.ok = true;
    return result;
}
