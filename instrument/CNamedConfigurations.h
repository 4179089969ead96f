#pragma once

#include <memory>
#include <string>
#include <vector>

class CSettingsStore;

// The user's named configurations in the settings store: the sections
// "Instrument Configuration\<name>" that CTarvik saves and loads. This class
// lists them and deletes one; saving and loading stay with the model.
class CNamedConfigurations {
public:
    static constexpr const char* SectionPrefix = "Instrument Configuration\\";

    struct Result {
        bool done = false;
        std::string message;  // what happened, or why not, for the user
    };

    explicit CNamedConfigurations(std::shared_ptr<CSettingsStore> store);

    // Names of the configurations in the user's store, in file order.
    std::vector<std::string> List() const;
    // Removes every value of a configuration in one batch. The program's own
    // last configuration ("Tarvik-LastConfig") is not deleted.
    Result Delete(const std::string& name) const;

private:
    std::shared_ptr<CSettingsStore> m_store;
};
