#pragma once

#include <string>
#include <string_view>

// Writes a whole file where the user asked for it, without doing harm:
// - refuses a write-protected file (no write bit at all, even for root, or
//   not writable by this user), a folder, a FIFO, a device or a socket;
//   all of it judged with lstat/stat, so nothing is opened that could block;
// - follows a symbolic link the saving user owns and writes the file it
//   points to (the link stays); refuses a link that points nowhere or that
//   another user owns (one planted in a shared folder);
// - makes its temporary files under unforeseeable names (mkstemp);
// - replaces an ordinary file atomically (a temporary file beside it,
//   fsync, rename, its mode kept), so a failed save leaves the old file;
// - writes a file with more than one hard link through its own inode, so
//   every name sees the new content: the old content is first copied to a
//   temporary file beside it, restored from there if the write fails, and
//   removed once the new content is on disk. Such a save is not atomic for
//   a reader looking at the same moment.
class CFileTarget {
public:
    enum class Status {
        Written,
        Refused,  // the target is of a kind that is never replaced
        Failed,   // the system refused a step (missing folder, full disk...)
    };

    struct Result {
        Status status = Status::Failed;
        std::string path;    // the file written (a link resolved)
        std::string reason;  // why not, for people
    };

    static Result Write(const std::string& path, std::string_view data);
};
