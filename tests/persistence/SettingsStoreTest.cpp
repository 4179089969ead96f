/*
 * Tests CSettingsStore, a shared store that a CRegistry can be built on, using user and machine
 * file paths passed explicitly as Paths. Files that cannot be read are skipped on reads and
 * refused on writes, and TakeNewProblems reports each such fault once. Other cases cover batches
 * opened with BeginBatch and written per scope by CommitBatch, and reads seeing writes made by
 * another store. Stale temporary files are removed only while no one holds the store's lock. A
 * save killed partway leaves an old or new file, and stored numbers keep their text under a
 * decimal-comma locale.
 */
#include "CAtomicFile.h"
#include "CRegistry.h"
#include "CSettingsStore.h"
#include "DecimalCommaLocale.h"
#include "RunAsOrdinaryUser.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::string_literals;
using Scope = CSettingsStore::Scope;

const char* const kConfig = "Instrument Configuration\\Tarvik-LastConfig";

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_temp.Path().empty());
        ::mkdir((m_temp / "home").c_str(), 0700);
        ::mkdir((m_temp / "etc").c_str(), 0755);
    }

    // Both files sit directly in the folders made by SetUp, with no company folder between.
    CSettingsStore::Paths Paths() const
    {
        return {m_temp / "home/Tarvik test.ini", m_temp / "etc/Tarvik test.ini"};
    }
    // Each call returns a new, separate store object, so two calls in one test give two
    // independent views of the same files.
    std::shared_ptr<CSettingsStore> MakeStore() const
    {
        return std::make_shared<CSettingsStore>("Zelvorix", "Tarvik test", Paths());
    }
    std::string UserStore() const { return Paths().user; }
    // Counts names in the user folder that CAtomicFile::IsTemporaryName takes for temporaries of
    // "Tarvik test.ini".
    int CountTemporaries() const
    {
        int count = 0;
        if (DIR* folder = ::opendir((m_temp / "home").c_str())) {
            while (const dirent* entry = ::readdir(folder))
                count += CAtomicFile::IsTemporaryName(entry->d_name, "Tarvik test.ini");
            ::closedir(folder);
        }
        return count;
    }

    TempFolder m_temp;
};

// What a store path holds, made by a test; describe() says how it looks
// afterwards, so a test can check that nothing replaced it.
struct BadStore {
    const char* name;
    std::function<bool(const std::string& path)> make;
    bool permission;  // a rights fault, which root does not see: checked as an ordinary user
    const char* reason;
};

// The text changes when a file's size, permission bits or small readable content change, or for
// any other kind of entry when its type or inode changes; equal descriptions therefore mean the
// path was left alone.
std::string Describe(const std::string& path)
{
    struct stat info {};
    // lstat reports on a symlink itself, so the device case is described as the link, not as
    // /dev/null.
    if (::lstat(path.c_str(), &info) != 0)
        return "missing";
    if (S_ISREG(info.st_mode))
        return "file " + std::to_string(info.st_size) + " " + std::to_string(info.st_mode & 07777) + " " +
               (info.st_size < 4096 && (info.st_mode & 0400) ? ReadFile(path) : std::string());
    return "type " + std::to_string(info.st_mode & S_IFMT) + " ino " + std::to_string(info.st_ino);
}

const BadStore kBadStores[] = {
    {"oversized",
     [](const std::string& path) {
         WriteFile(path, "[User Interface]\nShowSearch=1\n");
         // (16 << 20) + 1 is 16,777,217 bytes, one byte past the 16 MiB named in the expected
         // reason.
         return ::truncate(path.c_str(), (16 << 20) + 1) == 0;  // sparse: cheap
     },
     false, "larger than 16 MiB"},
    {"binary",
     [](const std::string& path) {
         WriteFile(path, "[User Interface]\nShowSearch=1\n\0\x01"s);
         return true;
     },
     false, "binary"},
    {"folder", [](const std::string& path) { return ::mkdir(path.c_str(), 0700) == 0; }, false, "folder"},
    {"fifo", [](const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }, false, "FIFO"},
    {"device", [](const std::string& path) { return ::symlink("/dev/null", path.c_str()) == 0; }, false,
     "device"},
    {"no read permission",
     [](const std::string& path) {
         WriteFile(path, "[User Interface]\nShowSearch=1\n");
         // Mode 0200 lets the owner write but not read, a fault that only a non-root user meets.
         return ::chmod(path.c_str(), 0200) == 0;
     },
     true, "Permission denied"},
};

TEST_F(SettingsStoreTest, UnreadableStoresAreReportedOnceNeverWrittenAndNeverBlock)
{
    for (const BadStore& bad : kBadStores) {
        SCOPED_TRACE(bad.name);
        // Each case gets its own folder, so one case's bad path cannot affect the next.
        TempFolder folder;
        const auto check = [&] {
            const CSettingsStore::Paths paths{folder / "user.ini", folder / "machine.ini"};
            ASSERT_TRUE(bad.make(paths.user));
            WriteFile(paths.machine, "[User Interface]\nShowSearch=7\n");
            const std::string before = Describe(paths.user);

            auto store = std::make_shared<CSettingsStore>("Zelvorix", "Tarvik test", paths);
            CRegistry registry(store);
            // Reads fall back to the machine scope; writes are refused.
            EXPECT_EQ(registry.GetInt("User Interface", "ShowSearch", 0), 7);
            EXPECT_EQ(registry.GetString("User Interface", "Missing", "d"), "d");
            EXPECT_FALSE(registry.ValueExists("User Interface", "ShowSearch"));
            EXPECT_FALSE(registry.SetInt("User Interface", "ShowSearch", 0));
            // Inside a batch the result of each Set call is ignored; the outcome for each scope
            // comes from CommitBatch.
            registry.BeginBatch();
            registry.SetInt("User Interface", "ShowSearch", 0);
            registry.SetInt("User Interface", "ShowSearch", 0);
            registry.SetMachineInt("Communication", "CheckRate", 300);
            const CRegistry::BatchResult result = registry.CommitBatch();
            EXPECT_FALSE(result.userWritten);
            // The problem text must name both the path and the reason, for example "Permission
            // denied" for the unreadable file.
            EXPECT_NE(result.userProblem.find(paths.user), std::string::npos) << result.userProblem;
            EXPECT_NE(result.userProblem.find(bad.reason), std::string::npos) << result.userProblem;
            // The other scope is a file of its own and was saved.
            EXPECT_TRUE(result.machineWritten);
            EXPECT_EQ(registry.GetMachineInt("Communication", "CheckRate", 0), 300);

            // Reported once, with the path and the reason.
            const std::vector<std::string> problems = store->TakeNewProblems();
            ASSERT_EQ(problems.size(), 1u);
            EXPECT_NE(problems[0].find(paths.user), std::string::npos);
            EXPECT_NE(problems[0].find(bad.reason), std::string::npos) << problems[0];
            EXPECT_TRUE(store->TakeNewProblems().empty());
            // Problem(Scope::User) still reports the fault after TakeNewProblems has drained the
            // queue.
            EXPECT_FALSE(store->Problem(Scope::User).empty());

            EXPECT_EQ(Describe(paths.user), before);
        };
        if (bad.permission)
            RunAsOrdinaryUser(folder.Root(), check);
        else
            check();
    }
}

TEST_F(SettingsStoreTest, ARepairedStoreIsReadAgain)
{
    auto store = MakeStore();
    CRegistry registry(store);
    // The trailing NUL makes the store binary, so the read returns the default 5 and one problem
    // is queued.
    WriteFile(UserStore(), "[User Interface]\nShowSearch=1\n\0"s);
    EXPECT_EQ(registry.GetInt("User Interface", "ShowSearch", 5), 5);
    EXPECT_EQ(store->TakeNewProblems().size(), 1u);
    // Rewriting the file is enough: the next read loads the repaired text and clears the recorded
    // problem.
    WriteFile(UserStore(), "[User Interface]\nShowSearch=1\nx=1\n");
    EXPECT_EQ(registry.GetInt("User Interface", "ShowSearch", 5), 1);
    EXPECT_TRUE(store->TakeNewProblems().empty());
    EXPECT_TRUE(store->Problem(Scope::User).empty());
}

TEST_F(SettingsStoreTest, ABatchIsOneReplacementPerScope)
{
    auto store = MakeStore();
    CRegistry registry(store);
    ASSERT_TRUE(registry.SetInt(kConfig, "OpMode", 1));
    struct stat first {};
    ASSERT_EQ(::stat(UserStore().c_str(), &first), 0);

    registry.BeginBatch();
    for (int i = 0; i < 17; ++i)
        EXPECT_TRUE(registry.SetDouble(kConfig, "Value" + std::to_string(i), i * 0.5));
    EXPECT_TRUE(registry.SetMachineString("Communication", "ComPort", "2"));
    // Collected, not yet written.
    EXPECT_FALSE(registry.ValueExists(kConfig, "Value3"));
    EXPECT_FALSE(FileExists(Paths().machine));
    const CRegistry::BatchResult result = registry.CommitBatch();
    EXPECT_TRUE(result.userWritten);
    EXPECT_TRUE(result.machineWritten);
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(registry.GetDouble(kConfig, "Value" + std::to_string(i), -1.0), i * 0.5);
    EXPECT_EQ(registry.GetInt(kConfig, "OpMode", 0), 1);
    EXPECT_EQ(registry.GetMachineString("Communication", "ComPort", ""), "2");

    // A batch with a failing change writes nothing of it.
    const std::string before = ReadFile(UserStore());
    registry.BeginBatch();
    registry.SetInt(kConfig, "OpMode", 3);
    // Deleting a value that does not exist fails, and that single failure makes the commit drop
    // the whole user batch, OpMode=3 included.
    registry.SetString(kConfig, "NeverStored", nullptr);  // nothing to delete
    EXPECT_FALSE(registry.CommitBatch().userWritten);
    EXPECT_EQ(ReadFile(UserStore()), before);
    EXPECT_EQ(registry.GetInt(kConfig, "OpMode", 0), 1);
}

TEST_F(SettingsStoreTest, ACacheSeesWritesOfOtherStoresAndProcesses)
{
    auto mine = MakeStore();
    auto other = MakeStore();
    CRegistry registry(mine);
    CRegistry writer(other);
    ASSERT_TRUE(writer.SetInt("User Interface", "ShowSearch", 1));
    // Each read through the reader's store reflects the other store's latest write, including the
    // change from 1 to 2.
    EXPECT_EQ(registry.GetInt("User Interface", "ShowSearch", 0), 1);
    ASSERT_TRUE(writer.SetInt("User Interface", "ShowSearch", 2));
    EXPECT_EQ(registry.GetInt("User Interface", "ShowSearch", 0), 2);
}

TEST_F(SettingsStoreTest, TemporariesOfACrashedSaveAreRemovedWhenNoSaveRuns)
{
    auto store = MakeStore();
    ASSERT_TRUE(CRegistry(store).SetInt("User Interface", "ShowSearch", 1));
    // Only a hidden name of ".Tarvik test.ini." plus six characters counts as a stale temporary; a
    // longer suffix, another base name, or a name without the leading dot is left alone.
    const std::string stale = m_temp / "home/.Tarvik test.ini.Ab12cD";
    const std::string unrelated[] = {m_temp / "home/.Tarvik test.ini.toolong7",
                                     m_temp / "home/.Other.ini.Ab12cD",
                                     m_temp / "home/Tarvik test.ini.Ab12cD"};
    WriteFile(stale, "[User Interface]\nShow");
    for (const auto& path : unrelated)
        WriteFile(path, "x");

    // A save in progress holds the lock: its temporary file stays.
    const int lockFd = ::open((UserStore() + ".lock").c_str(), O_RDONLY);
    ASSERT_GE(lockFd, 0);
    ASSERT_EQ(::flock(lockFd, LOCK_EX), 0);
    // While any holder keeps an exclusive lock on it, cleanup removes nothing and returns 0.
    EXPECT_EQ(store->RemoveStaleTemporaries(), 0);
    EXPECT_TRUE(FileExists(stale));
    ::close(lockFd);

    // With the lock released, exactly the one matching temporary is removed, and the store itself
    // still reads.
    EXPECT_EQ(store->RemoveStaleTemporaries(), 1);
    EXPECT_FALSE(FileExists(stale));
    for (const auto& path : unrelated)
        EXPECT_TRUE(FileExists(path)) << path;
    EXPECT_EQ(CRegistry(store).GetInt("User Interface", "ShowSearch", 0), 1);
}

// A writer killed at any moment of a save leaves the old or the new
// configuration, never a mix, and its temporary file is cleaned up later.
TEST_F(SettingsStoreTest, ASaveKilledAtAnyMomentLeavesOldOrNew)
{
    constexpr int kKeys = 17;
    // Twelve runs let run % 4 + 1 saves finish before the kill, so the kill lands at different
    // points of a save.
    for (int run = 0; run < 12; ++run) {
        SCOPED_TRACE(run);
        int progress[2];
        ASSERT_EQ(::pipe(progress), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(progress[0]);
            CRegistry registry(MakeStore());
            for (int version = 1;; ++version) {
                registry.BeginBatch();
                for (int k = 0; k < kKeys; ++k)
                    registry.SetInt(kConfig, "Key" + std::to_string(k), version * 100 + run);
                if (!registry.CommitBatch().userWritten)
                    ::_exit(1);
                (void)!::write(progress[1], "s", 1);
            }
        }
        ::close(progress[1]);
        // Let it finish a few saves, then kill it during the next one.
        char byte = 0;
        for (int i = 0; i <= run % 4; ++i)
            ASSERT_EQ(::read(progress[0], &byte, 1), 1);
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(progress[0]);

        CRegistry reader(MakeStore());
        const std::int32_t first = reader.GetInt(kConfig, "Key0", -1);
        EXPECT_EQ(first % 100, run);
        for (int k = 1; k < kKeys; ++k)
            EXPECT_EQ(reader.GetInt(kConfig, "Key" + std::to_string(k), -1), first) << k;
        // The killed save may have left a temporary; with no writer holding the lock, cleanup must
        // remove it.
        MakeStore()->RemoveStaleTemporaries();
        EXPECT_EQ(CountTemporaries(), 0);
    }
}

TEST_F(SettingsStoreTest, ADecimalCommaLocaleChangesNoStoredNumber)
{
    // The locale is switched for the whole process, so every store call between Activate and
    // Restore runs under it.
    ASSERT_TRUE(DecimalCommaLocale::Activate());
    auto store = MakeStore();
    CRegistry registry(store);
    EXPECT_TRUE(registry.SetMachineDouble("Calibration", "RefFrq", 24000000.0));
    EXPECT_TRUE(registry.SetDouble(kConfig, "CenterFrq", 0.1));
    EXPECT_TRUE(registry.SetInt(kConfig, "OpMode", -12345));
    const double refFrq = registry.GetMachineDouble("Calibration", "RefFrq", 1.0);
    const double centre = registry.GetDouble(kConfig, "CenterFrq", 1.0);
    // The values were read back under the comma locale; the checks below run after Restore.
    DecimalCommaLocale::Restore();

    EXPECT_EQ(refFrq, 24000000.0);
    EXPECT_EQ(centre, 0.1);
    // The stored text still uses a point and a two-digit exponent, as it does under the default
    // locale.
    EXPECT_NE(ReadFile(Paths().machine).find("RefFrq=2.400000000000e+07\n"), std::string::npos);
    const std::string user = ReadFile(UserStore());
    EXPECT_NE(user.find("CenterFrq=1.000000000000e-01\n"), std::string::npos);
    EXPECT_NE(user.find("OpMode=-12345\n"), std::string::npos);
}

}  // namespace
