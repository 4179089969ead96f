/*
 * Checks the bit-level traffic CPLLBasic sends through a fake port, where each written value uses
 * three lines: bit 0 data, bit 1 clock and bit 2 strobe. A register write shifts out the value
 * bits, then a 4-bit address MSB first, then strobes and clocks the idle address 1111. Converter
 * and status reads take the level from bit 12 of the port's reads. One fixture opens on LPT1 and
 * clears the recorded calls first; the other starts unopened to test Open, Close and detection.
 * The tests expect one delay per write.
 */
#include "CPLLBasic.h"
#include "FakePortIO.h"

#include <gtest/gtest.h>

#include <numbers>
#include <vector>

namespace {

constexpr double Pi = std::numbers::pi;
constexpr std::uint16_t Base = 0x378;
using Op = FakePortIO::Op;

// A link on a fake port, not opened yet.
struct PortLink {
    FakePortIO port;
    CountingDelay delay;
    CPLLBasic link{port, delay};
};

// A link opened on LPT1 of a fake port with no box behind it (reads are 0).
class LinkProtocol : public ::testing::Test, protected PortLink {
protected:
    void SetUp() override
    {
        // Clearing the calls and the delay count after Open makes each test count only its own
        // traffic.
        port.bases = {{1, Base}, {2, 0x278}};
        ASSERT_TRUE(link.Open(1, 24e6, 4.5, 7.07, 1));
        port.calls.clear();
        delay.count = 0;
    }
};

TEST_F(LinkProtocol, OneRegisterWriteIsTheExactBitSequence)
{
    // Traced: one value bit (2 writes plus a lines-down write), four address bits (8 plus 1), the
    // strobe (2) and the idle address (9) make 23 writes.
    link.WriteRegister(2, 1, 1);
    const std::vector<unsigned> expected = {
        1, 3, 0,                    // value bit 1, clock, lines down
        0, 2, 0, 2, 1, 3, 0, 2, 0,  // address 0010, MSB first
        4, 0,                       // strobe
        1, 3, 1, 3, 1, 3, 1, 3, 0,  // idle address 1111
    };
    EXPECT_EQ(port.Writes(), expected);
    for (const auto& call : port.calls)
        EXPECT_EQ(call.a, Base);
    EXPECT_EQ(delay.count, expected.size());
}

TEST_F(LinkProtocol, RegisterWriteCostsTwiceTheWidthPlus21Writes)
{
    struct Case {
        int address, width;
        std::size_t writes;
    };
    // Each width w costs 2w + 21 writes, e.g. 24 gives 69, while the zero-width case costs 20.
    const Case cases[] = {{3, 4, 29}, {1, 14, 49}, {7, 16, 53}, {6, 24, 69}, {4, 32, 85}, {13, 0, 20}};
    for (const Case& c : cases) {
        port.calls.clear();
        delay.count = 0;
        link.WriteRegister(c.address, c.width, 0xFFFFFFFFu);
        EXPECT_EQ(port.Count(Op::Write), c.writes) << c.address;
        EXPECT_EQ(port.Count(Op::Read), 0u);
        EXPECT_EQ(delay.count, c.writes) << "one delay after every write";
        // Every value written uses only the three lines.
        for (unsigned w : port.Writes())
            EXPECT_LE(w, 7u);
    }
}

TEST_F(LinkProtocol, ConverterReadCosts79WritesAnd16Reads)
{
    port.QueueBits(0x1234, 16);
    EXPECT_EQ(link.ReadConverter(), 0x1234);
    EXPECT_EQ(port.Count(Op::Write), 79u);
    EXPECT_EQ(port.Count(Op::Read), 16u);
    EXPECT_EQ(delay.count, 79u);
    // Each bit is read right after its strobe.
    const auto& calls = port.calls;
    for (std::size_t i = 0; i < calls.size(); ++i)
        if (calls[i].op == Op::Read) {
            ASSERT_GE(i, 2u);
            EXPECT_EQ(calls[i - 1].b, 0u);
            EXPECT_EQ(calls[i - 2].b, 4u);
        }
}

TEST_F(LinkProtocol, ConverterValuesAreSigned)
{
    struct Case {
        std::uint32_t raw;
        int value;
    };
    // Raw 16-bit values are taken as two's complement, so 0x8000 is −32768 and 0xFFFF is −1.
    const Case cases[] = {{0x0000, 0}, {0x7FFF, 32767}, {0x8000, -32768}, {0xFFFF, -1}};
    for (const Case& c : cases) {
        port.QueueBits(c.raw, 16);
        EXPECT_EQ(link.ReadConverter(), c.value) << c.raw;
    }
}

TEST_F(LinkProtocol, StatusBitReadSelectsThenReadsBit12)
{
    // The first read has bit 12 and other bits set, the second every bit except 12, and the result
    // follows bit 12 alone. Two status reads cost 36 writes, 18 each.
    port.reads = {0x1000 | 0xEF, 0x0FFF};
    EXPECT_EQ(link.ReadStatusBit(3), 1);
    EXPECT_EQ(link.ReadStatusBit(3), 0) << "only bit 12 counts";
    EXPECT_EQ(port.Count(Op::Write), 36u);
}

TEST_F(LinkProtocol, ReadFrequencyShiftOfMostNegativeValueAtWidestRange)
{
    // At lock range 3 the width is 2929.6875, so the most negative value gives −32768 / 65536 ×
    // 2929.6875 = −1464.84375, half the width below zero.
    link.SetLockRange(3);
    port.QueueBits(0x8000, 16);
    EXPECT_DOUBLE_EQ(link.ReadFrequencyShift(), -1464.84375);
    EXPECT_EQ(link.GetConverterReadsAmplitude(), 0);
}

TEST_F(LinkProtocol, ReadPhaseBeyondTheCoefficientGivesQuarterTurn)
{
    struct Case {
        std::uint32_t raw;
        double phase;
    };
    // 0x4000 = 5 V, above the coefficient 4.5; 0x399A = 4.5 V.
    const Case cases[] = {
        {0x7FFF, Pi / 2}, {0x8000, -Pi / 2}, {0x4000, Pi / 2}, {0xC000, -Pi / 2}, {0x0000, 0.0}};
    for (const Case& c : cases) {
        port.QueueBits(c.raw, 16);
        EXPECT_DOUBLE_EQ(link.ReadPhase(), c.phase) << c.raw;
    }
}

TEST_F(LinkProtocol, AmplitudeAndPhaseSwitchTheConverterInput)
{
    port.QueueBits(0x4000, 16);  // 5 V
    // The amplitude is the converter voltage over InputGainScale(0): 5 V / (10 / 7.07).
    EXPECT_DOUBLE_EQ(link.ReadAmplitude(), 5.0 / (10.0 / 7.07));
    EXPECT_EQ(link.ControlWord() & 0x1000u, 0x1000u);
    // The 49 extra writes are the cost of one 14-bit register write, 2 × 14 + 21, which carries
    // the switched control word.
    EXPECT_EQ(port.Count(Op::Write), 49u + 79u) << "control word written once first";

    port.calls.clear();
    link.ReadAmplitude();
    EXPECT_EQ(port.Count(Op::Write), 79u) << "already switched";

    port.calls.clear();
    link.ReadPhase();
    EXPECT_EQ(link.ControlWord() & 0x1000u, 0u);
    EXPECT_EQ(port.Count(Op::Write), 49u + 79u);

    port.calls.clear();
    link.ReadFrequencyShift();
    EXPECT_EQ(port.Count(Op::Write), 79u) << "the shift never touches bit 12";
}

TEST_F(LinkProtocol, AmplitudeStatusReadsLineBThenA)
{
    struct Case {
        int a, b, status;
    };
    // The status is +1 when A reads 1 and B reads 0, −1 when B reads 1 and A reads 0, 0 when both
    // read 1, and +1 when neither does.
    const Case cases[] = {{1, 1, 0}, {1, 0, +1}, {0, 1, -1}, {0, 0, +1}};
    for (const Case& c : cases) {
        port.calls.clear();
        // Reads are queued in the order they are taken: B's level first, then A's.
        port.reads = {static_cast<std::uint16_t>(c.b ? 0x1000 : 0),
                      static_cast<std::uint16_t>(c.a ? 0x1000 : 0)};
        EXPECT_EQ(link.ReadAmplitudeStatus(), c.status) << c.a << c.b;
        // The first selector shifted out is 5 (101), the second 4 (100).
        const auto w = port.Writes();
        // Each selection is one 18-write status read, so the second selector begins at offset 18.
        // Odd indices are the clocked writes, whose bit 0 carries a selector bit.
        ASSERT_GE(w.size(), 24u);
        EXPECT_EQ(w[1], 3u);
        EXPECT_EQ(w[3], 2u);
        EXPECT_EQ(w[5], 3u);
        EXPECT_EQ(w[18 + 1], 3u);
        EXPECT_EQ(w[18 + 3], 2u);
        EXPECT_EQ(w[18 + 5], 2u);
    }
}

TEST_F(LinkProtocol, DetectionNeedsBothLoopBackLevels)
{
    struct Case {
        std::uint16_t first, second;
        bool present;
    };
    const Case cases[] = {{0x1000, 0x0000, true},
                          {0x1000, 0x1000, false},  // line stuck high: a port without a box
                          {0x0000, 0x0000, false}};
    for (const Case& c : cases) {
        // Presence needs the line to read 1 and then 0; a line stuck at either level reads as no
        // box.
        port.reads = {c.first, c.second};
        EXPECT_EQ(link.IsHardwarePresent(), c.present);
    }
}

// Registers written at open when the box answers, in the fixed order.
std::vector<std::pair<int, int>> DecodeAddressesAndWidths(const std::vector<unsigned>& writes)
{
    std::vector<std::pair<int, int>> out;
    // shift collects data bits on each rising clock edge, bits counts them since the last access,
    // and lines holds the previous write for edge detection.
    std::uint64_t shift = 0;
    int bits = 0;
    unsigned lines = 0;
    for (unsigned w : writes) {
        if ((w & 2) && !(lines & 2)) {
            shift = (shift << 1) | (w & 1);
            ++bits;
        }
        if ((w & 4) && !(lines & 4)) {
            // On a rising strobe, the last four bits shifted in are the address and all earlier
            // bits the value, so the width is bits − 4.
            out.emplace_back(static_cast<int>(shift & 0xF), bits - 4);
            bits = 0;
        }
        // The idle address after a strobe belongs to no access.
        if (w == 0 && !(lines & 4) && bits == 4 && (shift & 0xF) == 0xF)
            bits = 0;
        // The write is saved only after all checks, so each edge test compares against the
        // previous write.
        lines = w;
    }
    return out;
}

class LinkOpen : public ::testing::Test, protected PortLink {};

TEST_F(LinkOpen, WritesEveryRegisterInOrderWhenTheBoxAnswers)
{
    port.bases = {{1, Base}};
    port.reads = {0x1000, 0x0000};  // loop-back answers 1, then 0
    ASSERT_TRUE(link.Open(1, 24e6, 4.5, 7.07, 1));

    // Four detection accesses come first (register 2 with one bit, then a 3-bit selection at
    // address 0, twice), followed by registers 1 and 3 through 10 in ascending order.
    const std::vector<std::pair<int, int>> expected = {
        {2, 1},  {0, 3}, {2, 1},  {0, 3},  // detection
        {1, 14}, {3, 4}, {4, 32}, {5, 32}, {6, 24}, {7, 16}, {8, 32}, {9, 24}, {10, 16},
    };
    EXPECT_EQ(DecodeAddressesAndWidths(port.Writes()), expected);
}

TEST_F(LinkOpen, RefusesIndicesOutsideOneToThree)
{
    // Each index gets a fresh link, so a refused Open is seen on a link that has never touched the
    // port.
    for (int index : {0, 4, -1}) {
        PortLink fresh;
        fresh.port.bases = {{1, Base}, {2, 0x278}, {3, 0x3BC}};
        EXPECT_FALSE(fresh.link.Open(index, 24e6, 4.5, 7.07, 1)) << index;
        EXPECT_EQ(fresh.link.GetPortBase(), 0u);
        // The three base addresses are asked, in order, and nothing else happens.
        const std::vector<FakePortIO::Call> expected = {
            {Op::Base, 1, Base}, {Op::Base, 2, 0x278}, {Op::Base, 3, 0x3BC}};
        // Even for a refused index, all three base addresses are asked and nothing follows.
        EXPECT_EQ(fresh.port.calls, expected);
        EXPECT_FALSE(fresh.link.IsHardwarePresent());
        EXPECT_EQ(fresh.port.Count(Op::Write), 0u);
        EXPECT_EQ(fresh.delay.count, 0u);
    }
}

TEST_F(LinkOpen, AbsentPortLeavesTheLinkInert)
{
    port.bases = {{1, Base}};
    // Index 2 has no base here, yet Open returns true with base 0. SetFrequency still returns the
    // word's frequency while nothing reaches the port.
    EXPECT_TRUE(link.Open(2, 24e6, 4.5, 7.07, 1));
    EXPECT_EQ(link.GetPortBase(), 0u);
    EXPECT_FALSE(link.IsHardwarePresent());
    EXPECT_DOUBLE_EQ(link.SetFrequency(100000.0), 99999.99962747097);
    EXPECT_EQ(link.ReadConverter(), 0);
    EXPECT_EQ(port.Count(Op::Grant), 0u);
    EXPECT_EQ(port.Count(Op::Write), 0u);
    EXPECT_EQ(port.Count(Op::Read), 0u);
}

TEST_F(LinkOpen, RefusedGrantLeavesTheLinkInert)
{
    port.bases = {{1, Base}};
    port.grantResult = false;
    // A refused grant also makes Open return true; the base is kept, but no traffic follows.
    EXPECT_TRUE(link.Open(1, 24e6, 4.5, 7.07, 1));
    EXPECT_EQ(link.GetPortBase(), Base);
    EXPECT_FALSE(link.IsHardwarePresent());
    EXPECT_EQ(port.Count(Op::Write), 0u);
}

TEST_F(LinkOpen, OpenWithoutBoxGrantsAndOnlyProbes)
{
    port.bases = {{1, Base}};
    EXPECT_TRUE(link.Open(1, 24e6, 4.5, 7.07, 2));
    EXPECT_EQ(link.GetPortBase(), Base);
    // calls[0] to calls[2] are the three base queries, and the grant covers Base and Base + 1.
    EXPECT_EQ(port.calls[3], (FakePortIO::Call{Op::Grant, Base, Base + 1}));
    // 23 is one one-bit register write (2 × 1 + 21) and 18 is one status read; with no box
    // answering, the probe goes no further.
    EXPECT_EQ(port.Count(Op::Write), 23u + 18u) << "one loop-back write and one status read";
    EXPECT_DOUBLE_EQ(link.GetMinFrequency(), 817.0);
}

TEST_F(LinkOpen, CloseRevokesAndKeepsTheBaseButStopsTraffic)
{
    port.bases = {{1, Base}};
    link.Open(1, 24e6, 4.5, 7.07, 1);
    port.calls.clear();
    // Close only revokes access; the base stays so that a later Open can grant it again.
    link.Close();
    const std::vector<FakePortIO::Call> expected = {{Op::Revoke, Base, Base + 1}};
    EXPECT_EQ(port.calls, expected);
    EXPECT_EQ(link.GetPortBase(), Base);

    // No traffic to a port whose access is gone.
    link.SetLockRange(2);
    EXPECT_FALSE(link.IsHardwarePresent());
    EXPECT_EQ(port.calls, expected);

    // A second open grants again.
    link.Open(1, 24e6, 4.5, 7.07, 1);
    // The calls were cleared before Close, so the single grant counted here is the reopen's.
    EXPECT_EQ(port.Count(Op::Grant), 1u);
    EXPECT_GT(port.Count(Op::Write), 0u);
}

TEST_F(LinkOpen, ReopenOnAnotherPortGivesTheOldOneBack)
{
    port.bases = {{1, Base}, {2, 0x278}};
    link.Open(1, 24e6, 4.5, 7.07, 1);
    port.calls.clear();
    link.Open(2, 24e6, 4.5, 7.07, 1);
    // The old port is revoked first, and the new grant comes at calls[4], after the three base
    // queries.
    EXPECT_EQ(port.calls[0], (FakePortIO::Call{Op::Revoke, Base, Base + 1}));
    EXPECT_EQ(port.calls[4], (FakePortIO::Call{Op::Grant, 0x278, 0x279}));
}

}  // namespace
