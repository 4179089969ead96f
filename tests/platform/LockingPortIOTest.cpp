#include <gtest/gtest.h>

#include "CLockingPortIO.h"
#include "FakePortIO.h"
#include "TempFolder.h"

#include <string>
#include <unistd.h>

// One port, one driver: a second program that opens the same port is
// refused, names the process that drives it, and sends nothing to the port;
// once the first lets go, the port is free again.

namespace {

constexpr std::uint16_t kBase = 0x378;

TEST(LockingPortIO, ASecondDriverIsRefusedAndNamesTheHolder)
{
    TempFolder folder;
    FakePortIO firstPort;
    FakePortIO secondPort;
    CLockingPortIO first(firstPort, folder.Path(), "tarvik-plus");
    CLockingPortIO second(secondPort, folder.Path(), "tarvik-plus");

    ASSERT_TRUE(first.GrantPortAccess(kBase, kBase + 1));
    EXPECT_TRUE(first.LastError().empty());

    EXPECT_FALSE(second.GrantPortAccess(kBase, kBase + 1));
    const std::string error = second.LastError();
    EXPECT_NE(error.find("0x378 is in use by process " + std::to_string(::getpid())), std::string::npos)
        << error;
    // Nothing of the refused program reaches the port; it reads an empty one.
    second.WritePort(kBase, 0x55);
    EXPECT_EQ(second.ReadPortWord(kBase), 0xffff);
    EXPECT_TRUE(secondPort.calls.empty());

    // Another port is not held.
    EXPECT_TRUE(second.GrantPortAccess(0x278, 0x279));
    EXPECT_TRUE(second.RevokePortAccess(0x278, 0x279));

    // The first lets go: the second may drive the port now.
    EXPECT_TRUE(first.RevokePortAccess(kBase, kBase + 1));
    EXPECT_TRUE(second.GrantPortAccess(kBase, kBase + 1));
    EXPECT_TRUE(second.LastError().empty());
    second.WritePort(kBase, 0x55);
    EXPECT_EQ(secondPort.calls.back(), (FakePortIO::Call{FakePortIO::Op::Write, kBase, 0x55}));
}

// A lock file that cannot be made (the folder is gone) never keeps the box
// from its one driver.
TEST(LockingPortIO, WithoutALockFileThePortIsStillDriven)
{
    FakePortIO port;
    CLockingPortIO locking(port, "/nonexistent-tarvik-folder", "tarvik-plus");
    EXPECT_TRUE(locking.GrantPortAccess(kBase, kBase + 1));
    locking.WritePort(kBase, 0x01);
    EXPECT_EQ(port.calls.back(), (FakePortIO::Call{FakePortIO::Op::Write, kBase, 0x01}));
}

}  // namespace
