/*
 * Runs CPpdevPortIO against a fake /dev and /proc inside a temporary folder, where the device
 * nodes are plain files that open but refuse the parallel-port ioctls. The tests cover how LPTn
 * maps to parportn-1 paths and how the first number in base-addr becomes the address. They check
 * the error text, with the next step, for missing devices; that an unclaimable device gets no
 * traffic; and that unreadable devices show the group hint once. A last test only probes a real
 * /dev/parport0 if there is one.
 */
#include "CPpdevPortIO.h"
#include "RunAsOrdinaryUser.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// A fake /dev and /proc: device nodes are plain files, which open but
// refuse the parallel-port ioctls.
class PpdevFakeTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(root / "dev");
        fs::create_directories(root / "proc");
    }

    // Creating an empty plain file is enough to make the device look present.
    void AddDevice(int index) { std::ofstream(root / "dev" / ("parport" + std::to_string(index))); }
    void AddBaseAddress(int index, const std::string& text)
    {
        const fs::path dir = root / "proc/sys/dev/parport" / ("parport" + std::to_string(index));
        fs::create_directories(dir);
        // Writes exactly the given text, with no newline added.
        std::ofstream(dir / "base-addr") << text;
    }
    CPpdevPortIO Backend() { return CPpdevPortIO((root / "dev").string(), (root / "proc").string()); }

    TempFolder folder{"tarvik-ppdev"};
    // Declared after `folder` so that it is initialised after it; swapping the two would read from
    // a folder not yet built.
    fs::path root = folder.Root();
};

TEST_F(PpdevFakeTree, PathsFollowTheLptNumber)
{
    CPpdevPortIO port = Backend();
    // LPT1 maps to parport0 and LPT3 to parport2.
    EXPECT_EQ(port.DevicePath(1), (root / "dev/parport0").string());
    EXPECT_EQ(port.BaseAddressPath(3), (root / "proc/sys/dev/parport/parport2/base-addr").string());
    EXPECT_EQ(port.Name(), "ppdev");
}

TEST_F(PpdevFakeTree, BaseAddressIsTheFirstNumberOfBaseAddr)
{
    AddDevice(0);
    // 888 is 0x378 and 632 is 0x278; only the first number on the line is used.
    AddBaseAddress(0, "888\t1912\n");  // ECP ports list a second address
    AddDevice(1);
    AddBaseAddress(1, "632\n");
    // Either half alone gives no port: LPT3 has a device but no base-addr, and LPT4 has a
    // base-addr but no device.
    AddDevice(2);                // no base-addr
    AddBaseAddress(3, "956\n");  // no device
    CPpdevPortIO port = Backend();
    EXPECT_EQ(port.GetLptBaseAddress(1), 0x378);
    EXPECT_EQ(port.GetLptBaseAddress(2), 0x278);
    EXPECT_EQ(port.GetLptBaseAddress(3), 0);
    EXPECT_EQ(port.GetLptBaseAddress(4), 0);
    // There is no LPT0, so it gives 0.
    EXPECT_EQ(port.GetLptBaseAddress(0), 0);
}

TEST_F(PpdevFakeTree, GarbageInBaseAddrMeansNoPort)
{
    // Empty text, text that is not a number, 70000 (above 65535) and a negative number each count
    // as no address.
    for (const char* text : {"", "abc", "70000", "-1"}) {
        AddDevice(0);
        AddBaseAddress(0, text);
        CPpdevPortIO port = Backend();
        EXPECT_EQ(port.GetLptBaseAddress(1), 0) << "'" << text << "'";
        EXPECT_NE(port.LastError().find("has no I/O address in " + port.BaseAddressPath(1)),
                  std::string::npos)
            << port.LastError();
    }
}

// A probe round (LPT1 to LPT3) names every missing device, the system's
// reason and the next step; the next round starts afresh.
TEST_F(PpdevFakeTree, MissingDevicesAreNamedWithTheNextStep)
{
    // Only parport1 exists, so the round reports LPT1 and LPT3 as missing in one combined message.
    AddDevice(1);
    AddBaseAddress(1, "632");
    CPpdevPortIO port = Backend();
    for (int n = 1; n <= 3; ++n)
        port.GetLptBaseAddress(n);
    const std::string error = port.LastError();
    EXPECT_NE(error.find("ppdev: no " + port.DevicePath(1) + ", " + port.DevicePath(3) +
                         " (No such file or directory)"),
              std::string::npos)
        << error;
    EXPECT_NE(error.find("sudo modprobe parport_pc ppdev"), std::string::npos) << error;
    // For the present device, Device(2) is expected to equal its path.
    EXPECT_EQ(port.Device(2), port.DevicePath(2));

    // After adding parport0, the next round no longer names it but still names parport2, so the
    // message is rebuilt each round.
    AddDevice(0);
    AddBaseAddress(0, "888");
    for (int n = 1; n <= 3; ++n)
        port.GetLptBaseAddress(n);
    EXPECT_EQ(port.LastError().find(port.DevicePath(1)), std::string::npos) << port.LastError();
    EXPECT_NE(port.LastError().find("no " + port.DevicePath(3) + " ("), std::string::npos)
        << port.LastError();
}

TEST_F(PpdevFakeTree, DeviceThatCannotBeClaimedGetsNoTraffic)
{
    AddDevice(0);
    AddBaseAddress(0, "888");
    CPpdevPortIO port = Backend();
    ASSERT_EQ(port.GetLptBaseAddress(1), 0x378);
    testing::internal::CaptureStderr();
    // The plain file opens but refuses to be claimed, so the grant fails and says so on standard
    // error.
    EXPECT_FALSE(port.GrantPortAccess(0x378, 0x379));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot claim"), std::string::npos);
    EXPECT_NE(port.LastError().find("cannot claim " + (root / "dev/parport0").string()), std::string::npos)
        << port.LastError();
    port.WritePort(0x378, 1);
    EXPECT_EQ(port.ReadPortWord(0x378), 0);
    // No grant was made, so there is nothing to revoke; 0x278 has no device at all.
    EXPECT_FALSE(port.RevokePortAccess(0x378, 0x379));
    EXPECT_FALSE(port.GrantPortAccess(0x278, 0x279)) << "no such port";
}

TEST_F(PpdevFakeTree, UnreadableDeviceCountsAsAbsentWithOneHint)
{
    AddDevice(0);
    AddDevice(1);
    AddBaseAddress(0, "888");
    AddBaseAddress(1, "632");
    ::chmod((root / "dev/parport0").c_str(), 0);
    ::chmod((root / "dev/parport1").c_str(), 0);
    // Root opens any file: the probe runs as an ordinary user.
    RunAsOrdinaryUser(root, [this] {
        testing::internal::CaptureStderr();
        CPpdevPortIO port = Backend();
        // Both probes run under one stderr capture, so the check below can prove the hint is
        // printed only once across them.
        const bool bothAbsent = port.GetLptBaseAddress(1) == 0 && port.GetLptBaseAddress(2) == 0;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(bothAbsent) << err;
        EXPECT_TRUE(port.HintShown());
        EXPECT_NE(err.find("group 'lp'"), std::string::npos) << err;
        // The first and last matches are at the same position only when the text occurs once.
        EXPECT_EQ(err.find("group 'lp'"), err.rfind("group 'lp'")) << "the hint comes once";
    });
}

TEST(PpdevRealPorts, BaseAddressesOfThisMachine)
{
    if (!fs::exists("/dev/parport0"))
        GTEST_SKIP() << "no parallel port on this machine";
    CPpdevPortIO port;
    // Present or refused, the answer is a plain address and no crash.
    const std::uint16_t base = port.GetLptBaseAddress(1);
    // 0 means absent or refused; any real address is expected to be at least 0x100.
    EXPECT_TRUE(base == 0 || base >= 0x100) << base;
}

}  // namespace
