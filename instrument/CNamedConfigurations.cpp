/*
 * Lists and deletes the user's named configurations, each kept as a settings-store section named
 * SectionPrefix followed by the configuration name. Both methods work on the shared store at user
 * scope. Delete checks the name first, then gathers every value name in the section and writes all
 * their removals as one batch. It reports the outcome as a Result whose message is meant for the
 * user.
 */
#include "CNamedConfigurations.h"

#include "CSettingsStore.h"
#include "CTarvik.h"
#include "InputRules.h"

#include <string_view>

namespace {

using Scope = CSettingsStore::Scope;

std::string Quoted(const std::string& name)
{
    return "Configuration \"" + name + "\"";
}

}  // namespace

CNamedConfigurations::CNamedConfigurations(std::shared_ptr<CSettingsStore> store) : m_store(std::move(store))
{}

std::vector<std::string> CNamedConfigurations::List() const
{
    std::vector<std::string> names;
    // With no store the list is simply empty.
    if (!m_store)
        return names;
    const std::string_view prefix(SectionPrefix);
    for (const std::string& section : m_store->Sections(Scope::User))
        if (section.size() > prefix.size() && section.compare(0, prefix.size(), prefix) == 0)
            names.push_back(section.substr(prefix.size()));
    return names;
}

CNamedConfigurations::Result CNamedConfigurations::Delete(const std::string& name) const
{
    // Checks run in this order: name rules, the program's own last configuration, a missing store,
    // and then whether anything is stored.
    if (const std::string refusal = InputRules::RefuseConfigName(name); !refusal.empty())
        return {false, Quoted(name) + " not deleted: " + refusal + "."};
    if (name == CTarvik::LastConfigName)
        return {false, Quoted(name) + " is the program's own last configuration; it is not deleted."};
    if (!m_store)
        return {false, Quoted(name) + " not deleted: no settings store."};
    const std::string section = SectionPrefix + name;
    std::vector<CSettingsStore::Change> changes;
    for (const std::string& value : m_store->Names(Scope::User, section))
        changes.push_back(CSettingsStore::Change{section, value, std::nullopt});
    // No values means either the section is absent or the store could not be read; the store's
    // reported problem decides which message the user sees.
    if (changes.empty()) {
        const std::string problem = m_store->Problem(Scope::User);
        return {false,
                Quoted(name) + (problem.empty() ? " was never saved." : " cannot be read: " + problem)};
    }
    std::string problem;
    if (!m_store->Write(Scope::User, changes, &problem))
        return {false, Quoted(name) + " not deleted: " + problem};
    return {true, Quoted(name) + " deleted."};
}
