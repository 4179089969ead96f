/*
 * Turns a client's file name into a path inside the configured folder. It checks in turn: a folder
 * is set, the name's length, no leading '.', only allowed characters, the folder is a directory,
 * and any existing entry is a plain file. The first check that fails gives the refusal text.
 */
#include "CScpiSaveFolder.h"

#include <sys/stat.h>

namespace {

bool NameCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

}  // namespace

CScpiSaveFolder::Target CScpiSaveFolder::Resolve(std::string_view name) const
{
    if (!m_folder)
        return {std::nullopt, "no folder for remote saves is configured ([SCPI] SaveFolder)"};
    if (name.empty() || name.size() > MaxNameLength)
        return {std::nullopt, "a file name of 1 to 100 characters is needed"};
    if (name.front() == '.')
        return {std::nullopt, "a file name may not start with '.'"};
    for (char c : name)
        if (!NameCharacter(c))
            return {std::nullopt, "a file name may hold only letters, digits, '.', '_' and '-'"};
    struct stat folder {};
    if (stat(m_folder->c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode))
        return {std::nullopt, "the save folder " + m_folder->string() + " is not a folder"};
    std::filesystem::path path = *m_folder / std::string(name);
    struct stat target {};
    // lstat does not follow symbolic links, so a link at this name is refused. A name that does
    // not exist yet passes.
    if (lstat(path.c_str(), &target) == 0 && !S_ISREG(target.st_mode))
        return {std::nullopt, "\"" + std::string(name) + "\" in the save folder is not a plain file"};
    return {std::move(path), {}};
}
