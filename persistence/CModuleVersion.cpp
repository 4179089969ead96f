/*
 * Reads version information for the program or for a shared library loaded into it.
 * GetFileVersionInfo resolves the module to a file through dl_iterate_phdr and pulls the version
 * section out with CElfSection. It checks the section's tag and size word and keeps the block in
 * m_versionData. QueryValue serves every lookup from that block, so GetValue and the version
 * strings give results only after a load. The fixed words are copied into the VS_FIXEDFILEINFO
 * base, and a translation entry picks the string table that GetValue reads.
 */
#include "CModuleVersion.h"

#include "CElfSection.h"
#include "CProgramPath.h"
#include "VersionBlockLayout.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <strings.h>

namespace {

std::string BaseName(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

struct ModuleSearch {
    std::string wanted;
    std::string wantedReal;  // canonical form of a wanted path
    std::string found;
};

bool SameFile(const std::string& candidate, const ModuleSearch& search)
{
    // A bare name matches by base name, so "libfoo.so" matches "/usr/lib/libfoo.so"; a path needs
    // the same text or the same canonical path.
    if (search.wanted.find('/') == std::string::npos)
        return BaseName(candidate) == search.wanted;
    if (candidate == search.wanted)
        return true;
    if (search.wantedReal.empty())
        return false;
    char* real = ::realpath(candidate.c_str(), nullptr);
    const bool same = real && search.wantedReal == real;
    std::free(real);
    return same;
}

int VisitModule(dl_phdr_info* info, std::size_t, void* context)
{
    auto* search = static_cast<ModuleSearch*>(context);
    // The program itself is listed without a name.
    const std::string path =
        info->dlpi_name && *info->dlpi_name ? std::string(info->dlpi_name) : CProgramPath::Executable();
    if (path.empty() || !SameFile(path, *search))
        return 0;
    search->found = path;
    // A nonzero return stops dl_iterate_phdr, so the first matching module wins.
    return 1;
}

// File of a loaded module: none = the program; a path or a base name
// otherwise. Empty when no such module is loaded.
std::string LoadedModuleFile(const char* moduleName)
{
    if (!moduleName || !*moduleName)
        return CProgramPath::Executable();
    ModuleSearch search;
    search.wanted = moduleName;
    // The wanted path is resolved once here rather than for each module; if resolving fails, only
    // exact text matches remain.
    if (search.wanted.find('/') != std::string::npos) {
        if (char* real = ::realpath(moduleName, nullptr)) {
            search.wantedReal = real;
            std::free(real);
        }
    }
    ::dl_iterate_phdr(VisitModule, &search);
    return search.found;
}

std::uint32_t ReadWord(const std::vector<char>& data, std::size_t offset)
{
    std::uint32_t word = 0;
    // The word is taken in this machine's byte order; memcpy reads it from any offset without an
    // aligned load.
    std::memcpy(&word, data.data() + offset, sizeof word);
    return word;
}

std::string FormatVersion(std::uint32_t high, std::uint32_t low)
{
    char text[48];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", static_cast<int>(high >> 16),
                  static_cast<int>(high & 0xFFFF), static_cast<int>(low >> 16),
                  static_cast<int>(low & 0xFFFF));
    return text;
}

}  // namespace

CModuleVersion::CModuleVersion() : VS_FIXEDFILEINFO{} {}

CModuleVersion::~CModuleVersion() = default;

bool CModuleVersion::GetFileVersionInfo(const char* moduleName)
{
    // Everything is reset first, so a failed load leaves no values of an earlier module behind.
    m_codePage = 1252;
    m_language = 0x0409;
    static_cast<VS_FIXEDFILEINFO&>(*this) = VS_FIXEDFILEINFO{};
    m_versionData.clear();

    const std::string file = LoadedModuleFile(moduleName);
    if (file.empty())
        return false;

    std::vector<char> section;
    if (!CElfSection::Read(file, TARVIK_VERSION_SECTION, section))
        return false;
    // The block starts with the 8-byte tag "TVKVERS1" and a 32-bit size at byte 8; a size larger
    // than the section or shorter than the header is refused.
    if (section.size() < kTarvikVersionHeaderSize || std::memcmp(section.data(), "TVKVERS1", 8) != 0)
        return false;
    const std::uint32_t size = ReadWord(section, 8);
    if (size < kTarvikVersionHeaderSize || size > section.size())
        return false;
    section.resize(size);  // the first block, should the section hold more
    // QueryValue reads m_versionData, so the block must be stored before the lookups below.
    m_versionData = std::move(section);

    const char* fixed = nullptr;
    std::size_t fixedSize = 0;
    // The sub-block "\" addresses the fixed words, which QueryValue takes from byte 12, right
    // after the size word.
    if (!QueryValue("\\", fixed, fixedSize) || fixedSize < sizeof(VS_FIXEDFILEINFO))
        return false;
    VS_FIXEDFILEINFO words{};
    std::memcpy(&words, fixed, sizeof words);
    static_cast<VS_FIXEDFILEINFO&>(*this) = words;

    const char* translation = nullptr;
    std::size_t translationSize = 0;
    // The first 8 characters hold language and code page as four hex digits each: "12345678" gives
    // language 0x1234 and code page 0x5678. Anything shorter or unparsable keeps the presets.
    if (QueryValue("\\VarFileInfo\\Translation", translation, translationSize) && translationSize >= 8) {
        unsigned language = 0, codePage = 0;
        const std::string pair(translation, 8);
        if (std::sscanf(pair.c_str(), "%4x%4x", &language, &codePage) == 2) {
            m_language = static_cast<std::uint16_t>(language);
            m_codePage = static_cast<std::uint16_t>(codePage);
        }
    }
    // The result depends only on the signature; m_versionData and the fixed words are already set
    // by this point.
    return dwSignature == kSignature;
}

bool CModuleVersion::QueryValue(const std::string& subBlock, const char*& data, std::size_t& size) const
{
    if (m_versionData.empty())
        return false;
    if (subBlock == "\\") {
        data = m_versionData.data() + 12;
        size = sizeof(VS_FIXEDFILEINFO);
        return true;
    }
    const char* const end = m_versionData.data() + m_versionData.size();
    const char* cursor = m_versionData.data() + kTarvikVersionHeaderSize;
    // After the header the block is a run of records, each a NUL-terminated path followed by a
    // NUL-terminated value. The walk stops at an empty path or at a record that lacks its
    // terminators.
    while (cursor < end) {
        const char* pathEnd = static_cast<const char*>(std::memchr(cursor, '\0', end - cursor));
        if (!pathEnd || pathEnd == cursor)
            return false;
        const char* value = pathEnd + 1;
        const char* valueEnd =
            value < end ? static_cast<const char*>(std::memchr(value, '\0', end - value)) : nullptr;
        if (!valueEnd)
            return false;
        const std::string path(cursor, pathEnd);
        if (path.size() == subBlock.size() &&
            ::strncasecmp(path.c_str(), subBlock.c_str(), path.size()) == 0) {
            data = value;
            size = static_cast<std::size_t>(valueEnd - value);
            return true;
        }
        cursor = valueEnd + 1;
    }
    return false;
}

std::string CModuleVersion::GetValue(const std::string& key) const
{
    char prefix[40];
    std::snprintf(prefix, sizeof prefix, "\\StringFileInfo\\%04X%04X\\", m_language, m_codePage);
    const char* data = nullptr;
    std::size_t size = 0;
    if (!QueryValue(prefix + key, data, size))
        return {};
    return std::string(data, size);
}

std::string CModuleVersion::GetFileVersionString() const
{
    return m_versionData.empty() ? std::string() : FormatVersion(dwFileVersionMS, dwFileVersionLS);
}

std::string CModuleVersion::GetProductVersionString() const
{
    return m_versionData.empty() ? std::string() : FormatVersion(dwProductVersionMS, dwProductVersionLS);
}

bool CModuleVersion::DllGetVersion(const char* libraryName, DLLVERSIONINFO* info)
{
    if (!libraryName || !*libraryName || !info)
        return false;
    // Stays loaded, as the function pointer may be kept by the caller.
    void* library = ::dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return false;
    auto* function = reinterpret_cast<TarvikDllGetVersionProc*>(::dlsym(library, "DllGetVersion"));
    if (!function)
        return false;
    std::memset(info, 0, sizeof(DLLVERSIONINFO));
    // The size field is set after the clearing, so the library sees a record whose size is
    // sizeof(DLLVERSIONINFO).
    info->cbSize = sizeof(DLLVERSIONINFO);
    return function(info) >= 0;
}
