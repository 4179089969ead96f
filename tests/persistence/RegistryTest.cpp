/*
 * Tests CRegistry, which keeps named values in INI files in a user scope and a machine scope, each
 * under a company folder. The roots of the two scopes come from XDG_CONFIG_HOME and
 * XDG_CONFIG_DIRS. SetUp points both variables into a fresh temporary folder, so each test starts
 * with no store files. WriteUserStore and WriteMachineStore plant hand-written files at the paths
 * CRegistry resolves. The cases cover path resolution, strict number parsing, user-to-machine
 * fallback on reads, string round trips, refused names, permission and corruption failures, file
 * modes, and two processes writing at once.
 */
#include "CRegistry.h"
#include "RunAsOrdinaryUser.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::string_literals;

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both scopes are redirected only when a temporary folder was really created, so the tests
        // never touch the real configuration folders.
        ASSERT_FALSE(m_temp.Path().empty());
        ::setenv("XDG_CONFIG_HOME", (m_temp / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (m_temp / "etc").c_str(), 1);
    }

    // Store files written by hand, as an installation or an editor would.
    void WriteUserStore(const std::string& text) { WriteStore(m_temp / "home", text); }
    void WriteMachineStore(const std::string& text) { WriteStore(m_temp / "etc", text); }
    // These paths repeat the layout CRegistry builds: the scope root, then the company folder,
    // then the application name with ".ini".
    std::string UserStore() const { return m_temp / "home/Zelvorix/Tarvik test.ini"; }
    std::string MachineStore() const { return m_temp / "etc/Zelvorix/Tarvik test.ini"; }

    TempFolder m_temp;
    // The object is built before SetUp changes the environment, yet it resolves store paths at
    // each call, as StorePathsFollowTheEnvironment shows, so it still reaches the temporary
    // folder.
    CRegistry m_registry{"Zelvorix", "Tarvik test"};

private:
    // mkdir results are ignored because the folders may already exist from an earlier write in the
    // same test.
    static void WriteStore(const std::string& root, const std::string& text)
    {
        ::mkdir(root.c_str(), 0700);
        ::mkdir((root + "/Zelvorix").c_str(), 0700);
        WriteFile(root + "/Zelvorix/Tarvik test.ini", text);
    }
};

TEST_F(RegistryTest, StorePathsFollowTheEnvironment)
{
    struct Case {
        const char* configHome;
        const char* configDirs;
        std::string user;
        std::string machine;
    };
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    // Only the first entry of XDG_CONFIG_DIRS names the machine store; an unset, empty or relative
    // variable falls back to HOME/.config for the user store and /etc/xdg for the machine store.
    const Case cases[] = {
        {"/x/home", "/x/etc:/y/etc", "/x/home/Zelvorix/Tarvik test.ini", "/x/etc/Zelvorix/Tarvik test.ini"},
        {nullptr, nullptr, home + "/.config/Zelvorix/Tarvik test.ini", "/etc/xdg/Zelvorix/Tarvik test.ini"},
        {"", "", home + "/.config/Zelvorix/Tarvik test.ini", "/etc/xdg/Zelvorix/Tarvik test.ini"},
        // Relative entries are not valid XDG paths.
        {"rel/home", "rel/etc", home + "/.config/Zelvorix/Tarvik test.ini",
         "/etc/xdg/Zelvorix/Tarvik test.ini"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("XDG_CONFIG_HOME ") + (c.configHome ? c.configHome : "unset") +
                     ", XDG_CONFIG_DIRS " + (c.configDirs ? c.configDirs : "unset"));
        // Each case sets or clears both variables before the two getters read them again.
        c.configHome ? ::setenv("XDG_CONFIG_HOME", c.configHome, 1) : ::unsetenv("XDG_CONFIG_HOME");
        c.configDirs ? ::setenv("XDG_CONFIG_DIRS", c.configDirs, 1) : ::unsetenv("XDG_CONFIG_DIRS");
        EXPECT_EQ(m_registry.GetUserStorePath(), c.user);
        EXPECT_EQ(m_registry.GetMachineStorePath(), c.machine);
    }
}

TEST_F(RegistryTest, DefaultKeysAreCopiedByDefaultConstructedObjects)
{
    // SetDefaultKeys changes state that every later default-constructed CRegistry picks up; here
    // it is given the fixture's names, so both objects reach the same file.
    CRegistry::SetDefaultKeys("Zelvorix", "Tarvik test");
    CRegistry defaults;
    EXPECT_EQ(defaults.GetCompanyName(), "Zelvorix");
    EXPECT_EQ(defaults.GetApplicationName(), "Tarvik test");
    ASSERT_TRUE(defaults.SetInt("Communication", "CheckRate", 250));
    EXPECT_EQ(m_registry.GetInt("Communication", "CheckRate", 0), 250);

    // Unusable company or application names reach no file.
    for (const char* bad : {"", "..", "a/b"}) {
        CRegistry other(bad, "Tarvik test");
        EXPECT_TRUE(other.GetUserStorePath().empty()) << bad;
        EXPECT_FALSE(other.SetInt("Communication", "CheckRate", 1)) << bad;
    }
}

TEST_F(RegistryTest, IntegerTextReadsStrictly)
{
    struct Case {
        const char* text;
        std::optional<std::int32_t> expected;  // none: not a number, not read
    };
    // Outer blanks, a plus sign and surrounding double quotes are accepted. Trailing junk, hex,
    // fractions, digit grouping and values beyond 32 bits are rejected, and each rejection sets
    // EILSEQ.
    const Case cases[] = {
        {"42", 42},
        {"  -7", -7},
        {"+5", 5},
        {"\"17\"", 17},
        {"2147483647", INT32_MAX},
        {"12abc", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"0x10", std::nullopt},
        {"1.5", std::nullopt},
        {"4,5", std::nullopt},
        {"99999999999", std::nullopt},
        {"-99999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        WriteMachineStore(std::string("[Calibration]\nHardwareType=") + c.text + "\n");
        // A rejected text always gives back the default 99, never a partial number such as 12 from
        // "12abc".
        EXPECT_EQ(m_registry.GetMachineInt("Calibration", "HardwareType", 99), c.expected.value_or(99));
        EXPECT_EQ(m_registry.GetLastError(), c.expected ? 0 : EILSEQ);
        // A user value that is not a number falls back to the machine value.
        WriteUserStore(std::string("[Calibration]\nHardwareType=") + c.text + "\n");
        // Both stores now hold the same text, so a rejected user value falls back to an equally
        // rejected machine value and the default comes back.
        EXPECT_EQ(m_registry.GetInt("Calibration", "HardwareType", 99), c.expected.value_or(99));
    }
}

TEST_F(RegistryTest, IntegersRoundTripAsDecimalText)
{
    // INT32_MIN is included because its magnitude has no positive 32-bit counterpart, so it tests
    // the negative edge of parsing.
    for (std::int32_t value : {0, 1, -1, 42, INT32_MAX, INT32_MIN}) {
        ASSERT_TRUE(m_registry.SetInt("User Interface\\Main Window", "x1", value));
        EXPECT_EQ(m_registry.GetInt("User Interface\\Main Window", "x1", -1), value);
    }
    // The last value written, INT32_MIN, is stored as plain decimal text with no quotes.
    EXPECT_NE(ReadFile(UserStore()).find("x1=-2147483648\n"), std::string::npos);
}

TEST_F(RegistryTest, DoublesAreStoredInExponentFormat)
{
    ASSERT_TRUE(m_registry.SetMachineDouble("Calibration", "RefFrq", 0.1));
    // Written doubles have twelve digits after the point and a two-digit exponent, so 0.1 is
    // stored as 1.000000000000e-01.
    EXPECT_NE(ReadFile(MachineStore()).find("RefFrq=1.000000000000e-01\n"), std::string::npos);
    EXPECT_EQ(m_registry.GetMachineDouble("Calibration", "RefFrq", 5.0), 0.1);

    struct Case {
        const char* text;
        std::optional<double> expected;  // none: not a number, not read
    };
    // Reading takes three-digit exponents, plain decimals and outer blanks. It rejects decimal
    // commas, digit grouping, hex, infinity and NaN, leaving the default and EILSEQ.
    const Case cases[] = {
        {"2.400000000000e+007", 24000000.0},  // three exponent digits
        {"2.400000000000e+07", 24000000.0},
        {"4.50", 4.5},
        {" 7.07 ", 7.07},
        {"7.07xyz", std::nullopt},
        {"abc", std::nullopt},
        {"2,400000000000e+07", std::nullopt},  // a decimal-comma locale's text
        {"24'000'000.0", std::nullopt},
        {"0x10", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        WriteMachineStore(std::string("[Calibration]\nRefFrq=") + c.text + "\n");
        EXPECT_EQ(m_registry.GetMachineDouble("Calibration", "RefFrq", 1.5), c.expected.value_or(1.5));
        EXPECT_EQ(m_registry.GetLastError(), c.expected ? 0 : EILSEQ);
    }
    // Nothing that would not read back is written.
    const std::string before = ReadFile(MachineStore());
    for (double bad : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_FALSE(m_registry.SetMachineDouble("Calibration", "RefFrq", bad));
        EXPECT_FALSE(m_registry.SetDouble("Calibration", "RefFrq", bad));
    }
    // Comparing the whole file shows that the refused machine writes left every byte as it was,
    // not only the RefFrq line.
    EXPECT_EQ(ReadFile(MachineStore()), before);
}

TEST_F(RegistryTest, DoublesKeepThirteenSignificantDigits)
{
    // Thirteen significant digits bound the relative error below 1e-12, so each value, including
    // 1/3 and 1e300, must come back within that fraction of itself.
    for (double value : {24000000.0, 4.5, -0.000123456789012, 1.0 / 3.0, 1e300}) {
        ASSERT_TRUE(m_registry.SetDouble("Instrument Configuration\\A", "CenterFrq", value));
        const double back = m_registry.GetDouble("Instrument Configuration\\A", "CenterFrq", 0.0);
        EXPECT_NEAR(back, value, std::abs(value) * 1e-12) << value;
    }
}

TEST_F(RegistryTest, UserReadsFallBackToTheMachineScope)
{
    struct Case {
        const char* name;
        bool inUser;
        bool inMachine;
        std::int32_t expected;
    };
    // The getters fall back from the user scope to the machine scope and then to the default,
    // while ValueExists and MachineValueExists each look at one scope only.
    const Case cases[] = {
        {"OnlyMachine", false, true, 2},
        {"Both", true, true, 1},
        {"Neither", false, false, -5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.inUser) {
            ASSERT_TRUE(m_registry.SetInt("User Interface", c.name, 1));
        }
        if (c.inMachine) {
            ASSERT_TRUE(m_registry.SetMachineInt("User Interface", c.name, 2));
        }
        EXPECT_EQ(m_registry.GetInt("User Interface", c.name, -5), c.expected);
        // The value stored as the integer 1 or 2 also reads back as the text "1" or "2" and as a
        // double.
        EXPECT_EQ(m_registry.GetString("User Interface", c.name, "-5"), std::to_string(c.expected));
        EXPECT_EQ(m_registry.GetDouble("User Interface", c.name, -5.0), c.expected);
        EXPECT_EQ(m_registry.ValueExists("User Interface", c.name), c.inUser);
        EXPECT_EQ(m_registry.MachineValueExists("User Interface", c.name), c.inMachine);
    }
    // A value missing from both scopes leaves ENOENT, which is distinct from EILSEQ for unreadable
    // text and EINVAL for refused names.
    EXPECT_EQ(m_registry.GetLastError(), ENOENT);  // "Neither" came last
}

TEST_F(RegistryTest, NullTextDeletesTheValue)
{
    ASSERT_TRUE(m_registry.SetString("Directories", "CurPhaseSavePath", "/data/sweeps"));
    ASSERT_TRUE(m_registry.SetString("Directories", "Other", "kept"));
    // A null text removes the entry instead of storing an empty string, which the default returned
    // below makes visible.
    EXPECT_TRUE(m_registry.SetString("Directories", "CurPhaseSavePath", nullptr));
    EXPECT_EQ(m_registry.GetString("Directories", "CurPhaseSavePath", "default"), "default");
    EXPECT_FALSE(m_registry.ValueExists("Directories", "CurPhaseSavePath"));
    EXPECT_EQ(m_registry.GetString("Directories", "Other", ""), "kept");
    // Nothing left to delete.
    EXPECT_FALSE(m_registry.SetString("Directories", "CurPhaseSavePath", nullptr));

    ASSERT_TRUE(m_registry.SetMachineString("Communication", "ComPort", "2"));
    EXPECT_TRUE(m_registry.SetMachineString("Communication", "ComPort", nullptr));
    EXPECT_EQ(m_registry.GetMachineString("Communication", "ComPort", "1"), "1");
}

TEST_F(RegistryTest, AwkwardStringsRoundTrip)
{
    // Each value targets something an INI reader could misread: trimmed blanks, comment markers,
    // quotes, backslashes, line breaks, section or key syntax, bytes above 0x7F and control bytes.
    const std::string values[] = {
        "",
        "plain",
        "  leading and trailing  ",
        "\ttab\t",
        "semi;colon",
        ";starts with a semicolon",
        "#starts with a hash",
        "\"quoted\"",
        "\"",
        "'single'",
        "say \"hi\"",
        "C:\\Program Files\\Tarvik\\cal.ini",
        "ends with a backslash\\",
        "\\\"",
        "\\x41 is not an escape here",
        "<<<END",
        "line one\nline two",
        "carriage\rreturn",
        "[Calibration]",
        "RefFrq=1",
        "a = b",
        "120\xB0 phase \x80\xFF",
        "\x01\x1F\x7F",
    };
    for (const auto& value : values) {
        ASSERT_TRUE(m_registry.SetString("Strings", "Value", value)) << value;
        // A second value is written after each one to show that a value with a line break or a
        // bracket does not spill into its neighbour.
        ASSERT_TRUE(m_registry.SetString("Strings", "Next", "untouched")) << value;
        EXPECT_EQ(m_registry.GetString("Strings", "Value", "default"), value);
        EXPECT_EQ(m_registry.GetString("Strings", "Next", "default"), "untouched") << value;
    }
    // Every value sits on one line of the section.
    const std::string file = ReadFile(UserStore());
    // An unescaped line break would put "line two" at the start of a line, and an unescaped
    // "[Calibration]" could open a section.
    EXPECT_EQ(file.find("\nline two"), std::string::npos);
    EXPECT_EQ(file.find("\n[Calibration]"), std::string::npos);

    // Text ends at the first NUL byte, as a C string would.
    ASSERT_TRUE(m_registry.SetString("Strings", "Value", std::string("cut\0here", 8)));
    EXPECT_EQ(m_registry.GetString("Strings", "Value", ""), "cut");
}

TEST_F(RegistryTest, HandWrittenValuesRead)
{
    // The hand-written file exercises the reading rules. Blanks around '=' and the value are
    // trimmed, double quotes are removed, "\t" and "\x41" inside quotes are escapes, and an
    // unknown pair such as "\T" stays as written.
    WriteMachineStore("; written by the installation\n"
                      "[Application]\n"
                      "Configfile = /usr/share/tarvik/cal.ini \n"
                      "[application\\paths]\n"
                      "Quoted=\"C:\\Tarvik\\cal.ini\"\n"
                      "Escaped=\"a\\tb\\x41\"\n"
                      "Twice=first\n"
                      "TWICE=second\n");
    EXPECT_EQ(m_registry.GetMachineString("Application", "Configfile", ""), "/usr/share/tarvik/cal.ini");
    EXPECT_EQ(m_registry.GetMachineString("APPLICATION\\Paths", "quoted", ""), "C:\\Tarvik\\cal.ini");
    EXPECT_EQ(m_registry.GetMachineString("Application\\Paths", "Escaped", ""), "a\tbA");
    // Twice and TWICE name the same value without regard to case; the first line wins and the
    // later one is ignored.
    EXPECT_EQ(m_registry.GetMachineString("Application\\Paths", "twice", ""), "first");
}

TEST_F(RegistryTest, SectionsAndNamesIgnoreCase)
{
    ASSERT_TRUE(m_registry.SetInt("Instrument Configuration\\Tarvik-LastConfig", "OpMode", 2));
    ASSERT_TRUE(m_registry.SetInt("INSTRUMENT CONFIGURATION\\tarvik-lastconfig", "OPMODE", 3));
    EXPECT_EQ(m_registry.GetInt("instrument configuration\\Tarvik-LastConfig", "opmode", 0), 3);
    // One value and one section, not two.
    const std::string file = ReadFile(UserStore());
    // The count compares without regard to case, so it catches a duplicate that differs only in
    // case, which a plain find would miss.
    const auto count = [&](const char* text) {
        int n = 0;
        for (std::size_t i = 0; i < file.size(); ++i)
            n += ::strncasecmp(file.c_str() + i, text, std::strlen(text)) == 0;
        return n;
    };
    EXPECT_EQ(count("opmode="), 1);
    EXPECT_EQ(count("[instrument configuration"), 1);
}

TEST_F(RegistryTest, WritesKeepCommentsAndOtherValues)
{
    // A write that adds a value to an existing section must keep the top comment, the comment
    // inside that section and the other section.
    WriteUserStore("; my own notes\n[User Interface]\n; show the search\nShowSearch=1\n[Other]\nx=5\n");
    ASSERT_TRUE(m_registry.SetInt("User Interface", "DisplayReminder", 0));
    const std::string file = ReadFile(UserStore());
    EXPECT_NE(file.find("; my own notes"), std::string::npos);
    EXPECT_NE(file.find("; show the search"), std::string::npos);
    EXPECT_EQ(m_registry.GetInt("User Interface", "ShowSearch", 0), 1);
    EXPECT_EQ(m_registry.GetInt("Other", "x", 0), 5);
}

TEST_F(RegistryTest, NamesThatWouldChangeTheFileAreRefused)
{
    // Refused section names are those that are empty, hold ']', a line break or NUL, start or end
    // with a blank or backslash, hold an empty part between backslashes, or would inject a new
    // header.
    const std::string sections[] = {
        "",
        "a]b",
        "a\nb",
        "a\rb",
        std::string("a\0b", 3),
        " leading",
        "trailing ",
        "\\leading",
        "trailing\\",
        "a\\\\b",
        "Instrument Configuration\\",
        "Instrument Configuration\\x]\n[Calibration",
    };
    // Refused value names are those that are empty, hold '=', a line break or NUL, start with '[',
    // ';' or '#', have outer blanks, or hold a control byte.
    const std::string names[] = {
        "", "a=b", "[x", ";x", "#x", "a\nb", "a\rb", std::string("a\0b", 3), " x", "x ", "\x7F",
    };
    const auto check = [&](const std::string& section, const std::string& name) {
        EXPECT_FALSE(m_registry.SetInt(section, name, 1));
        EXPECT_FALSE(m_registry.SetString(section, name, "v"));
        EXPECT_FALSE(m_registry.SetDouble(section, name, 1.0));
        EXPECT_FALSE(m_registry.SetMachineInt(section, name, 1));
        EXPECT_FALSE(m_registry.SetMachineString(section, name, "v"));
        EXPECT_FALSE(m_registry.SetMachineDouble(section, name, 1.0));
        EXPECT_FALSE(m_registry.ValueExists(section, name));
        EXPECT_FALSE(m_registry.MachineValueExists(section, name));
        EXPECT_EQ(m_registry.GetInt(section, name, 7), 7);
        // A read with a refused name returns the default and sets EINVAL, so the caller can tell
        // it apart from a missing value.
        EXPECT_EQ(m_registry.GetLastError(), EINVAL);
        EXPECT_EQ(m_registry.GetString(section, name, "d"), "d");
        EXPECT_EQ(m_registry.GetMachineDouble(section, name, 2.5), 2.5);
    };
    for (const auto& section : sections) {
        SCOPED_TRACE("section " + section);
        check(section, "Name");
    }
    for (const auto& name : names) {
        SCOPED_TRACE("name " + name);
        check("Calibration", name);
    }
    // No refused call may create either store file, not even an empty one.
    EXPECT_FALSE(FileExists(UserStore()));
    EXPECT_FALSE(FileExists(MachineStore()));

    // Allowed: inner blanks, brackets and '=' where they change nothing.
    EXPECT_TRUE(m_registry.SetInt("Instrument Configuration\\my [config = 1", "a [b] ;c", 4));
    EXPECT_EQ(m_registry.GetInt("Instrument Configuration\\my [config = 1", "a [b] ;c", 0), 4);
}

TEST_F(RegistryTest, MachineWriteWithoutRightsFails)
{
    ASSERT_TRUE(m_registry.SetMachineInt("Communication", "CheckRate", 300));
    const std::string before = ReadFile(MachineStore());

    // Read-only machine folder, then a read-only store file in a writable
    // folder; root writes anywhere, so this runs as an ordinary user.
    RunAsOrdinaryUser(m_temp.Root(), [&] {
        ASSERT_EQ(::chmod((m_temp / "etc/Zelvorix").c_str(), 0555), 0);
        EXPECT_FALSE(m_registry.SetMachineInt("Communication", "CheckRate", 100));
        EXPECT_FALSE(m_registry.SetMachineString("Communication", "ComPort", "2"));
        ASSERT_EQ(::chmod((m_temp / "etc/Zelvorix").c_str(), 0755), 0);
        // The folder is writable again but the file is not, so the next failure comes from the
        // file; the comparison afterwards shows nothing was partly written.
        ASSERT_EQ(::chmod(MachineStore().c_str(), 0444), 0);
        EXPECT_FALSE(m_registry.SetMachineDouble("Calibration", "RefFrq", 1.0));
        EXPECT_EQ(ReadFile(MachineStore()), before);
        EXPECT_EQ(m_registry.GetMachineInt("Communication", "CheckRate", 0), 300);
    });

    // A machine root that cannot be a folder (holds even for root).
    WriteFile(m_temp / "not-a-folder", "x");
    ::setenv("XDG_CONFIG_DIRS", (m_temp / "not-a-folder").c_str(), 1);
    EXPECT_FALSE(m_registry.SetMachineInt("Communication", "CheckRate", 100));
    // Reading under that root fails too, so the default comes back and the file keeps its single
    // byte.
    EXPECT_EQ(m_registry.GetMachineInt("Communication", "CheckRate", -1), -1);
    EXPECT_EQ(ReadFile(m_temp / "not-a-folder"), "x");
}

TEST_F(RegistryTest, UserFoldersArePrivate)
{
    ASSERT_TRUE(m_registry.SetInt("User Interface", "ShowSearch", 1));
    struct stat info {};
    ASSERT_EQ(::stat((m_temp / "home").c_str(), &info), 0);
    // The user root and the company folder must be exactly 0700, while the store file only needs
    // to have no group or other bits.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((m_temp / "home/Zelvorix").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(UserStore().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0077, 0u);
}

TEST_F(RegistryTest, CorruptStoreReadsAsMissingAndIsNotReplaced)
{
    // Each blob is content a text INI reader must refuse: an embedded NUL, an ELF header, and an
    // escape character.
    const std::string garbage[] = {
        "[User Interface]\nShowSearch=1\n\0\x01\x02[Other]\nx=1\n"s,
        "\x7F"
        "ELF\x02\x01\x01\0\0\0"s,
        "[User Interface]\nShowSearch=1\n\x1B[31m\n",
    };
    // A machine value is stored first, so the reads below show that the corrupt user store is
    // skipped rather than read as empty.
    ASSERT_TRUE(m_registry.SetMachineInt("User Interface", "ShowSearch", 9));
    for (const auto& data : garbage) {
        // Subtracting the array start from the element's address gives the index of the blob for
        // the trace.
        SCOPED_TRACE(::testing::Message() << "garbage " << &data - garbage);
        WriteUserStore(data);
        EXPECT_EQ(m_registry.GetInt("User Interface", "ShowSearch", 0), 9);  // the machine's
        EXPECT_FALSE(m_registry.ValueExists("User Interface", "ShowSearch"));
        EXPECT_EQ(m_registry.GetString("User Interface", "Missing", "d"), "d");
        // Writes to a corrupt store fail, deletes included, so the user's file stays exactly as it
        // was.
        EXPECT_FALSE(m_registry.SetInt("User Interface", "ShowSearch", 0));
        EXPECT_FALSE(m_registry.SetString("User Interface", "ShowSearch", nullptr));
        EXPECT_EQ(ReadFile(UserStore()), data);
    }

    // An unreadable store; root reads every file, so this runs as an ordinary user.
    RunAsOrdinaryUser(m_temp.Root(), [&] {
        WriteUserStore("[User Interface]\nShowSearch=1\n");
        // Mode 0 makes the file unreadable even to its owner; reads fall back to the machine
        // value, and writes fail instead of replacing a file that could not be read.
        ASSERT_EQ(::chmod(UserStore().c_str(), 0), 0);
        EXPECT_EQ(m_registry.GetInt("User Interface", "ShowSearch", 0), 9);
        EXPECT_FALSE(m_registry.SetInt("User Interface", "Other", 0));
        // The mode is restored only so the test can read the file and show it was not rewritten.
        ASSERT_EQ(::chmod(UserStore().c_str(), 0600), 0);
        EXPECT_EQ(ReadFile(UserStore()), "[User Interface]\nShowSearch=1\n");
    });
}

TEST_F(RegistryTest, ConcurrentWritersFromTwoProcessesLoseNothing)
{
    // Each process adds 40 distinct names to one section of the same user store, and all 80 must
    // be present at the end.
    constexpr int kValues = 40;
    int ready[2];
    int go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);

    // Each writer builds its own CRegistry after the fork, so the two processes share only the
    // files.
    const auto writeAll = [](const char* prefix) {
        CRegistry registry("Zelvorix", "Tarvik test");
        bool ok = true;
        for (int i = 0; i < kValues; ++i)
            ok = registry.SetInt("Instrument Configuration\\Shared", prefix + std::to_string(i), i) && ok;
        return ok;
    };

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child signals on ready and then waits on go, so both processes begin writing at nearly
    // the same moment.
    if (child == 0) {
        char byte = 0;
        (void)!::write(ready[1], "r", 1);
        (void)!::read(go[0], &byte, 1);
        ::_exit(writeAll("Child") ? 0 : 1);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    const bool parentOk = writeAll("Parent");
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    for (int fd : {ready[0], ready[1], go[0], go[1]})
        ::close(fd);

    EXPECT_TRUE(parentOk);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    for (int i = 0; i < kValues; ++i) {
        EXPECT_EQ(m_registry.GetInt("Instrument Configuration\\Shared", "Child" + std::to_string(i), -1), i);
        EXPECT_EQ(m_registry.GetInt("Instrument Configuration\\Shared", "Parent" + std::to_string(i), -1), i);
    }
    // Only the store and its lock file remain: no temporary files.
    int entries = 0;
    // A name starting with '.' is counted only if it holds ".ini.", the shape of a temporary; "."
    // and ".." are skipped, so the store and its lock file should be the only two entries counted.
    if (DIR* folder = ::opendir((m_temp / "home/Zelvorix").c_str())) {
        while (const dirent* entry = ::readdir(folder))
            entries +=
                entry->d_name[0] != '.' || std::string(entry->d_name).find(".ini.") != std::string::npos;
        ::closedir(folder);
    }
    EXPECT_EQ(entries, 2);
}

}  // namespace
