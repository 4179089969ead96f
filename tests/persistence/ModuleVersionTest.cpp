/*
 * Checks CModuleVersion, which reads a version block from the running program or from a shared
 * library already loaded into the process, and CElfSection, which reads a named section out of an
 * ELF file. The program's block is compared with the build's project version, company and product
 * macros. Further tests show that a failed lookup clears what an earlier lookup loaded, and that a
 * library is found only after it has been loaded. They also show that damaged ELF files make
 * CElfSection::Read fail and leave its buffer empty. DllGetVersion is called statically on a
 * library path, once with the export present and once without it.
 */
#include "CElfSection.h"
#include "CModuleVersion.h"
#include "CProgramPath.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

// The project version with all four parts ("1.0" stands for "1.0.0.0").
std::string FourPartVersion()
{
    std::string version = TARVIK_TEST_PROJECT_VERSION;
    int dots = 0;
    for (char c : version)
        dots += c == '.';
    for (; dots < 3; ++dots)
        version += ".0";
    return version;
}

const char* const kModuleName = "libtarvik_test_versioned_module.so";

TEST(ModuleVersionTest, ProgramBlockCarriesTheProjectVersion)
{
    CModuleVersion version;
    // With no argument the lookup targets the running program itself.
    ASSERT_TRUE(version.GetFileVersionInfo());
    EXPECT_EQ(version.dwSignature, CModuleVersion::kSignature);
    // The program block has file type 1, while the library block below has 2, so the field tells
    // the two kinds apart.
    EXPECT_EQ(version.dwFileType, 1u);
    EXPECT_EQ(version.GetFileVersionString(), FourPartVersion());
    EXPECT_EQ(version.GetProductVersionString(), FourPartVersion());
    EXPECT_EQ(version.GetValue("ProductVersion"), FourPartVersion());
    EXPECT_EQ(version.GetValue("FileVersion"), FourPartVersion());
    EXPECT_EQ(version.GetValue("CompanyName"), TARVIK_TEST_COMPANY);
    EXPECT_EQ(version.GetValue("ProductName"), TARVIK_TEST_PRODUCT);
    // An unknown key reads as empty text rather than failing.
    EXPECT_EQ(version.GetValue("NoSuchKey"), "");
    EXPECT_EQ(version.GetLanguage(), 0x0409);
    EXPECT_EQ(version.GetCodePage(), 1252);

    // The program's own file name names it too.
    CModuleVersion byName;
    EXPECT_TRUE(byName.GetFileVersionInfo("tests_persistence"));
    EXPECT_EQ(byName.GetProductVersionString(), FourPartVersion());
}

TEST(ModuleVersionTest, NothingLoadedGivesEmptyTexts)
{
    CModuleVersion version;
    EXPECT_EQ(version.GetFileVersionString(), "");
    EXPECT_EQ(version.GetProductVersionString(), "");
    EXPECT_EQ(version.GetValue("ProductVersion"), "");

    // A failed load drops what an earlier one loaded.
    ASSERT_TRUE(version.GetFileVersionInfo());
    EXPECT_FALSE(version.GetFileVersionInfo("libnot-loaded-anywhere.so"));
    EXPECT_EQ(version.GetValue("ProductVersion"), "");
    // The signature dropping back to zero shows that all loaded state is reset on failure, not
    // only the value table.
    EXPECT_EQ(version.dwSignature, 0u);
}

TEST(ModuleVersionTest, LibraryBlockAndDllGetVersion)
{
    // Not loaded yet: false, though the file exists and holds a block.
    CModuleVersion version;
    EXPECT_FALSE(version.GetFileVersionInfo(kModuleName));
    EXPECT_FALSE(version.GetFileVersionInfo(TARVIK_TEST_MODULE_PATH));

    DLLVERSIONINFO info{};
    info.dwMajorVersion = 99;  // cleared before the call
    ASSERT_TRUE(CModuleVersion::DllGetVersion(TARVIK_TEST_MODULE_PATH, &info));
    // The call fills in cbSize itself even though the caller zeroed the whole structure.
    EXPECT_EQ(info.cbSize, 20u);
    EXPECT_EQ(info.dwMajorVersion, 2u);
    EXPECT_EQ(info.dwMinorVersion, 5u);
    EXPECT_EQ(info.dwBuildNumber, 7u);

    // Now loaded: found by base name and by path.
    for (const char* name : {kModuleName, TARVIK_TEST_MODULE_PATH}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(version.GetFileVersionInfo(name));
        EXPECT_EQ(version.dwFileType, 2u);
        EXPECT_EQ(version.GetFileVersionString(), "2.5.0.7");
        // No translation table: code page 1252 with the preset language.
        EXPECT_EQ(version.GetCodePage(), 1252);
        EXPECT_EQ(version.GetValue("CompanyName"), "Module Company");
        // This library block carries CompanyName but no ProductVersion, so the absent key reads as
        // empty.
        EXPECT_EQ(version.GetValue("ProductVersion"), "");
    }
}

TEST(ModuleVersionTest, DllGetVersionFailures)
{
    DLLVERSIONINFO info{};
    EXPECT_FALSE(CModuleVersion::DllGetVersion("libnot-there-at-all.so", &info));
    EXPECT_FALSE(CModuleVersion::DllGetVersion("libm.so.6", &info));  // no such export
    EXPECT_FALSE(CModuleVersion::DllGetVersion(nullptr, &info));
    EXPECT_FALSE(CModuleVersion::DllGetVersion(TARVIK_TEST_MODULE_PATH, nullptr));

    // A loaded library without a version block.
    ASSERT_NE(::dlopen("libm.so.6", RTLD_NOW), nullptr);
    CModuleVersion version;
    EXPECT_FALSE(version.GetFileVersionInfo("libm.so.6"));
}

TEST(ModuleVersionTest, DamagedElfFilesAreRejected)
{
    TempFolder temp;
    // The running test binary serves as a valid ELF file to damage; the size check leaves enough
    // bytes for the half-file case to cut into real content.
    const std::string program = ReadFile(CProgramPath::Executable());
    ASSERT_GT(program.size(), 4096u);
    struct Case {
        const char* what;
        std::string data;
    };
    std::string badSectionTable = program;
    badSectionTable[0x28] = '\xFF';  // e_shoff far beyond the file
    badSectionTable[0x2F] = '\x7F';
    const Case cases[] = {
        {"empty", ""},
        {"text", "[Calibration]\nRefFrq=1\n"},
        {"header only", program.substr(0, 64)},
        {"cut in half", program.substr(0, program.size() / 2)},
        {"section table out of range", badSectionTable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = temp / "module";
        WriteFile(path, c.data);
        // The buffer starts out non-empty, so each case proves that a failed Read clears it.
        std::vector<char> data{'x'};
        EXPECT_FALSE(CElfSection::Read(path, ".tarvik_version", data));
        EXPECT_TRUE(data.empty());
    }
    std::vector<char> data;
    // The undamaged test binary holds the .tarvik_version section, so reading it succeeds while an
    // unknown section name still fails.
    EXPECT_TRUE(CElfSection::Read(CProgramPath::Executable(), ".tarvik_version", data));
    EXPECT_FALSE(CElfSection::Read(CProgramPath::Executable(), ".no_such_section", data));
}

}  // namespace
