#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

class CStoreFile;

// The two files of the settings store, the user's own and the machine-wide
// one, opened, locked and cached in one place. The program makes one at
// start-up (app/main) and hands it to the registry objects and the model;
// CRegistry objects made without one use a store of their own for the
// current environment.
//
// Values are text as CStoreText encodes it; names are checked by the caller
// (CRegistry). Safe to use from several threads.
class CSettingsStore {
public:
    enum class Scope {
        User,
        Machine
    };
    enum class Lookup {
        Found,
        Missing,     // store, section or value missing
        Unreadable,  // the store file cannot be read (Problem() says why)
        Refused      // the scope has no usable path
    };

    struct Paths {
        std::string user;
        std::string machine;
        bool operator==(const Paths&) const = default;
    };

    // A change of a batch: plain text (Encode is applied here), or no text
    // to delete the value.
    struct Change {
        std::string section;
        std::string name;
        std::optional<std::string> text;
    };

    // The store files of a company and application for the current
    // environment:
    //   user:    $XDG_CONFIG_HOME/<company>/<application>.ini
    //            ($XDG_CONFIG_HOME unset, empty or relative: ~/.config)
    //   machine: <first entry of $XDG_CONFIG_DIRS>/<company>/<application>.ini
    //            (unset, empty or relative: /etc/xdg)
    // Empty paths when a name is not a usable file name part.
    static Paths PathsFor(const std::string& company, const std::string& application);

    CSettingsStore(const std::string& company, const std::string& application);
    CSettingsStore(std::string company, std::string application, Paths paths);
    ~CSettingsStore();
    CSettingsStore(const CSettingsStore&) = delete;
    CSettingsStore& operator=(const CSettingsStore&) = delete;

    const std::string& Company() const { return m_company; }
    const std::string& Application() const { return m_application; }
    const Paths& GetPaths() const { return m_paths; }
    const std::string& Path(Scope scope) const;

    // The decoded text of a value.
    Lookup Read(Scope scope, const std::string& section, const std::string& name, std::string& text);
    // Why a scope's file cannot be read; empty when it can (or is missing).
    std::string Problem(Scope scope);
    // The sections of a scope's file, and the value names of one section,
    // in file order; empty when the file is missing or unreadable.
    std::vector<std::string> Sections(Scope scope);
    std::vector<std::string> Names(Scope scope, const std::string& section);
    // Why this user could not write a scope's file ("<path>: Permission
    // denied"): the file where it exists, else the nearest folder above it
    // that does; empty when a save could go through.
    std::string WriteProblem(Scope scope) const;

    // One read-modify-write and one durable atomic replacement for all the
    // changes of one scope. An empty batch writes nothing and succeeds. On
    // failure nothing is written and problem (when given) names the file
    // and the reason.
    bool Write(Scope scope, const std::vector<Change>& changes, std::string* problem = nullptr);

    // Checks both files now and returns a line for each unreadable one that
    // was not reported before ("<path>: is a folder, not a file; ..."). Each
    // file's problem is reported once for as long as it lasts.
    std::vector<std::string> TakeNewProblems();

    // Removes temporary files left by saves that crashed (see CStoreFile).
    int RemoveStaleTemporaries();

private:
    CStoreFile* File(Scope scope);
    std::string Describe(const CStoreFile& file) const;

    std::string m_company;
    std::string m_application;
    Paths m_paths;
    std::mutex m_mutex;
    std::unique_ptr<CStoreFile> m_user;
    std::unique_ptr<CStoreFile> m_machine;
    std::set<std::string> m_reported;  // "<path>\n<problem>" already reported
};
