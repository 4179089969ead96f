/*
 * Drives a CSimulatedBox through CPLLBasic, with the box as the link's port back-end, to check
 * port addresses, access grants, floating lines, register latching, lock range, gain, unplugging,
 * converter rails, clock-driven drift, noise and concurrent unplugging. Every box is built from
 * configuration text parsed by Config. Most tests call Open first, and the checks after that
 * depend on the registers it writes.
 */
#include "CManualClock.h"
#include "CPLLBasic.h"
#include "CSimulatedBox.h"
#include "FakePortIO.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

constexpr std::uint16_t Lpt1 = 0x378;

// Parses onto a default whose noise is set to 0, so readings are exact unless a test sets noise
// itself. Any parse error fails the calling test.
CSimConfig Config(const char* text)
{
    CSimConfig quiet;
    quiet.noise = 0.0;
    auto parsed = CSimConfig::Parse(text, quiet);
    EXPECT_TRUE(parsed.errors.empty());
    return parsed.config;
}

// A box and the link to it, opened with the standard calibration.
struct LinkedBox {
    // Members are built in declaration order, so box and delay already exist when link is handed
    // references to them.
    explicit LinkedBox(const CSimConfig& config, const IClock* clock = nullptr)
        : box(config, clock), link(box, delay)
    {}
    bool Open() { return link.Open(1, 24e6, 4.5, 7.07, 1); }

    CSimulatedBox box;
    CountingDelay delay;
    CPLLBasic link;
};

// With "ports=3:1", LPT3 sits at 0x3BC and LPT1 at 0x378, while LPT2 and LPT4 report 0.
TEST(SimulatedBox, PortsSitAtTheStandardAddresses)
{
    CSimulatedBox box(Config("ports=3:1"));
    EXPECT_EQ(box.GetLptBaseAddress(1), 0x378);
    EXPECT_EQ(box.GetLptBaseAddress(2), 0);
    EXPECT_EQ(box.GetLptBaseAddress(3), 0x3BC);
    EXPECT_EQ(box.GetLptBaseAddress(4), 0);
    EXPECT_EQ(box.BoxBase(), 0x3BC) << "the box hangs on the first port listed";
    EXPECT_EQ(box.Name(), "simulator");
}

// Until a grant, writes are dropped and reads return 0. Granting 0x278 fails because the default
// configuration has no port there.
TEST(SimulatedBox, NoTrafficWithoutGrantedAccess)
{
    CSimulatedBox box(Config(""));
    box.WritePort(Lpt1, 0x7);
    EXPECT_EQ(box.ReadPortWord(Lpt1), 0);
    EXPECT_FALSE(box.GrantPortAccess(0x278, 0x279)) << "no such port";
    ASSERT_TRUE(box.GrantPortAccess(Lpt1, Lpt1 + 1));
    box.WritePort(Lpt1, 0x5);
    EXPECT_EQ(box.ReadPortWord(Lpt1) & 0xFF, 0x5) << "the data register reads back";
    EXPECT_TRUE(box.RevokePortAccess(Lpt1, Lpt1 + 1));
    EXPECT_EQ(box.ReadPortWord(Lpt1), 0);
}

TEST(SimulatedBox, LinesFloatWhereNoBoxDrivesThem)
{
    struct Case {
        const char* config;
        std::uint16_t port;
        bool unplug;
    };
    // The three ways a line floats: no box present, a port the box is not on (the box sits on
    // LPT1, the first port listed), or an unplugged cable. In each case the status byte equals
    // FloatingStatus.
    const Case cases[] = {{"present=0", Lpt1, false}, {"ports=1:2", 0x278, false}, {"", Lpt1, true}};
    for (const Case& c : cases) {
        CSimulatedBox box(Config(c.config));
        ASSERT_TRUE(box.GrantPortAccess(c.port, c.port + 1));
        if (c.unplug)
            box.Unplug();
        EXPECT_EQ(box.ReadPortWord(c.port) >> 8, CSimulatedBox::FloatingStatus) << c.config;
    }
}

TEST(SimulatedBox, StrobeLatchesByAddressAndWidth)
{
    // Bits shifted before the address beyond the register's width are dropped.
    FakePortIO unused;
    LinkedBox rig(Config(""));
    ASSERT_TRUE(rig.Open());
    // Only the low bits that fit register 3 are kept: 0xA7 leaves 0x7.
    rig.link.WriteRegister(3, 8, 0xA7);
    EXPECT_EQ(rig.box.RegisterValue(3), 0x7u);
    rig.link.WriteRegister(2, 0, 0);  // address only: the bits before it are the idle address
    EXPECT_EQ(rig.box.RegisterValue(2), 1u);
    // Unknown addresses latch nothing.
    rig.link.WriteRegister(11, 16, 0xFFFF);
    rig.link.WriteRegister(12, 16, 0xFFFF);
    EXPECT_EQ(rig.box.RegisterValue(11), 0u);
    EXPECT_EQ(rig.box.RegisterValue(3), 0x7u);
}

TEST(SimulatedBox, LocksOnlyInsideTheLockRange)
{
    LinkedBox rig(Config("f0=150000"));
    ASSERT_TRUE(rig.Open());
    struct Case {
        int lockRange;
        double offset;
        bool locked;
    };
    // The bounds lie between the passing and failing offsets: just over 180 Hz for range 0,
    // between 360 and 370 Hz for range 1, and between 1460 and 1470 Hz for range 3. Both sides are
    // checked for ranges 0 and 3.
    const Case cases[] = {
        {0, 0.0, true},     {0, 180.0, true},   {0, -180.0, true},   {0, 186.0, false},
        {0, -186.0, false}, {1, 360.0, true},   {1, 370.0, false},   {3, 1460.0, true},
        {3, -1460.0, true}, {3, 1470.0, false}, {3, 50000.0, false},
    };
    for (const Case& c : cases) {
        rig.link.SetLockRange(c.lockRange);
        rig.link.SetFrequency(150000.0 + c.offset);
        EXPECT_EQ(rig.box.IsLocked(), c.locked) << c.lockRange << " " << c.offset;
        EXPECT_EQ(rig.link.IsLocked(), c.locked ? 1 : 0);
    }
    // An open loop never locks.
    rig.link.SetLockRange(3);
    rig.link.SetFrequency(150000.0);
    rig.link.SetLoopClosed(0);
    EXPECT_FALSE(rig.box.IsLocked());
    EXPECT_EQ(rig.link.IsLocked(), 0);
}

TEST(SimulatedBox, SomeGainBringsEveryAmplitudeIntoTheWindow)
{
    // Whatever the amplitude, some gain puts it inside the window.
    for (double amplitude : {0.0015, 0.004, 0.02, 0.1, 0.5, 1.2, 5.0}) {
        CSimConfig config = Config("");
        config.amplitude = amplitude;
        LinkedBox rig(config);
        ASSERT_TRUE(rig.Open());
        rig.link.SetLoopClosed(0);
        rig.link.SetFrequency(config.f0);
        int inRange = 0;
        // previous starts at -2, so a status of -2 or above passes at gain 0. A status of 0 counts
        // as inside the window.
        int previous = -2;
        for (int gain = 0; gain <= 4; ++gain) {
            rig.link.SetInputGain(gain);
            const int status = rig.link.ReadAmplitudeStatus();
            EXPECT_GE(status, previous) << "more gain never makes the input look smaller";
            previous = status;
            inRange += status == 0;
        }
        EXPECT_GE(inRange, 1) << amplitude;
    }
}

TEST(SimulatedBox, ReplugPowersTheBoxUpAfresh)
{
    LinkedBox rig(Config(""));
    ASSERT_TRUE(rig.Open());
    // After Open, register 1 holds 0x2908. Once replugged it reads 0, so the box starts again from
    // powered-up registers.
    EXPECT_EQ(rig.box.RegisterValue(1), 0x2908u);
    rig.box.Unplug();
    EXPECT_FALSE(rig.box.IsConnected());
    rig.link.SetOutputGain(2);
    EXPECT_EQ(rig.box.RegisterValue(1), 0x2908u) << "writes do not reach an unplugged box";
    rig.box.Replug();
    EXPECT_TRUE(rig.box.IsConnected());
    EXPECT_TRUE(rig.link.IsHardwarePresent());
    EXPECT_EQ(rig.box.RegisterValue(1), 0u);
    // A partial transfer from before the unplug leaves no trace.
    rig.link.SetOutputGain(1);
    EXPECT_EQ(rig.box.RegisterValue(1), rig.link.ControlWord());
}

TEST(SimulatedBox, ConverterSaturatesAtItsRails)
{
    CSimConfig config = Config("");
    config.amplitude = 2.0;
    LinkedBox rig(config);
    ASSERT_TRUE(rig.Open());
    rig.link.SetLoopClosed(0);
    rig.link.SetFrequency(config.f0);
    rig.link.SetInputGain(4);
    rig.link.ReadAmplitude();
    // With 2.0 V at gain 4 the reading pins at the 16-bit maximum. A closed loop 5 kHz above
    // resonance pins it at the minimum.
    EXPECT_EQ(rig.link.ReadConverter(), 32767);
    rig.link.SetLoopClosed(1);
    rig.link.SetFrequency(config.f0 + 5000.0);  // far above: the loop hits its lower rail
    EXPECT_EQ(rig.link.ReadConverter(), -32768);
}

TEST(SimulatedBox, DriftFollowsTheInjectedClock)
{
    CManualClock clock;
    LinkedBox rig(Config("f0=150000,drift=50,drift_period=40"), &clock);
    ASSERT_TRUE(rig.Open());
    rig.link.SetLockRange(1);
    const double set = rig.link.SetFrequency(150000.0);
    EXPECT_NEAR(rig.link.ReadFrequencyShift(), 150000.0 - set, 0.02);
    // Advance(10000) moves Now() to 10.0, so the clock counts milliseconds and the box counts
    // seconds. With drift 50 over 40 s, 10 s is a quarter period, which puts the resonance 50 Hz
    // up.
    clock.Advance(10000);  // a quarter period: f0 is 50 Hz up
    EXPECT_DOUBLE_EQ(rig.box.Now(), 10.0);
    EXPECT_NEAR(rig.link.ReadFrequencyShift(), 150050.0 - set, 0.02);
    clock.Advance(20000);  // three quarters: 50 Hz down
    EXPECT_NEAR(rig.link.ReadFrequencyShift(), 149950.0 - set, 0.02);
}

TEST(SimulatedBox, NoisyShiftScattersAroundTheResonance)
{
    CSimConfig config = Config("");
    config.noise = 0.01;
    config.seed = 3;
    LinkedBox rig(config);
    ASSERT_TRUE(rig.Open());
    const double set = rig.link.SetFrequency(config.f0 - 50.0);
    double sum = 0.0;
    double sumSquares = 0.0;
    constexpr int n = 400;
    for (int i = 0; i < n; ++i) {
        // Subtracting f0 - set, where set is the frequency SetFrequency reports, leaves only the
        // noise.
        const double shift = rig.link.ReadFrequencyShift() - (config.f0 - set);
        sum += shift;
        sumSquares += shift * shift;
    }
    // Phase noise noise/amplitude shows as f0/(2Q) times as much frequency noise.
    const double expected = 0.01 / config.amplitude * config.f0 / (2 * config.q);
    // The mean must stay within four standard errors, 4 expected / sqrt(400), of zero.
    EXPECT_NEAR(sum / n, 0.0, 4 * expected / std::sqrt(n));
    EXPECT_NEAR(std::sqrt(sumSquares / n), expected, 0.2 * expected);
}

}  // namespace

namespace {

TEST(SimulatedBoxThreads, UnplugAndReplugFromAnotherThreadWhileTheLinkRuns)
{
    LinkedBox rig(Config(""));
    ASSERT_TRUE(rig.Open());
    std::atomic<bool> stop{false};
    // The loop tests stop only before an Unplug, so the cable thread always ends on a Replug.
    std::thread cable([&] {
        while (!stop.load()) {
            rig.box.Unplug();
            std::this_thread::yield();
            rig.box.Replug();
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 2000; ++i) {
        rig.link.IsHardwarePresent();
        rig.link.SetFrequency(100000.0 + i);
    }
    stop = true;
    cable.join();
    // Plugged in at the end: the box answers and takes a full write again.
    EXPECT_TRUE(rig.link.IsHardwarePresent());
    // InitRegisters rewrites every register after the toggling, so register 4 must match the
    // link's frequency word exactly.
    rig.link.InitRegisters();
    EXPECT_EQ(rig.box.RegisterValue(4), rig.link.GetFrequencyWord());
}

}  // namespace
