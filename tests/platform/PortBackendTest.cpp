/*
 * Checks that PortBackend chooses a back-end by the option first, then the environment, and
 * otherwise "ppdev". It also checks which names it knows (case-sensitive) and that it builds
 * hardware only for ppdev and direct. Finally, it checks that a fresh CDirectPortIO maps LPT
 * numbers to addresses and does nothing until access is granted.
 */
#include "PortBackend.h"
#include "CDirectPortIO.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(PortBackendChoice, OptionBeatsEnvironmentBeatsDefault)
{
    struct Case {
        // An empty string means the value was not given.
        const char* option;
        const char* environment;
        const char* chosen;
    };
    const Case cases[] = {
        {"", "", "ppdev"},
        {"", "simulator", "simulator"},
        {"direct", "simulator", "direct"},
        {"simulator", "", "simulator"},
        {"bogus", "", "bogus"},  // passed on for the caller to report
    };
    for (const Case& c : cases)
        EXPECT_EQ(PortBackend::Choose(c.option, c.environment), c.chosen) << c.option << "/" << c.environment;
}

TEST(PortBackendChoice, KnownNamesAndHardwareFactory)
{
    EXPECT_TRUE(PortBackend::IsKnown("ppdev"));
    EXPECT_TRUE(PortBackend::IsKnown("direct"));
    EXPECT_TRUE(PortBackend::IsKnown("simulator"));
    EXPECT_FALSE(PortBackend::IsKnown("PPDEV"));
    EXPECT_FALSE(PortBackend::IsKnown(""));

    EXPECT_EQ(PortBackend::CreateHardware("ppdev")->Name(), "ppdev");
    EXPECT_EQ(PortBackend::CreateHardware("direct")->Name(), "direct");
    // "simulator" is a known name but not hardware, so no object is built for it.
    EXPECT_EQ(PortBackend::CreateHardware("simulator"), nullptr);
    EXPECT_EQ(PortBackend::CreateHardware("bogus"), nullptr);
}

TEST(DirectPortIO, NoTrafficWithoutGrantedAccess)
{
    CDirectPortIO port;
    // Indexes 0 and 4 lie outside LPT1 to LPT3, so they map to 0.
    const std::uint16_t expected[] = {0, 0x378, 0x278, 0x3BC, 0};
    for (int n = 0; n <= 4; ++n)
        EXPECT_EQ(port.GetLptBaseAddress(n), expected[n]) << n;
    // Without a grant these must return quietly instead of faulting.
    port.WritePort(0x378, 0x5);
    // A read without a grant returns 0 instead of touching the port.
    EXPECT_EQ(port.ReadPortWord(0x378), 0);
    EXPECT_FALSE(port.IsGranted(0x378, 0x379));
    // A range starting at port 0 and a reversed range are both refused.
    EXPECT_FALSE(port.GrantPortAccess(0, 1));
    EXPECT_FALSE(port.GrantPortAccess(0x379, 0x378));
    EXPECT_FALSE(port.RevokePortAccess(0x378, 0x379)) << "nothing was granted";
}

}  // namespace
