#pragma once

// Byte strings only: no wide-character conversion library needed.
#ifndef SI_NO_CONVERSION
#define SI_NO_CONVERSION
#endif
#include <SimpleIni.h>

#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// One INI file of the settings store with a cached copy of its contents.
// The copy is refreshed when the file changed on disk (a stat() per refresh;
// writes replace the file, so a new inode, size or time shows every change).
// Writes are batches: one read-modify-write under an exclusive flock() on
// "<file>.lock" beside it and one atomic, durable replacement of the file.
// A file that cannot be read is never replaced.
class CStoreFile {
public:
    enum class Status {
        Ok,
        Missing,
        Unreadable
    };

    // One value of a batch: stored text (as CStoreText::Encode makes it),
    // or no text to delete the value.
    struct Change {
        std::string section;
        std::string name;
        std::optional<std::string> stored;
    };

    // privateFolder: folders created for the store get mode 0700 and a new
    // store file 0600 (user scope); otherwise 0755 and 0644.
    CStoreFile(std::string path, bool privateFolder);
    ~CStoreFile();
    CStoreFile(const CStoreFile&) = delete;
    CStoreFile& operator=(const CStoreFile&) = delete;

    const std::string& Path() const { return m_path; }

    // Brings the cached copy up to date; the file's state now.
    Status Refresh();
    // Why the file is Unreadable (empty otherwise), as of the last refresh.
    const std::string& Problem() const { return m_problem; }
    // Stored text of a value in the cached copy; null when missing.
    const char* Find(const std::string& section, const std::string& name) const;
    // Section names of the cached copy, and the value names of one, in
    // file order.
    std::vector<std::string> Sections() const;
    std::vector<std::string> Names(const std::string& section) const;

    // Applies every change in one read-modify-write and one replacement.
    // Nothing is written, and the reason is in problem, when the store is
    // unreadable or read-only, a deletion finds no value, or a step fails.
    bool Apply(const std::vector<Change>& changes, std::string& problem);

    // Removes temporary files of saves that did not finish (a crash between
    // creating and renaming them). Only done while no save runs: the lock
    // must be free. Returns how many were removed.
    int RemoveStaleTemporaries();

    // Sections and names without regard to case, first of duplicate names
    // wins, "name=value" lines, no multi-line values.
    static void Configure(CSimpleIniA& ini);
    // Reads and parses a store file; problem says why it is Unreadable.
    static Status Load(const std::string& path, CSimpleIniA& ini, std::string& problem);

private:
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        long long modifiedNs = 0;
        long long changedNs = 0;
        bool operator==(const Identity&) const = default;
    };
    static std::optional<Identity> IdentityOf(const std::string& path);
    bool MakeFolders(const std::string& folder) const;

    std::string m_path;
    bool m_private;
    std::unique_ptr<CSimpleIniA> m_ini;
    Status m_status = Status::Missing;
    std::string m_problem;
    std::optional<Identity> m_identity;  // of the cached copy
    bool m_cached = false;
};
