#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

// Whole-file reads and crash-safe replacement of a file.
class CAtomicFile {
public:
    enum class ReadStatus {
        Ok,
        Missing,
        Failed
    };

    static constexpr std::size_t MaxReadSize = 16u << 20;

    // Reads the whole file without ever blocking: only a regular file of at
    // most maxSize bytes is read; a directory, FIFO, device or socket, a
    // larger file or one without read permission fails, with the reason in
    // *problem ("is a directory", ...) when given.
    static ReadStatus Read(const std::string& path, std::string& data, std::size_t maxSize = MaxReadSize,
                           std::string* problem = nullptr);

    // Writes data to a temporary file ".<name>.XXXXXX" in the same folder,
    // fsyncs it, renames it over path and fsyncs the folder, so readers and
    // a crash leave the old or the new file and never a torn one. The file
    // gets the given mode.
    static bool Replace(const std::string& path, const std::string& data, mode_t mode);

    // Whether a folder entry's name is one of Replace's temporary files for
    // the file named base.
    static bool IsTemporaryName(const std::string& entry, const std::string& base);

    // Mode bits of an existing file, or fallback.
    static mode_t ModeOf(const std::string& path, mode_t fallback);

    // Writes all of data to fd, resuming after short writes and signals.
    static bool WriteAll(int fd, std::string_view data);
};
