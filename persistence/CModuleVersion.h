#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Fixed version block: thirteen 32-bit words.
struct VS_FIXEDFILEINFO {
    std::uint32_t dwSignature;  // 0xFEEF04BD when valid
    std::uint32_t dwStrucVersion;
    std::uint32_t dwFileVersionMS;
    std::uint32_t dwFileVersionLS;
    std::uint32_t dwProductVersionMS;
    std::uint32_t dwProductVersionLS;
    std::uint32_t dwFileFlagsMask;
    std::uint32_t dwFileFlags;
    std::uint32_t dwFileOS;
    std::uint32_t dwFileType;
    std::uint32_t dwFileSubtype;
    std::uint32_t dwFileDateMS;
    std::uint32_t dwFileDateLS;
};

// Record filled by a library's exported "DllGetVersion" (20 bytes).
struct DLLVERSIONINFO {
    std::uint32_t cbSize;
    std::uint32_t dwMajorVersion;
    std::uint32_t dwMinorVersion;
    std::uint32_t dwBuildNumber;
    std::uint32_t dwPlatformID;
};

// Signature of the exported function: returns >= 0 on success.
extern "C" typedef std::int32_t TarvikDllGetVersionProc(DLLVERSIONINFO* info);

// Version information of a loaded module (the program or a shared library
// loaded into it), read from the version block embedded in the module file's
// ELF section ".tarvik_version" (layout in VersionBlockLayout.h).
class CModuleVersion : public VS_FIXEDFILEINFO {
public:
    static constexpr std::uint32_t kSignature = 0xFEEF04BD;

    CModuleVersion();
    CModuleVersion(const CModuleVersion&) = default;
    CModuleVersion& operator=(const CModuleVersion&) = default;
    virtual ~CModuleVersion();

    // Loads the version block of a loaded module: none (nullptr or "") = the
    // program itself; otherwise a loaded module's file path or base name.
    // True when the fixed block's signature is valid. A name that is not
    // loaded gives false without reading any file.
    bool GetFileVersionInfo(const char* moduleName = nullptr);

    // Value of key in the string table of the current translation; empty
    // when nothing is loaded or the key is missing.
    std::string GetValue(const std::string& key) const;

    // "%d.%d.%d.%d" of the fixed block's file or product version; empty when
    // nothing is loaded.
    std::string GetFileVersionString() const;
    std::string GetProductVersionString() const;

    // Translation of the string table in use: code page preset to 1252 before
    // each load, language to 0x0409; a translation table overrides both.
    std::uint16_t GetLanguage() const { return m_language; }
    std::uint16_t GetCodePage() const { return m_codePage; }

    // Loads the named library (it stays loaded), calls its exported
    // "DllGetVersion" with a cleared record whose size field is 20, and
    // returns whether the call succeeded.
    static bool DllGetVersion(const char* libraryName, DLLVERSIONINFO* info);

private:
    bool QueryValue(const std::string& subBlock, const char*& data, std::size_t& size) const;

    std::vector<char> m_versionData;  // whole block; empty until loaded
    std::uint16_t m_language = 0x0409;
    std::uint16_t m_codePage = 1252;
};
