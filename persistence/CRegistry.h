#pragma once

#include "CSettingsStore.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Named integer, string and double settings kept between runs, in two
// scopes: the user's own store and the machine-wide store. User-scope reads
// fall back to the machine scope, so an installation can preset values that
// a user's own value overrides.
//
// The files live in a CSettingsStore (paths, cache, locking, batches). An
// object made with a store uses it (the program's objects all do: app/main
// makes the one store); otherwise a store of its own for the names and the
// current environment (re-made when the environment's paths change):
//   user scope:    $XDG_CONFIG_HOME/<company>/<application>.ini
//                  ($XDG_CONFIG_HOME unset or empty: ~/.config)
//   machine scope: <first entry of $XDG_CONFIG_DIRS>/<company>/<application>.ini
//                  ($XDG_CONFIG_DIRS unset or empty: /etc/xdg)
// The INI section is the section path as written, '\'-separated
// ("Instrument Configuration\Tarvik-LastConfig"); section and value names are
// matched without regard to case.
//
// Value text in the file:
//   integer: decimal ("42", "-1"); read strictly (NumberText::ParseInt32:
//            blanks around and a sign allowed, nothing else).
//   double:  "%.12e" ("1.000000000000e-01", never the locale's comma); read
//            strictly (NumberText::ParseDouble; two or three exponent digits
//            alike). A missing value gives the default exactly, not rounded
//            through the text. Non-finite values are not written.
//            A value whose text is not such a number is not read: the
//            default (after the machine-scope fallback of user reads), last
//            error EILSEQ.
//   string:  8-bit text up to its first NUL byte, written as is when it reads
//            back unchanged; otherwise (leading or trailing blanks, a leading
//            '"' or "<<<", control bytes) written in double quotes with the
//            escapes \\ \" \n \r \t and \xHH. A value in double quotes that
//            was not written that way (hand-edited) reads with the same
//            escapes; any other backslash is kept as it stands.
//
// Every write is a read-modify-write under an exclusive flock() on
// "<application>.ini.lock" beside the store, written to a temporary file in
// the same folder, fsync'd and renamed over the store. Between BeginBatch and
// CommitBatch the writes are collected and each scope is written once.
// Missing folders are created (0700 in the user scope). A store that exists
// but cannot be read (not a regular file, over 16 MiB, binary bytes, no read
// permission, unparsable) reads as missing (last error EIO) and is never
// replaced: writes to it fail, as they do to a file without write permission.
// Every value is text in the file, so a string read of an integer value gives
// its decimal text. Deleting a value that does not exist fails. Section and
// value names that would change the file's structure are refused (reads give
// the default, writes and existence tests false): empty names, control bytes
// (CR, LF, NUL, ...), leading or trailing blanks, ']' in a section, '=' in a
// value name, a leading '[', ';' or '#'.
class CRegistry {
public:
    // Copies the process-wide default company and application names.
    CRegistry();
    CRegistry(std::string company, std::string application);
    // Uses the given store and its names.
    explicit CRegistry(std::shared_ptr<CSettingsStore> store);
    CRegistry(const CRegistry&) = default;
    CRegistry& operator=(const CRegistry&) = default;
    virtual ~CRegistry();

    // Process-wide defaults for default-constructed objects; set once at
    // start-up before any CRegistry is made.
    static void SetDefaultKeys(const std::string& company, const std::string& application);

    void SetCompanyName(const std::string& company);
    const std::string& GetCompanyName() const;
    void SetApplicationName(const std::string& application);
    const std::string& GetApplicationName() const;

    // Status of the last value query made by a read: 0 = success, otherwise
    // an errno value (ENOENT: store, section or value missing; EINVAL: name
    // refused; EIO: store unreadable or corrupt; EILSEQ: the value's text is
    // not a number of the type read).
    std::int32_t GetLastError() const;

    // User scope; reads that do not succeed there fall back to the machine
    // scope with the same default.
    std::int32_t GetInt(const std::string& section, const std::string& name, std::int32_t def);
    std::string GetString(const std::string& section, const std::string& name, const std::string& def);
    double GetDouble(const std::string& section, const std::string& name, double def);
    bool SetInt(const std::string& section, const std::string& name, std::int32_t value);
    // A null text deletes the value.
    bool SetString(const std::string& section, const std::string& name, const char* text);
    bool SetString(const std::string& section, const std::string& name, const std::string& text);
    bool SetDouble(const std::string& section, const std::string& name, double value);
    bool ValueExists(const std::string& section, const std::string& name);

    // Machine scope, no fallback.
    std::int32_t GetMachineInt(const std::string& section, const std::string& name, std::int32_t def);
    std::string GetMachineString(const std::string& section, const std::string& name, const std::string& def);
    double GetMachineDouble(const std::string& section, const std::string& name, double def);
    bool SetMachineInt(const std::string& section, const std::string& name, std::int32_t value);
    // A null text deletes the value.
    bool SetMachineString(const std::string& section, const std::string& name, const char* text);
    bool SetMachineString(const std::string& section, const std::string& name, const std::string& text);
    bool SetMachineDouble(const std::string& section, const std::string& name, double value);
    bool MachineValueExists(const std::string& section, const std::string& name);

    // Collects the following writes until CommitBatch; each scope's share
    // is then written in one read-modify-write and one atomic replacement,
    // all or nothing. Writes return true while collected (names refused by
    // the store still return false and are not collected).
    void BeginBatch();
    struct BatchResult {
        bool userWritten = true;     // also true when nothing was collected
        bool machineWritten = true;  // for the scope
        std::string userProblem;     // "<file>: <reason>" when not written
        std::string machineProblem;
    };
    BatchResult CommitBatch();
    // Drops the collected writes.
    void CancelBatch();

    // The store files this object uses, from the current environment.
    std::string GetUserStorePath() const;
    std::string GetMachineStorePath() const;
    // The store this object uses now (see above).
    std::shared_ptr<CSettingsStore> Store() const;

private:
    enum class Scope {
        User,
        Machine
    };

    static CSettingsStore::Scope StoreScope(Scope scope);
    bool ReadText(Scope scope, const std::string& section, const std::string& name, std::string& text);
    std::int32_t ReadInt(Scope scope, const std::string& section, const std::string& name, std::int32_t def);
    std::string ReadString(Scope scope, const std::string& section, const std::string& name,
                           const std::string& def);
    double ReadDouble(Scope scope, const std::string& section, const std::string& name, double def);
    bool Write(Scope scope, const std::string& section, const std::string& name, const char* text);
    bool WriteInt(Scope scope, const std::string& section, const std::string& name, std::int32_t value);
    // A value that is not finite is refused (false) and not written.
    bool WriteDouble(Scope scope, const std::string& section, const std::string& name, double value);
    bool Exists(Scope scope, const std::string& section, const std::string& name);

    std::string m_company;
    std::string m_application;
    std::shared_ptr<CSettingsStore> m_handed;       // given at construction
    mutable std::shared_ptr<CSettingsStore> m_own;  // made for the environment
    bool m_batching = false;
    std::vector<CSettingsStore::Change> m_userBatch;
    std::vector<CSettingsStore::Change> m_machineBatch;
    std::int32_t m_lastError = 0;
};
