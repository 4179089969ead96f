/*
 * Checks CConfig, which loads one section of an INI-style file into memory, answers lookups by
 * name or by position, and writes single values back into the file and the loaded copy. Each test
 * writes its file into its own temporary folder through File and selects a section with SetSection
 * before reading; a missing file or section gives the defaults. The rule table pins the parsing:
 * section names match in any case, value names are case-sensitive, the first duplicate name or
 * section wins, and values are trimmed, unquoted once and cut to 3999 characters. The write tests
 * check that SetValue changes only its own line, keeps comments and line ends, refuses text that
 * would change the file's structure and leaves file and copy alone when the write fails.
 */
#include "CConfig.h"
#include "CProgramPath.h"
#include "RunAsOrdinaryUser.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// m_temp gives every test its own folder, so files from one test never reach another.
class ConfigTest : public ::testing::Test {
protected:
    // Returns the path so a test can both open the file with CConfig and read it back; most tests
    // use the default name cal.ini.
    std::string File(const std::string& text, const std::string& name = "cal.ini")
    {
        const std::string path = m_temp / name;
        WriteFile(path, text);
        return path;
    }

    TempFolder m_temp;
};

// kCalibration is also compared byte for byte with the file after refused or failed writes, so it
// must stay exactly this text.
const char* const kCalibration = "[Calibration]\n"
                                 "RefFrq=24000000.0\n"
                                 "PhaseCalibration=4.50\n"
                                 "AmplitudeCalibration=7.07\n"
                                 "HardwareType=1\n";

TEST_F(ConfigTest, ReadsTheCalibrationFile)
{
    CConfig config(File(kCalibration));
    // Before SetSection the section name is the file's path without its extension: m_temp/"cal"
    // for cal.ini.
    EXPECT_EQ(config.GetSection(), m_temp / "cal");
    config.SetSection("Calibration");
    EXPECT_EQ(config.GetValue("RefFrq", "x"), "24000000.0");
    EXPECT_EQ(config.GetValue("HardwareType"), "1");
    // Without a second argument a missing name gives "", the same as an empty value; only a
    // default argument tells the two apart.
    EXPECT_EQ(config.GetValue("Missing", "default"), "default");
    EXPECT_EQ(config.GetValue("Missing"), "");

    // Position access lists names and values in file order.
    const char* const keys[] = {"RefFrq", "PhaseCalibration", "AmplitudeCalibration", "HardwareType"};
    const char* const values[] = {"24000000.0", "4.50", "7.07", "1"};
    // Positions 0 to 3 follow the file order of the four keys.
    for (std::size_t i = 0; i < 4; ++i) {
        bool exists = false;
        EXPECT_EQ(config.GetKeyAt(i, &exists), keys[i]);
        EXPECT_TRUE(exists);
        EXPECT_EQ(config.GetValueAt(i, &exists), values[i]);
        EXPECT_TRUE(exists);
    }
    // exists is set to true first, so the test proves that GetKeyAt writes false for position 4
    // rather than leaving the flag alone.
    bool exists = true;
    EXPECT_EQ(config.GetKeyAt(4, &exists), "");
    EXPECT_FALSE(exists);
    exists = true;
    EXPECT_EQ(config.GetValueAt(4, &exists), "");
    EXPECT_FALSE(exists);
}

TEST_F(ConfigTest, FileRules)
{
    struct Case {
        const char* what;
        std::string text;
        const char* key;
        const char* expected;  // "<default>" when the key is not found
    };
    // 5000 characters is longer than the value limit, so the last case must come back cut.
    const std::string longValue(5000, 'v');
    // Among the rules: a ';' starts a comment only at the start of a line, only one outer pair of
    // matching quotes is removed, and a second header that matches the section in another case is
    // ignored.
    const Case cases[] = {
        {"section header in other case", "[calibration]\nRefFrq=1\n", "RefFrq", "1"},
        {"name lookup is case-sensitive", "[Calibration]\nrefFrq=1\n", "RefFrq", "<default>"},
        {"empty value is not the default", "[Calibration]\nHardwareType=\n", "HardwareType", ""},
        {"blanks trimmed", "  [ Calibration ]  \n \tRefFrq \t=  2.5 \t\n", "RefFrq", "2.5"},
        {"double quotes stripped", "[Calibration]\nRefFrq=\" 2.5 \"\n", "RefFrq", " 2.5 "},
        {"single quotes stripped", "[Calibration]\nRefFrq='2.5'\n", "RefFrq", "2.5"},
        {"one pair only", "[Calibration]\nRefFrq=\"\"2.5\"\"\n", "RefFrq", "\"2.5\""},
        {"unmatched quotes kept", "[Calibration]\nRefFrq=\"2.5'\n", "RefFrq", "\"2.5'"},
        {"comment line", "[Calibration]\n;RefFrq=1\nRefFrq=2\n", "RefFrq", "2"},
        {"';' inside a value", "[Calibration]\nRefFrq=2 ; nominal\n", "RefFrq", "2 ; nominal"},
        {"first name wins", "[Calibration]\nRefFrq=1\nREFFRQ=2\nRefFrq=3\n", "RefFrq", "1"},
        {"first section wins", "[Calibration]\nA=1\n[Other]\n[calibration]\nRefFrq=2\n", "RefFrq",
         "<default>"},
        {"line without '=' ignored", "[Calibration]\nRefFrq\nRefFrq=3\n", "RefFrq", "3"},
        {"CR LF line ends", "[Calibration]\r\nRefFrq=4\r\n", "RefFrq", "4"},
        {"other section's name", "[Other]\nRefFrq=1\n[Calibration]\n", "RefFrq", "<default>"},
        {"'=' in a value", "[Calibration]\nRefFrq=a=b\n", "RefFrq", "a=b"},
        {"no final line end", "[Calibration]\nRefFrq=5", "RefFrq", "5"},
        {"Windows-1252 bytes", "[Calibration]\nUnit=\xB0\n", "Unit", "\xB0"},
        {"long value cut", "[Calibration]\nRefFrq=" + longValue + "\n", "RefFrq", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CConfig config(File(c.text));
        config.SetSection("Calibration");
        // A null expected stands for the 5000-character value cut to its first 3999 characters.
        const std::string expected = c.expected ? c.expected : longValue.substr(0, 3999);
        EXPECT_EQ(config.GetValue(c.key, "<default>"), expected);
    }
}

TEST_F(ConfigTest, NameListIsCutToItsBuffer)
{
    // 500 names of 9 characters each take 5000 characters with their zeros.
    std::string text = "[Calibration]\n";
    // Names run from Name10000 to Name10499, each 9 characters, or 10 with its terminating zero,
    // so all 500 need 5000.
    for (int i = 0; i < 500; ++i)
        text += "Name" + std::to_string(10000 + i) + "=" + std::to_string(i) + "\n";
    CConfig config(File(text));
    config.SetSection("Calibration");
    // 399 whole names fit in 3998 characters; the 400th is cut to 8.
    EXPECT_EQ(config.GetKeyAt(398), "Name10398");
    EXPECT_EQ(config.GetValueAt(398), "398");
    // The 400th name, Name10399, keeps only its first 8 characters, and GetValueAt gives "?" for
    // that position.
    EXPECT_EQ(config.GetKeyAt(399), "Name1039");
    EXPECT_EQ(config.GetValueAt(399), "?");
    bool exists = true;
    // Position 400 lies beyond the cut name list, so it does not exist.
    config.GetKeyAt(400, &exists);
    EXPECT_FALSE(exists);
}

TEST_F(ConfigTest, MissingFileOrSectionYieldsDefaults)
{
    // A path to no file and an empty path behave alike: every lookup gives its default and
    // position 0 does not exist.
    for (const std::string& path : {m_temp / "none.ini", std::string()}) {
        CConfig config(path);
        config.SetSection("Calibration");
        EXPECT_EQ(config.GetValue("RefFrq", "24000000.0"), "24000000.0");
        bool exists = true;
        config.GetKeyAt(0, &exists);
        EXPECT_FALSE(exists);
    }
    // An existing file without the section also gives the default.
    CConfig config(File(kCalibration));
    config.SetSection("Other");
    EXPECT_EQ(config.GetValue("RefFrq", "d"), "d");
}

TEST_F(ConfigTest, SetSectionReloadsOnlyForAnotherName)
{
    const std::string path = File(kCalibration);
    CConfig config(path);
    config.SetSection("Calibration");
    // The file is rewritten behind the object's back, so the lookups below show whether it was
    // reloaded.
    WriteFile(path, "[Calibration]\nRefFrq=1\n");

    config.SetSection("CALIBRATION");  // same name: the loaded copy stays
    // GetSection keeps the spelling from the first call, not "CALIBRATION".
    EXPECT_EQ(config.GetSection(), "Calibration");
    EXPECT_EQ(config.GetValue("RefFrq"), "24000000.0");

    // Switching to another section and back forces a reload, so the new value 1 shows.
    config.SetSection("Other");
    config.SetSection("Calibration");
    EXPECT_EQ(config.GetValue("RefFrq"), "1");

    // A copy carries the file name, section and loaded values.
    CConfig copy(config);
    EXPECT_EQ(copy.GetFileName(), path);
    EXPECT_EQ(copy.GetSection(), "Calibration");
    EXPECT_EQ(copy.GetValue("RefFrq"), "1");
}

TEST_F(ConfigTest, SetValueWritesTheFileAndTheCopy)
{
    // CR LF line ends, comment lines and a blank line are put in so the expected text below shows
    // that a write keeps all of them.
    const std::string path = File("; calibration of box 17\r\n"
                                  "[Calibration]\r\n"
                                  "RefFrq=24000000.0\r\n"
                                  "HardwareType=1\r\n"
                                  "\r\n"
                                  "; next\r\n"
                                  "[Other]\r\n"
                                  "x=1\r\n");
    CConfig config(path);
    // The section is chosen in lower case; the write still finds [Calibration], and the header
    // keeps its case.
    config.SetSection("calibration");

    EXPECT_TRUE(config.SetValue("RefFrq", "24000001.5"));     // replaced in place
    EXPECT_TRUE(config.SetValue("PhaseCalibration", "4.6"));  // added to the section
    EXPECT_TRUE(config.SetValue("Unused", ""));               // not loaded, empty: nothing
    EXPECT_TRUE(config.SetValue("HardwareType", ""));         // kept in the file, dropped here
    EXPECT_TRUE(config.SetValue("Padded", "  two words "));   // quoted to keep its blanks
    // New names are added after the section's last key and before its blank line, with the file's
    // CR LF ends; HardwareType stays in the file with an empty value.
    EXPECT_EQ(ReadFile(path), "; calibration of box 17\r\n"
                              "[Calibration]\r\n"
                              "RefFrq=24000001.5\r\n"
                              "HardwareType=\r\n"
                              "PhaseCalibration=4.6\r\n"
                              "Padded=\"  two words \"\r\n"
                              "\r\n"
                              "; next\r\n"
                              "[Other]\r\n"
                              "x=1\r\n");
    // The loaded copy dropped HardwareType, so the default comes back, while a fresh load reads ""
    // from the file.
    EXPECT_EQ(config.GetValue("HardwareType", "d"), "d");
    EXPECT_EQ(config.GetValue("PhaseCalibration"), "4.6");

    // The copy matches what a fresh load reads.
    CConfig fresh(path);
    fresh.SetSection("Calibration");
    for (const char* key : {"RefFrq", "PhaseCalibration", "Padded"})
        EXPECT_EQ(fresh.GetValue(key, "d"), config.GetValue(key, "e")) << key;
    // Checked apart from the loop because here the fresh load and the copy differ.
    EXPECT_EQ(fresh.GetValue("HardwareType", "d"), "");

    // A new section goes to the end of a new file.
    CConfig other(m_temp / "new.ini");
    other.SetSection("Calibration");
    EXPECT_TRUE(other.SetValue("RefFrq", "1"));
    // A new file has no line ends to follow, so it gets "\n".
    EXPECT_EQ(ReadFile(m_temp / "new.ini"), "[Calibration]\nRefFrq=1\n");
}

TEST_F(ConfigTest, SetValueRefusesTextThatWouldChangeTheFile)
{
    const std::string path = File(kCalibration);
    CConfig config(path);
    config.SetSection("Calibration");
    struct Case {
        std::string key;
        std::string value;
    };
    // Each name or value would add a line, a header, a comment or a second '=' to the file, or cut
    // it at a NUL; every one must be refused.
    const Case cases[] = {
        {"", "1"},
        {"  ", "1"},
        {"a=b", "1"},
        {"[Other]", "1"},
        {";x", "1"},
        {"a\nb", "1"},
        {"a\rb", "1"},
        {std::string("a\0b", 3), "1"},
        {"RefFrq", "1\n[Other]"},
        {"RefFrq", "1\r"},
        {"RefFrq", std::string("1\0", 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key + " / " + c.value);
        EXPECT_FALSE(config.SetValue(c.key, c.value));
    }
    // Section names that could not be written as a header, and the empty one, refuse every write.
    for (const char* section : {"a]b", "a\nb", ""}) {
        config.SetSection(section);
        EXPECT_FALSE(config.SetValue("RefFrq", "1")) << section;
    }
    // After all refusals the file is still exactly as written.
    EXPECT_EQ(ReadFile(path), kCalibration);
}

TEST_F(ConfigTest, UnwritableFileReportsFailure)
{
    // Run as an ordinary user because permission bits do not stop root; mode 0500 takes write
    // permission from the folder, and the write must fail leaving both the loaded value and the
    // file as they were.
    RunAsOrdinaryUser(m_temp.Root(), [this] {
        const std::string path = File(kCalibration);
        ASSERT_EQ(::chmod(m_temp.Path().c_str(), 0500), 0);
        CConfig config(path);
        config.SetSection("Calibration");
        EXPECT_FALSE(config.SetValue("RefFrq", "1"));
        EXPECT_EQ(config.GetValue("RefFrq"), "24000000.0");
        EXPECT_EQ(ReadFile(path), kCalibration);
    });
}

TEST_F(ConfigTest, DefaultFileSitsBesideTheProgram)
{
    // A default-built object takes its section from the program name and its file from the
    // program's folder.
    CConfig config;
    const std::string name = CProgramPath::ApplicationName();
    // Pins the test program's name, which the two checks below depend on.
    EXPECT_EQ(name, "tests_persistence");
    EXPECT_EQ(config.GetSection(), name);
    EXPECT_EQ(config.GetFileName(), CProgramPath::Folder() + "/" + name + ".ini");
}

TEST_F(ConfigTest, StringListWalksWithItsCursor)
{
    CConfig::StringList list;
    std::string text = "unchanged";
    // On an empty list First returns false and leaves text unchanged.
    EXPECT_FALSE(list.First(text));
    EXPECT_EQ(text, "unchanged");
    for (const char* s : {"a", "b", "c"})
        list.Append(s);
    // After "b" is removed the list is a, c; SetAt(1) replaces c, and index 2 lies past its end.
    EXPECT_TRUE(list.RemoveAt(1));
    EXPECT_TRUE(list.SetAt(1, "C"));
    EXPECT_FALSE(list.SetAt(2, "x"));
    ASSERT_TRUE(list.First(text));
    EXPECT_EQ(text, "a");
    ASSERT_TRUE(list.Next(text));
    EXPECT_EQ(text, "C");
    // The cursor stands on the second element after Next, so the next Next finds nothing.
    EXPECT_EQ(list.GetCursor(), 1u);
    EXPECT_FALSE(list.Next(text));
    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0u);
}

}  // namespace
