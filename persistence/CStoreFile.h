#pragma once

// Byte strings only: no wide-character conversion library needed.
#ifndef SI_NO_CONVERSION
#define SI_NO_CONVERSION
#endif
#include <SimpleIni.h>

#include <functional>
#include <string>

// One INI store file of the settings store. Reads take no lock (writes
// replace the file atomically); writes are read-modify-write under an
// exclusive flock() on "<file>.lock" beside it.
class CStoreFile {
public:
    enum class Status {
        Ok,
        Missing,
        Unreadable
    };

    // privateFolder: folders created for the store get mode 0700 and a new
    // store file 0600 (user scope); otherwise 0755 and 0644.
    CStoreFile(std::string path, bool privateFolder);

    // Loads the store into ini (configured by MakeIni). A store that cannot
    // be read or parsed, or holds binary bytes, is Unreadable.
    Status Load(CSimpleIniA& ini) const;

    // Creates missing folders, locks, loads, applies change and replaces the
    // file. Fails without touching the file when the store is Unreadable,
    // change returns false, or any step fails.
    bool Update(const std::function<bool(CSimpleIniA&)>& change) const;

    // Sections and names without regard to case, first of duplicate names
    // wins, "name=value" lines, no multi-line values.
    static void Configure(CSimpleIniA& ini);

private:
    bool MakeFolders(const std::string& folder) const;

    std::string m_path;
    bool m_private;
};
