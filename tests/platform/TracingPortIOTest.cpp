/*
 * Checks CTracingPortIO, which wraps another back-end, passes every call through to it, and
 * appends one line per call to a trace file. Each line is an operation letter followed by
 * lowercase hex values. It can be created with an explicit path, or from an environment variable,
 * which must name a file that can be opened for writing.
 */
#include "CTracingPortIO.h"
#include "FakePortIO.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// The static folder is made on the first call and removed at program exit; deleting the file first
// gives each test an empty start, which matters because traces are appended.
std::string TracePath(const char* name)
{
    // One folder for the whole run, removed when the program ends.
    static const TempFolder folder("tarvik-trace");
    const std::string path = folder / name;
    std::filesystem::remove(path);
    return path;
}

std::vector<std::string> Lines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(TracingPortIO, OneLowercaseHexLinePerCall)
{
    FakePortIO inner;
    inner.bases = {{1, 0x3BC}};
    inner.reads = {0x10AB};
    const std::string path = TracePath("calls.trace");
    {
        // Kept in its own scope so the trace is destroyed, and its file written out, before the
        // lines are read.
        auto trace = CTracingPortIO::Create(inner, path);
        ASSERT_NE(trace, nullptr);
        EXPECT_EQ(trace->GetLptBaseAddress(1), 0x3BC);
        EXPECT_EQ(trace->GetLptBaseAddress(2), 0);
        EXPECT_TRUE(trace->GrantPortAccess(0x3BC, 0x3BD));
        trace->WritePort(0x3BC, 0x7);
        trace->WritePort(0x3BC, 0x0);
        EXPECT_EQ(trace->ReadPortWord(0x3BC), 0x10AB);
        EXPECT_TRUE(trace->RevokePortAccess(0x3BC, 0x3BD));
        EXPECT_EQ(trace->Name(), "fake");
    }
    // The letters are B (LPT number, address), G (grant), W (write), R (port, value read) and V
    // (revoke); an unknown LPT2 shows as 0.
    const std::vector<std::string> expected = {"B 1 3bc", "B 2 0",      "G 3bc 3bd", "W 3bc 7",
                                               "W 3bc 0", "R 3bc 10ab", "V 3bc 3bd"};
    EXPECT_EQ(Lines(path), expected);
    // Every call went through to the wrapped back-end.
    EXPECT_EQ(inner.calls.size(), expected.size());
}

TEST(TracingPortIO, AppendsToAnExistingTrace)
{
    FakePortIO inner;
    const std::string path = TracePath("append.trace");
    // Two trace objects open the same path one after the other; the second adds to the first's
    // line instead of truncating it.
    for (int i = 0; i < 2; ++i) {
        auto trace = CTracingPortIO::Create(inner, path);
        ASSERT_NE(trace, nullptr);
        trace->WritePort(0x378, static_cast<std::uint8_t>(i));
    }
    const std::vector<std::string> expected = {"W 378 0", "W 378 1"};
    EXPECT_EQ(Lines(path), expected);
}

TEST(TracingPortIO, OffUnlessTheEnvironmentNamesAWritableFile)
{
    FakePortIO inner;
    ::unsetenv(CTracingPortIO::EnvironmentVariable);
    // An unset variable, an empty one, and a path in a folder that does not exist all give no
    // trace.
    EXPECT_EQ(CTracingPortIO::CreateFromEnvironment(inner), nullptr);
    ::setenv(CTracingPortIO::EnvironmentVariable, "", 1);
    EXPECT_EQ(CTracingPortIO::CreateFromEnvironment(inner), nullptr);
    ::setenv(CTracingPortIO::EnvironmentVariable, "/nonexistent-dir/x.trace", 1);
    EXPECT_EQ(CTracingPortIO::CreateFromEnvironment(inner), nullptr);

    const std::string path = TracePath("env.trace");
    ::setenv(CTracingPortIO::EnvironmentVariable, path.c_str(), 1);
    auto trace = CTracingPortIO::CreateFromEnvironment(inner);
    ::unsetenv(CTracingPortIO::EnvironmentVariable);
    ASSERT_NE(trace, nullptr);
    EXPECT_EQ(trace->Path(), path);
    trace->WritePort(0x278, 0x4);
    // The trace is still alive here, so Flush is needed for the line to be in the file when it is
    // read.
    trace->Flush();
    EXPECT_EQ(Lines(path), std::vector<std::string>{"W 278 4"});
}

}  // namespace
