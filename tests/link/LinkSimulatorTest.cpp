// The link against the simulated box: what the link writes is what the box
// latches, and what the box shows is what the link reads.
#include "CPLLBasic.h"
#include "CSimulatedBox.h"
#include "FakePortIO.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace {

constexpr double Pi = std::numbers::pi;

CSimConfig QuietConfig(const char* text = "")
{
    auto parsed = CSimConfig::Parse(text, [] {
        CSimConfig c;
        c.noise = 0.0;
        return c;
    }());
    EXPECT_TRUE(parsed.errors.empty());
    return parsed.config;
}

class LinkOnSimulator : public ::testing::Test {
protected:
    explicit LinkOnSimulator(const char* config = "") : box(QuietConfig(config)) {}

    void Open(int index = 1) { ASSERT_TRUE(link.Open(index, 24e6, 4.5, 7.07, 1)); }

    CSimulatedBox box;
    CountingDelay delay;
    CPLLBasic link{box, delay};
};

TEST_F(LinkOnSimulator, OpenWritesEveryRegisterFromTheFields)
{
    Open();
    EXPECT_TRUE(link.IsHardwarePresent());
    EXPECT_EQ(box.RegisterValue(1), 0x2908u);
    EXPECT_EQ(box.RegisterValue(2), 0u);
    EXPECT_EQ(box.RegisterValue(3), 0u);
    EXPECT_EQ(box.RegisterValue(4), 17895697u);
    EXPECT_EQ(box.RegisterValue(7), 0u);
    EXPECT_EQ(box.RegisterValue(8), 0x800000u);
}

TEST_F(LinkOnSimulator, EveryRegisterReadsBackBitExact)
{
    Open();
    struct Case {
        int address, width;
    };
    const Case registers[] = {{0, 3},  {1, 14}, {2, 1},  {3, 4},  {4, 32}, {5, 32},
                              {6, 24}, {7, 16}, {8, 32}, {9, 24}, {10, 16}};
    const std::uint32_t patterns[] = {0xFFFFFFFFu, 0xA5A5A5A5u, 0x5A5A5A5Au, 0x80000001u, 0u};
    for (const Case& r : registers)
        for (std::uint32_t pattern : patterns) {
            const std::uint32_t mask = r.width == 32 ? 0xFFFFFFFFu : (1u << r.width) - 1;
            link.WriteRegister(r.address, r.width, pattern & mask);
            EXPECT_EQ(box.RegisterValue(r.address), pattern & mask)
                << "register " << r.address << " pattern " << std::hex << pattern;
        }
}

TEST_F(LinkOnSimulator, SettersReachTheBox)
{
    Open();
    for (int gain = 0; gain <= 4; ++gain) {
        link.SetInputGain(gain);
        EXPECT_EQ(box.InputGainIndex(), gain);
    }
    // Clamps: stored value and the code on the box agree.
    EXPECT_EQ(link.SetInputGain(7), 4);
    EXPECT_EQ(box.RegisterValue(3), 0xFu);
    EXPECT_EQ(link.SetLockRange(9), 3);
    EXPECT_EQ(box.LockRangeIndex(), 3);
    EXPECT_EQ(link.SetOutputGain(6), 3);
    EXPECT_EQ((box.RegisterValue(1) >> 4) & 3u, 3u);
    EXPECT_EQ(link.SetOutputFilter(5), 0);
    EXPECT_EQ(box.RegisterValue(1) & ((1u << 7) | (1u << 10)), 0u);

    struct Case {
        int (CPLLBasic::*setter)(int);
        int value;
        std::uint32_t bits;  // control-word bits the value sets
        std::uint32_t mask;  // control-word bits the setter owns
    };
    const Case cases[] = {
        {&CPLLBasic::SetOutputFilter, 1, 1u << 7, (1u << 7) | (1u << 10)},
        {&CPLLBasic::SetOutputFilter, 2, 1u << 10, (1u << 7) | (1u << 10)},
        {&CPLLBasic::SetOutputPolarity, 0, 1u << 6, 1u << 6},
        {&CPLLBasic::SetOutputPolarity, 1, 0, 1u << 6},
        {&CPLLBasic::SetTipGuardActive, 1, 1u << 9, 1u << 9},
        {&CPLLBasic::SetTipGuardPolarity, 0, 0, 1u << 8},
        {&CPLLBasic::SetLockRange, 2, 2u << 1, 3u << 1},
        {&CPLLBasic::SetOutputGain, 1, 1u << 4, 3u << 4},
        {&CPLLBasic::SetLoopClosed, 0, 0, (1u << 3) | (1u << 11) | (1u << 13)},
        {&CPLLBasic::SetLoopClosed, 1, (1u << 3) | (1u << 11) | (1u << 13),
         (1u << 3) | (1u << 11) | (1u << 13)},
    };
    for (const Case& c : cases) {
        (link.*c.setter)(c.value);
        EXPECT_EQ(box.RegisterValue(1) & c.mask, c.bits) << std::hex << c.mask;
        EXPECT_EQ(box.RegisterValue(1), link.ControlWord());
    }
}

TEST_F(LinkOnSimulator, ClosingTheLoopSwitchesBackToThePhaseChannel)
{
    Open();
    link.SetLoopClosed(0);
    link.ReadAmplitude();
    EXPECT_TRUE(box.ReadsAmplitude());
    link.SetLoopClosed(1);
    EXPECT_FALSE(box.ReadsAmplitude());
    EXPECT_EQ(link.GetConverterReadsAmplitude(), 0);
}

TEST_F(LinkOnSimulator, FrequencyIsClampedToKeepTheLockRangeInside)
{
    Open();
    struct Case {
        int lockRange;
        double request, beforeQuantisation;
    };
    const Case cases[] = {
        {3, 2.5e6, 2.5e6 - 1464.84375}, {0, 5.0e6, 2.5e6 - 183.10546875}, {0, 1000.0, 9260.0 + 183.10546875},
        {2, 0.0, 9260.0 + 732.421875},  {1, 123456.0, 123456.0},
    };
    for (const Case& c : cases) {
        link.SetLockRange(c.lockRange);
        const double set = link.SetFrequency(c.request);
        const std::uint32_t word = link.FrequencyToWord(c.beforeQuantisation);
        EXPECT_EQ(link.GetFrequencyWord(), word) << c.request;
        EXPECT_DOUBLE_EQ(set, link.WordToFrequency(static_cast<std::int32_t>(word)));
        EXPECT_EQ(box.RegisterValue(4), word);
        EXPECT_NEAR(box.TunedFrequency(), c.beforeQuantisation, 0.003);
    }
}

TEST_F(LinkOnSimulator, PhaseRegisterRunsBackwardsAQuarterTurnOff)
{
    Open();
    struct Case {
        double request;
        std::uint32_t word;
        double set;
    };
    const Case cases[] = {
        {-Pi / 2, 0, 1.5 * Pi},  // the default phase shift
        {0.0, 12288, 0.0},      {Pi / 2, 8192, Pi / 2}, {Pi, 4096, Pi}, {-Pi / 2 - 4 * Pi, 0, 1.5 * Pi},
        {1.0, 0, 0.0},  // word computed below
    };
    for (const Case& c : cases) {
        const double set = link.SetPhase(c.request);
        if (c.request == 1.0) {
            // Any phase comes back quantised to within half a step.
            const double step = 2 * Pi / 16384;
            EXPECT_NEAR(set, 1.0, step / 2 + 1e-12);
            EXPECT_NEAR(box.TunedPhase(), 1.0, step / 2 + 1e-12);
            continue;
        }
        EXPECT_EQ(static_cast<std::uint32_t>(link.GetPhaseWord()), c.word) << c.request;
        EXPECT_EQ(box.RegisterValue(7), c.word);
        EXPECT_NEAR(set, c.set, 1e-12);
        EXPECT_GE(set, 0.0);
        EXPECT_LT(set, 2 * Pi);
        EXPECT_NEAR(box.TunedPhase(), c.set, 1e-12);
    }
}

TEST_F(LinkOnSimulator, LockedLoopReadsTheShiftToTheResonance)
{
    Open();
    const double f0 = box.Resonator().Resonance();
    struct Case {
        int lockRange;
        double offset;  // set frequency below f0
        int locked;
        double shift;
    };
    const Case cases[] = {
        {0, 100.0, 1, 100.0},          {0, -150.0, 1, -150.0},
        {0, 200.0, 0, 183.10546875},  // out of reach: the converter sits at its rail
        {0, -200.0, 0, -183.10546875}, {3, 1400.0, 1, 1400.0},
        {3, 1500.0, 0, 1464.84375},
    };
    for (const Case& c : cases) {
        link.SetLockRange(c.lockRange);
        const double set = link.SetFrequency(f0 - c.offset);
        EXPECT_EQ(link.IsLocked(), c.locked) << c.offset;
        const double resolution = link.WordToFrequency(1 << c.lockRange);
        const double expected = c.locked ? f0 - set : c.shift;
        EXPECT_NEAR(link.ReadFrequencyShift(), expected, resolution) << c.offset;
    }
}

TEST_F(LinkOnSimulator, OpenLoopReadsPhaseAgainstTheSetPhase)
{
    Open();
    const double f0 = box.Resonator().Resonance();
    link.SetLoopClosed(0);
    link.SetFrequency(f0);
    // At resonance the resonator lags a quarter turn: the default phase shift
    // of -pi/2 nulls it.
    link.SetPhase(-Pi / 2);
    EXPECT_NEAR(link.ReadPhase(), 0.0, 1e-3);
    link.SetPhase(-Pi / 2 - 0.3);
    EXPECT_NEAR(link.ReadPhase(), 0.3, 1e-3);
    // Below resonance the lag shrinks.
    link.SetPhase(-Pi / 2);
    link.SetFrequency(f0 - f0 / box.Resonator().Quality() / 2);  // 45 degrees of lag
    EXPECT_NEAR(link.ReadPhase(), Pi / 4, 5e-3);
    EXPECT_EQ(link.IsLocked(), 0);
}

TEST_F(LinkOnSimulator, AmplitudeAndItsWindowFollowTheInputGain)
{
    Open();
    const double f0 = box.Resonator().Resonance();
    const double a0 = box.Resonator().DriveAmplitude();  // 0.5 V: 0.71 V amplified at gain 0
    link.SetLoopClosed(0);
    link.SetFrequency(f0);
    struct Case {
        int gain, status;
    };
    const Case cases[] = {{0, -1}, {1, 0}, {2, +1}, {4, +1}};
    for (const Case& c : cases) {
        link.SetInputGain(c.gain);
        EXPECT_EQ(link.ReadAmplitudeStatus(), c.status) << c.gain;
        if (c.gain <= 1) {
            EXPECT_NEAR(link.ReadAmplitude(), a0, 1e-3) << c.gain;
        }
    }
    // Saturated converter: 10 V over the gain at most.
    link.SetInputGain(4);
    EXPECT_NEAR(link.ReadAmplitude(), link.InputFullScale(4), 1e-3);
}

struct DetectionCase {
    const char* name;
    const char* config;
    int port;
    bool unplug;
    bool detected;
};

class LinkDetection : public ::testing::TestWithParam<DetectionCase> {};

TEST_P(LinkDetection, LoopBackFindsTheBoxOnlyWhereItHangs)
{
    const DetectionCase& c = GetParam();
    CSimulatedBox box(QuietConfig(c.config));
    CountingDelay delay;
    CPLLBasic link(box, delay);
    EXPECT_TRUE(link.Open(c.port, 24e6, 4.5, 7.07, 1));
    if (c.unplug)
        box.Unplug();
    EXPECT_EQ(link.IsHardwarePresent(), c.detected);
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkDetection,
                         ::testing::Values(DetectionCase{"BoxPresent", "", 1, false, true},
                                           DetectionCase{"BoxAbsent", "present=0", 1, false, false},
                                           DetectionCase{"Unplugged", "", 1, true, false},
                                           DetectionCase{"NoPortAtAll", "ports=none", 1, false, false},
                                           DetectionCase{"NoSuchPort", "", 2, false, false},
                                           DetectionCase{"PortWithoutBox", "ports=1:2", 2, false, false},
                                           DetectionCase{"BoxOnSecondPort", "ports=2:1", 2, false, true}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(LinkOnSimulator, ReplugNeedsTheRegistersWrittenAgain)
{
    Open();
    link.SetInputGain(3);
    link.SetFrequency(120000.0);
    box.Unplug();
    EXPECT_FALSE(link.IsHardwarePresent());
    link.SetInputGain(2);  // lost: the cable is out
    box.Replug();
    EXPECT_TRUE(link.IsHardwarePresent());
    EXPECT_EQ(box.RegisterValue(3), 0u) << "a re-plugged box starts from zero";
    link.InitRegisters();
    EXPECT_EQ(box.InputGainIndex(), 2);
    EXPECT_EQ(box.RegisterValue(4), link.GetFrequencyWord());
    EXPECT_EQ(box.RegisterValue(1), link.ControlWord());
}

TEST_F(LinkOnSimulator, ClosedLinkNoLongerDrivesTheBox)
{
    Open();
    link.Close();
    link.SetInputGain(4);
    EXPECT_EQ(box.RegisterValue(3), 0u);
    EXPECT_FALSE(link.IsHardwarePresent());
}

}  // namespace
