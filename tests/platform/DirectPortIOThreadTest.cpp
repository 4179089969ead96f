// The direct back-end on fake port instructions that keep Linux's rule:
// port access is granted per thread, and touching a port the thread was not
// granted is a fault (SIGSEGV on the machine, a count here).
#include "CDirectPortIO.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <set>
#include <thread>

namespace {

// Declared thread_local, so a grant made on one thread is invisible to every other thread, as
// under Linux.
thread_local std::set<unsigned long> t_granted;
// Atomic because the fake instructions run on the test's worker threads too.
std::atomic<int> g_faults{0};
std::atomic<int> g_lastWritten{-1};
// A plain bool, set only on the main thread while no worker thread is running.
bool g_refuse = false;

int FakeIoperm(unsigned long first, unsigned long count, int on)
{
    if (g_refuse) {
        errno = EPERM;
        return -1;
    }
    // Grants or clears each port in [first, first + count) for the calling thread only.
    for (unsigned long p = first; p < first + count; ++p) {
        if (on)
            t_granted.insert(p);
        else
            t_granted.erase(p);
    }
    return 0;
}
void FakeOut(std::uint8_t value, std::uint16_t port)
{
    // An output to a port not granted to this thread is counted and dropped, so g_lastWritten
    // keeps its earlier value.
    if (!t_granted.count(port)) {
        ++g_faults;
        return;
    }
    g_lastWritten = value;
}
std::uint8_t FakeIn(std::uint16_t port)
{
    if (!t_granted.count(port))
        ++g_faults;
    // Returns 0x5A even after a fault; the tests expect a word read from a granted port to give
    // 0x5A5A.
    return 0x5A;
}

class DirectPortThreads : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These globals outlive each test, so they are reset before each one.
        g_faults = 0;
        g_lastWritten = -1;
        g_refuse = false;
    }
    CDirectPortIO port{CDirectPortIO::Instructions{FakeIoperm, FakeOut, FakeIn}};
};

TEST_F(DirectPortThreads, EveryThreadThatDoesPortIoGetsItsOwnGrant)
{
    ASSERT_TRUE(port.GrantPortAccess(0x378, 0x37A));
    port.WritePort(0x378, 1);
    EXPECT_EQ(g_lastWritten, 1);
    // A thread that did not exist at the grant, and one after a port change.
    for (std::uint16_t base : {std::uint16_t{0x378}, std::uint16_t{0x278}}) {
        // The second pass grants a different range before starting its thread.
        if (base == 0x278) {
            ASSERT_TRUE(port.GrantPortAccess(0x278, 0x27A));
        }
        // The new thread never called ioperm itself, so zero faults means the back-end grants
        // access on that thread before using the port.
        std::thread sweep([&] {
            port.WritePort(base, 7);
            EXPECT_EQ(port.ReadPortWord(base), 0x5A5A);
        });
        sweep.join();
        EXPECT_EQ(g_faults, 0) << std::hex << base;
        EXPECT_EQ(g_lastWritten, 7);
    }
    EXPECT_TRUE(port.LastError().empty());
}

TEST_F(DirectPortThreads, RevokedPortsAreLeftAloneEverywhere)
{
    ASSERT_TRUE(port.GrantPortAccess(0x378, 0x37A));
    std::thread first([&] { port.WritePort(0x378, 3); });
    first.join();
    ASSERT_TRUE(port.RevokePortAccess(0x378, 0x37A));
    std::thread second([&] {
        port.WritePort(0x378, 4);
        // After the revoke, the thread's write is dropped and its read gives 0, with no fault, so
        // the back-end leaves the port alone.
        EXPECT_EQ(port.ReadPortWord(0x378), 0);
    });
    second.join();
    EXPECT_EQ(g_lastWritten, 3);
    EXPECT_EQ(g_faults, 0);
}

TEST_F(DirectPortThreads, ARefusalBecomesTheLastError)
{
    g_refuse = true;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(port.GrantPortAccess(0x378, 0x37A));
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string reason = port.LastError();
    EXPECT_NE(reason.find("0x378-0x37a"), std::string::npos) << reason;
    EXPECT_NE(reason.find("Operation not permitted"), std::string::npos) << reason;
    // The same reason text, with the hex range and the strerror message, must also appear on
    // standard error.
    EXPECT_NE(err.find(reason), std::string::npos) << "and once on standard error";
    port.WritePort(0x378, 9);
    // After a refused grant the write never reaches the fake out instruction.
    EXPECT_EQ(g_lastWritten, -1);
    // Granted later, the reason is gone.
    g_refuse = false;
    EXPECT_TRUE(port.GrantPortAccess(0x378, 0x37A));
    EXPECT_TRUE(port.LastError().empty());
}

}  // namespace
