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

    // Reads the whole file (at most maxSize bytes; larger files fail).
    static ReadStatus Read(const std::string& path, std::string& data, std::size_t maxSize = 16u << 20);

    // Writes data to a temporary file in the same folder, fsyncs it and
    // renames it over path, so readers see the old or the new file and never
    // a torn one. The file gets the given mode.
    static bool Replace(const std::string& path, const std::string& data, mode_t mode);

    // Mode bits of an existing file, or fallback.
    static mode_t ModeOf(const std::string& path, mode_t fallback);

    // Writes all of data to fd, resuming after short writes and signals.
    static bool WriteAll(int fd, std::string_view data);
};
