/*
 * Tests the simulator's text configuration: comma-separated key=value entries parsed onto
 * defaults. An empty text gives the defaults with no errors. Each bad entry adds exactly one
 * message and leaves its field at the default, and parsing goes on with the following entries. The
 * last test reads the same text from an environment variable.
 */
#include "CSimConfig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// f0 is only bounded here, so its default can change within 9260 Hz to 2.5 MHz without breaking
// the test.
TEST(SimConfig, DefaultsPutOneBoxOnLpt1)
{
    const auto parsed = CSimConfig::Parse("");
    EXPECT_TRUE(parsed.errors.empty());
    const CSimConfig& c = parsed.config;
    EXPECT_EQ(c.ports, std::vector<int>{1});
    EXPECT_TRUE(c.present);
    EXPECT_DOUBLE_EQ(c.refFrq, 24e6);
    EXPECT_DOUBLE_EQ(c.phaseCalibration, 4.5);
    EXPECT_DOUBLE_EQ(c.amplitudeCalibration, 7.07);
    EXPECT_GT(c.f0, 9260.0);
    EXPECT_LT(c.f0, 2.5e6);
    EXPECT_GT(c.q, 0.0);
    EXPECT_DOUBLE_EQ(c.drift, 0.0);
    EXPECT_TRUE(c.dynamic);
    EXPECT_LT(c.unplugAt, 0.0) << "no fault scheduled";
    EXPECT_LT(c.replugAt, 0.0);
}

// Spaces around keys and values are trimmed, empty entries from ",," are skipped, and a leading
// '+' is accepted. In "2:1+3" both ':' and '+' separate ports, and the order given is kept.
TEST(SimConfig, ValidKeys)
{
    const auto parsed =
        CSimConfig::Parse(" f0 = 120000.5 ,q=50,amplitude=0.2,noise=0,seed=42,present=no,ports=2:1+3,"
                          "drift=3.5,drift_period=10,ref=20e6,phase_cal=5,amp_cal=6.5,thermal=2,hardware=2,"
                          "dynamic=off,lock_threshold=0.2,unplug_at=1.5,replug_at=+3,,");
    EXPECT_TRUE(parsed.errors.empty()) << parsed.errors.front();
    const CSimConfig& c = parsed.config;
    EXPECT_DOUBLE_EQ(c.f0, 120000.5);
    EXPECT_DOUBLE_EQ(c.q, 50.0);
    EXPECT_DOUBLE_EQ(c.amplitude, 0.2);
    EXPECT_DOUBLE_EQ(c.noise, 0.0);
    EXPECT_EQ(c.seed, 42u);
    EXPECT_FALSE(c.present);
    EXPECT_EQ(c.ports, (std::vector<int>{2, 1, 3}));
    EXPECT_DOUBLE_EQ(c.drift, 3.5);
    EXPECT_DOUBLE_EQ(c.driftPeriod, 10.0);
    EXPECT_DOUBLE_EQ(c.refFrq, 20e6);
    EXPECT_DOUBLE_EQ(c.phaseCalibration, 5.0);
    EXPECT_DOUBLE_EQ(c.amplitudeCalibration, 6.5);
    EXPECT_DOUBLE_EQ(c.thermal, 2.0);
    EXPECT_EQ(c.hardwareType, 2);
    EXPECT_FALSE(c.dynamic);
    EXPECT_DOUBLE_EQ(c.lockThreshold, 0.2);
    EXPECT_DOUBLE_EQ(c.unplugAt, 1.5);
    EXPECT_DOUBLE_EQ(c.replugAt, 3.0);
}

// present takes 1, TRUE or off, and both "none" and "0" give an empty port list.
TEST(SimConfig, FlagsAndPortLists)
{
    struct Case {
        const char* text;
        bool present;
        std::vector<int> ports;
    };
    const Case cases[] = {
        {"present=1", true, {1}},    {"present=TRUE", true, {1}}, {"present=off", false, {1}},
        {"ports=none", true, {}},    {"ports=0", true, {}},       {"ports=3", true, {3}},
        {"ports=1+2", true, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = CSimConfig::Parse(c.text);
        EXPECT_TRUE(parsed.errors.empty());
        EXPECT_EQ(parsed.config.present, c.present);
        EXPECT_EQ(parsed.config.ports, c.ports);
    }
}

// Refused values include hex, unit suffixes, inf, nan, zero f0 or drift_period, port 4, a repeated
// port and a trailing separator. A missing '=' gets its own wording.
TEST(SimConfig, BadInputIsReportedAndLeavesTheField)
{
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"bogus=1", "unknown key 'bogus'"},
        {"f0=abc", "bad value 'abc' for key 'f0'"},
        {"f0=", "bad value '' for key 'f0'"},
        {"f0=12kHz", "bad value '12kHz' for key 'f0'"},
        {"f0=0", "bad value '0' for key 'f0'"},
        {"q=-1", "bad value '-1' for key 'q'"},
        {"q=inf", "bad value 'inf' for key 'q'"},
        {"noise=-0.1", "bad value '-0.1' for key 'noise'"},
        {"seed=-3", "bad value '-3' for key 'seed'"},
        {"present=maybe", "bad value 'maybe' for key 'present'"},
        {"ports=4", "bad value '4' for key 'ports'"},
        {"ports=1:1", "bad value '1:1' for key 'ports'"},
        {"ports=1:", "bad value '1:' for key 'ports'"},
        {"drift_period=0", "bad value '0' for key 'drift_period'"},
        {"f0=0x10", "bad value '0x10' for key 'f0'"},
        {"thermal=-1", "bad value '-1' for key 'thermal'"},
        {"hardware=3", "bad value '3' for key 'hardware'"},
        {"dynamic=2", "bad value '2' for key 'dynamic'"},
        {"lock_threshold=nan", "bad value 'nan' for key 'lock_threshold'"},
        {"unplug_at=-1", "bad value '-1' for key 'unplug_at'"},
        {"f0", "missing '=' in 'f0'"},
    };
    // The default-constructed config is the reference for the fields a bad entry must not touch.
    const CSimConfig defaults;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = CSimConfig::Parse(c.text);
        ASSERT_EQ(parsed.errors.size(), 1u);
        EXPECT_EQ(parsed.errors[0], c.error);
        EXPECT_DOUBLE_EQ(parsed.config.f0, defaults.f0);
        EXPECT_DOUBLE_EQ(parsed.config.q, defaults.q);
        EXPECT_EQ(parsed.config.ports, defaults.ports);
        EXPECT_EQ(parsed.config.present, defaults.present);
    }
}

TEST(SimConfig, GoodKeysSurviveBadNeighbours)
{
    // The unknown key and the bad q value give two errors, while f0 and amplitude on either side
    // of them still apply.
    const auto parsed = CSimConfig::Parse("f0=90000,x=1,q=oops,amplitude=0.3");
    EXPECT_EQ(parsed.errors.size(), 2u);
    EXPECT_DOUBLE_EQ(parsed.config.f0, 90000.0);
    EXPECT_DOUBLE_EQ(parsed.config.amplitude, 0.3);
    EXPECT_DOUBLE_EQ(parsed.config.q, CSimConfig{}.q);
}

// The variable is removed again at once, so later tests read an unset environment.
TEST(SimConfig, ReadFromTheEnvironment)
{
    ::setenv(CSimConfig::EnvironmentVariable, "f0=77000,ports=2", 1);
    const auto parsed = CSimConfig::FromEnvironment();
    ::unsetenv(CSimConfig::EnvironmentVariable);
    EXPECT_TRUE(parsed.errors.empty());
    EXPECT_DOUBLE_EQ(parsed.config.f0, 77000.0);
    EXPECT_EQ(parsed.config.ports, std::vector<int>{2});
    // With the variable unset, FromEnvironment reports no errors.
    EXPECT_TRUE(CSimConfig::FromEnvironment().errors.empty());
}

}  // namespace
