#include <gtest/gtest.h>

#include "CSweepFile.h"
#include "FileSizeLimit.h"
#include "TempFolder.h"

#include <algorithm>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace {

using Status = CSweepFile::SaveStatus;

const SweepRecord kRecord{{1000.0, 2000.0}, {1.0, 2.0}, {0.0, 0.0}};
constexpr const char* kWritten = "1000;1;0\r\n2000;2;0\r\n";
constexpr const char* kEarlier = "earlier content\r\n";

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.push_back(entry->d_name);
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct stat Stat(const std::string& path)
{
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info;
}

// One kind of target: how to make it, the outcome a save has, and what the
// target holds afterwards.
struct TargetCase {
    const char* name;
    // Makes the target in `folder` and returns the path to save to.
    std::string (*make)(const TempFolder& folder);
    Status status;
    const char* says;           // part of the reason, for a refusal
    const char* writtenName;    // file that holds the new text, in the folder
    const char* unchangedName;  // file that must still hold kEarlier
    bool samePlace;             // the path names the same thing afterwards
};

std::string Plain(const TempFolder& t)
{
    WriteFile(t / "plain.csv", kEarlier);
    ::chmod((t / "plain.csv").c_str(), 0640);
    return t / "plain.csv";
}
std::string Missing(const TempFolder& t)
{
    return t / "new.csv";
}
std::string Protected(const TempFolder& t)
{
    WriteFile(t / "protected.csv", kEarlier);
    ::chmod((t / "protected.csv").c_str(), 0444);
    return t / "protected.csv";
}
std::string Fifo(const TempFolder& t)
{
    ::mkfifo((t / "fifo").c_str(), 0666);
    return t / "fifo";
}
std::string Folder(const TempFolder& t)
{
    ::mkdir((t / "folder").c_str(), 0755);
    return t / "folder";
}
// A copy of /dev/null made in the folder where that is allowed (as root), so
// a fault could never touch the real one; /dev/null itself otherwise, whose
// folder an ordinary user cannot change.
std::string Device(const TempFolder& t)
{
    if (::mknod((t / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        return t / "null";
    return "/dev/null";
}
std::string HardLink(const TempFolder& t)
{
    WriteFile(t / "first.csv", kEarlier);
    ::link((t / "first.csv").c_str(), (t / "second.csv").c_str());
    return t / "second.csv";
}
std::string Symlink(const TempFolder& t)
{
    WriteFile(t / "real.csv", kEarlier);
    ::symlink((t / "real.csv").c_str(), (t / "link.csv").c_str());
    return t / "link.csv";
}
std::string SymlinkToProtected(const TempFolder& t)
{
    ::symlink(Protected(t).c_str(), (t / "link.csv").c_str());
    return t / "link.csv";
}
std::string DanglingSymlink(const TempFolder& t)
{
    ::symlink((t / "gone.csv").c_str(), (t / "link.csv").c_str());
    return t / "link.csv";
}
std::string MissingFolder(const TempFolder& t)
{
    return t / "no-such-folder/x.csv";
}

TEST(SweepFileSafety, EachKindOfTarget)
{
    const TargetCase cases[] = {
        {"plain file", Plain, Status::Written, "", "plain.csv", nullptr, false},
        {"new file", Missing, Status::Written, "", "new.csv", nullptr, false},
        {"write-protected 0444", Protected, Status::Refused, "write-protected", nullptr, "protected.csv",
         true},
        {"FIFO", Fifo, Status::Refused, "FIFO", nullptr, nullptr, true},
        {"device", Device, Status::Refused, "device", nullptr, nullptr, true},
        {"folder", Folder, Status::Refused, "folder", nullptr, nullptr, true},
        {"hard link", HardLink, Status::Written, "", "first.csv", nullptr, true},
        {"symbolic link", Symlink, Status::Written, "", "real.csv", nullptr, true},
        {"link to a protected file", SymlinkToProtected, Status::Refused, "write-protected", nullptr,
         "protected.csv", true},
        {"link to nothing", DanglingSymlink, Status::Refused, "link to nothing", nullptr, nullptr, true},
        {"missing folder", MissingFolder, Status::Failed, "no-such-folder", nullptr, nullptr, true},
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        const std::string path = c.make(temp);
        const struct stat before = Stat(path);
        const std::vector<std::string> namesBefore = Names(temp.Path());

        const CSweepFile::SaveResult result = CSweepFile::Write(path, kRecord, CSweepFile::Format::Legacy);
        EXPECT_EQ(result.status, c.status) << result.reason;
        EXPECT_NE(result.reason.find(c.says), std::string::npos) << result.reason;
        if (c.writtenName) {
            EXPECT_EQ(ReadFile(path), kWritten);
            EXPECT_EQ(ReadFile(temp / c.writtenName), kWritten);
            // The path written: a symbolic link resolved, any other name as given.
            EXPECT_EQ(result.path, S_ISLNK(Stat(path).st_mode) ? temp / c.writtenName : path);
        }
        if (c.unchangedName) {
            EXPECT_EQ(ReadFile(temp / c.unchangedName), kEarlier);
        }
        if (c.samePlace) {
            const struct stat after = Stat(path);
            EXPECT_EQ(after.st_ino, before.st_ino) << "the same thing stays at the path";
            EXPECT_EQ(after.st_mode, before.st_mode);
        }
        // No temporary file or copy is left behind.
        if (c.status == Status::Written && c.writtenName == std::string("new.csv"))
            EXPECT_EQ(Names(temp.Path()), std::vector<std::string>{"new.csv"});
        else
            EXPECT_EQ(Names(temp.Path()), namesBefore);
    }
}

// A plain file is replaced (a new inode) and keeps its rights; both names
// of a hard link see the new text in the one inode.
TEST(SweepFileSafety, ReplacementKeepsRightsAndLinks)
{
    TempFolder temp;
    const std::string plain = Plain(temp);
    ASSERT_EQ(CSweepFile::Write(plain, kRecord, CSweepFile::Format::Legacy).status, Status::Written);
    EXPECT_EQ(Stat(plain).st_mode & 07777, 0640u);

    const std::string second = HardLink(temp);
    const ino_t inode = Stat(second).st_ino;
    ASSERT_EQ(CSweepFile::Write(second, kRecord, CSweepFile::Format::Legacy).status, Status::Written);
    EXPECT_EQ(Stat(second).st_ino, inode);
    EXPECT_EQ(Stat(second).st_nlink, 2u);
    EXPECT_EQ(ReadFile(temp / "first.csv"), kWritten);
}

// A write through a hard link that fails half way (the file-size limit)
// puts the earlier content back and leaves no copy behind.
TEST(SweepFileSafety, FailedWriteThroughALinkRestoresTheEarlierContent)
{
    TempFolder temp;
    const std::string second = HardLink(temp);
    SweepRecord big;
    for (int i = 0; i < 1023; ++i) {
        big.frequencies.push_back(1e4 + i * 0.123456789);
        big.amplitudes.push_back(0.123456789);
        big.phases.push_back(-1.23456789);
    }
    CSweepFile::SaveResult result;
    {
        const FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.Set());
        result = CSweepFile::Write(second, big, CSweepFile::Format::Legacy);
    }

    EXPECT_EQ(result.status, Status::Failed);
    EXPECT_NE(result.reason.find("earlier content is back"), std::string::npos) << result.reason;
    EXPECT_EQ(ReadFile(temp / "first.csv"), kEarlier);
    EXPECT_EQ(Names(temp.Path()), (std::vector<std::string>{"first.csv", "second.csv"}));
}

// Another user plants the name in a shared folder as a link to a file of
// the saver's: the link is never followed, the file behind it stays. Only
// root can make a link another user owns.
TEST(SweepFileSafety, ALinkAnotherUserOwnsIsNotFollowed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a link to another user";
    TempFolder temp;
    WriteFile(temp / "own.csv", kEarlier);
    ::chmod(temp.Path().c_str(), 01777);
    ASSERT_EQ(::symlink((temp / "own.csv").c_str(), (temp / "sweep.csv").c_str()), 0);
    ASSERT_EQ(::lchown((temp / "sweep.csv").c_str(), 65534, 65534), 0);

    const CSweepFile::SaveResult result =
        CSweepFile::Write(temp / "sweep.csv", kRecord, CSweepFile::Format::Legacy);
    EXPECT_EQ(result.status, Status::Refused);
    EXPECT_NE(result.reason.find("symbolic link owned by another user"), std::string::npos) << result.reason;
    EXPECT_EQ(ReadFile(temp / "own.csv"), kEarlier);
    EXPECT_TRUE(S_ISLNK(Stat(temp / "sweep.csv").st_mode));
}

// Temporary names cannot be foreseen: names planted beside the target in
// every pattern a process id and a counter could give do not stop a save.
TEST(SweepFileSafety, PlantedTemporaryNamesDoNotStopASave)
{
    TempFolder temp;
    const std::string pid = std::to_string(::getpid());
    for (int i = 0; i < 100; ++i) {
        WriteFile(temp / (".sweep.csv." + pid + "-" + std::to_string(i) + ".tmp"), "planted");
        WriteFile(temp / (".sweep.csv." + std::to_string(i)), "planted");
    }
    const std::size_t planted = Names(temp.Path()).size();
    const CSweepFile::SaveResult result =
        CSweepFile::Write(temp / "sweep.csv", kRecord, CSweepFile::Format::Legacy);
    EXPECT_EQ(result.status, Status::Written) << result.reason;
    EXPECT_EQ(ReadFile(temp / "sweep.csv"), kWritten);
    EXPECT_EQ(Names(temp.Path()).size(), planted + 1) << "no temporary file is left";
    // A new file gets the usual creation mode, not mkstemp's 0600.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    EXPECT_EQ(Stat(temp / "sweep.csv").st_mode & 0777, 0666u & ~mask);
}

TEST(SweepFileSafety, NothingRecordedIsNoWriteError)
{
    TempFolder temp;
    const CSweepFile::SaveResult result =
        CSweepFile::Write(temp / "x.csv", SweepRecord{}, CSweepFile::Format::Header);
    EXPECT_EQ(result.status, Status::NothingRecorded);
    EXPECT_NE(result.reason.find("nothing recorded"), std::string::npos);
    EXPECT_TRUE(Names(temp.Path()).empty());
}

}  // namespace
