#pragma once

#include "CRegistry.h"
#include "CSettingsStore.h"
#include "TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

// Points the user and machine stores at a fresh temporary folder for the
// lifetime of the object, and restores the environment afterwards.
class TempStore {
public:
    TempStore() : m_folder("tarvik-model"), m_root(m_folder.Root())
    {
        Save("XDG_CONFIG_HOME", m_savedHome);
        Save("XDG_CONFIG_DIRS", m_savedDirs);
        ::setenv("XDG_CONFIG_HOME", (m_root / "user").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (m_root / "machine").c_str(), 1);
        CRegistry::SetDefaultKeys("Zelvorix", "Tarvik plus");
    }

    ~TempStore()
    {
        Restore("XDG_CONFIG_HOME", m_savedHome);
        Restore("XDG_CONFIG_DIRS", m_savedDirs);
    }

    TempStore(const TempStore&) = delete;
    TempStore& operator=(const TempStore&) = delete;

    // Makes the machine scope unwritable: its folder would have to live
    // below a plain file (works for root too, unlike permission bits).
    void MakeMachineScopeReadOnly()
    {
        const auto blocker = m_root / "blocker";
        std::FILE* f = std::fopen(blocker.c_str(), "w");
        if (f)
            std::fclose(f);
        ::setenv("XDG_CONFIG_DIRS", (blocker / "machine").c_str(), 1);
    }

    // A settings store on the folders as the environment names them now,
    // as main makes one.
    static std::shared_ptr<CSettingsStore> MakeSettingsStore()
    {
        return std::make_shared<CSettingsStore>("Zelvorix", "Tarvik plus");
    }

    const std::filesystem::path& Root() const { return m_root; }
    // Whether anything at all was written below the temporary folder.
    bool IsEmpty() const
    {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_root))
            if (entry.is_regular_file())
                return false;
        return true;
    }

private:
    static void Save(const char* name, std::optional<std::string>& slot)
    {
        if (const char* value = std::getenv(name))
            slot = value;
    }
    static void Restore(const char* name, const std::optional<std::string>& slot)
    {
        if (slot)
            ::setenv(name, slot->c_str(), 1);
        else
            ::unsetenv(name);
    }

    TempFolder m_folder;
    std::filesystem::path m_root;
    std::optional<std::string> m_savedHome;
    std::optional<std::string> m_savedDirs;
};
