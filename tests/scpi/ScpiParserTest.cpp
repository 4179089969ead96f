/*
 * Table-driven tests of the parser, the input framer and the unit-suffix table. The parser tables
 * check how headers resolve: a leading colon returns to the root, a header after a semicolon
 * inherits the previous command's prefix, and a starred common command leaves that prefix in
 * place. They also check each parameter kind and the error code for each malformed message. The
 * framer tests cover newline framing, blocks that contain newlines, overlong messages and a block
 * header announcing more bytes than any message may hold.
 */
#include "CScpiInputFramer.h"
#include "CScpiParser.h"
#include "ScpiErrors.h"
#include "ScpiSuffix.h"

#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

namespace {

using Kind = ScpiParam::Kind;
using Path = std::vector<std::string>;

// paths and queries are parallel vectors, with one entry per command the text should yield.
struct UnitCase {
    const char* text;
    std::vector<Path> paths;
    std::vector<bool> queries;
};

class ScpiParserPaths : public ::testing::TestWithParam<UnitCase> {};

TEST_P(ScpiParserPaths, ResolvesHeadersByTheCompoundRules)
{
    const UnitCase& c = GetParam();
    const ScpiProgram program = CScpiParser::Parse(c.text);
    ASSERT_EQ(program.error, 0) << program.detail;
    ASSERT_EQ(program.commands.size(), c.paths.size());
    for (std::size_t i = 0; i < c.paths.size(); ++i) {
        EXPECT_EQ(program.commands[i].path, c.paths[i]) << i;
        EXPECT_EQ(program.commands[i].query, c.queries[i]) << i;
    }
}

// OFFS borrows FREQ from the command before it, even across *OPC, while ":LOCK?" starts again at
// the root. Mnemonics come out upper-cased. A trailing semicolon, a trailing carriage return and
// the empty text are all accepted, and the empty text yields no commands.
INSTANTIATE_TEST_SUITE_P(
    Table, ScpiParserPaths,
    ::testing::Values(UnitCase{"FREQ:CENT 150 kHz", {{"FREQ", "CENT"}}, {false}},
                      UnitCase{"frequency:Center?", {{"FREQUENCY", "CENTER"}}, {true}},
                      UnitCase{":FREQ:CENT?", {{"FREQ", "CENT"}}, {true}},
                      UnitCase{"FREQ:CENT 1e5;OFFS 0", {{"FREQ", "CENT"}, {"FREQ", "OFFS"}}, {false, false}},
                      UnitCase{"FREQ:CENT 1e5;:LOCK?", {{"FREQ", "CENT"}, {"LOCK"}}, {false, true}},
                      UnitCase{"FREQ:CENT 1;*OPC;OFFS 2",
                               {{"FREQ", "CENT"}, {"OPC"}, {"FREQ", "OFFS"}},
                               {false, false, false}},
                      UnitCase{"SYST:ERR?;ERR?", {{"SYST", "ERR"}, {"SYST", "ERR"}}, {true, true}},
                      UnitCase{"  *IDN? ;  *RST  ", {{"IDN"}, {"RST"}}, {true, false}},
                      UnitCase{"LOCK?;", {{"LOCK"}}, {true}},
                      UnitCase{"FREQ:CENT 1\r", {{"FREQ", "CENT"}}, {false}}, UnitCase{"", {}, {}}));

// "#15he\nlo" is a definite block: '1' says one length digit follows, '5' is the length, so the
// five bytes include the newline. #H1F is 31, #B101 is 5 and #Q17 is 15. Suffixes are upper-cased
// and not applied, so "1.e3 KHZ" stays 1000 with KHZ.
TEST(ScpiParser, ReadsEachKindOfParameter)
{
    const ScpiProgram program =
        CScpiParser::Parse("X 1.5E5,-2 ms,MIN,\"a\"\"b\",'c',#15he\nlo,#H1F,#B101,#Q17,.5,1.e3 KHZ");
    ASSERT_EQ(program.error, 0) << program.detail;
    const std::vector<ScpiParam>& p = program.commands.at(0).params;
    ASSERT_EQ(p.size(), 11u);
    EXPECT_EQ(p[0], (ScpiParam{Kind::Numeric, 1.5e5, "", ""}));
    EXPECT_EQ(p[1], (ScpiParam{Kind::Numeric, -2, "", "MS"}));
    EXPECT_EQ(p[2], (ScpiParam{Kind::Character, 0, "MIN", ""}));
    EXPECT_EQ(p[3], (ScpiParam{Kind::String, 0, "a\"b", ""}));
    EXPECT_EQ(p[4], (ScpiParam{Kind::String, 0, "c", ""}));
    EXPECT_EQ(p[5], (ScpiParam{Kind::Block, 0, "he\nlo", ""}));
    EXPECT_EQ(p[6].number, 31);
    EXPECT_EQ(p[7].number, 5);
    EXPECT_EQ(p[8].number, 15);
    EXPECT_EQ(p[9].number, 0.5);
    EXPECT_EQ(p[10], (ScpiParam{Kind::Numeric, 1000, "", "KHZ"}));
}

TEST(ScpiParser, NumbersIgnoreTheLocale)
{
    // 1,5 is two parameters, never one and a half.
    const ScpiProgram program = CScpiParser::Parse("X 1,5");
    ASSERT_EQ(program.error, 0);
    EXPECT_EQ(program.commands[0].params.size(), 2u);
}

struct ErrorCase {
    std::string text;
    int error;
};

class ScpiParserErrors : public ::testing::TestWithParam<ErrorCase> {};

// An error anywhere drops every command, so the valid first command of the first case is not kept
// either.
TEST_P(ScpiParserErrors, RefusesTheWholeMessage)
{
    const ScpiProgram program = CScpiParser::Parse(GetParam().text);
    EXPECT_EQ(program.error, GetParam().error) << program.detail;
    EXPECT_TRUE(program.commands.empty());
    EXPECT_FALSE(program.detail.empty());
}

// "1 2" lacks a comma, and "FREQ,1" lacks the space after the header. "#5abc", "#3ab" and "#9" are
// block headers with too few length digits. A control byte or a byte of 0x80 and above is
// InvalidCharacter outside a string but InvalidStringData inside one. 1e999 overflows a double.
INSTANTIATE_TEST_SUITE_P(
    Table, ScpiParserErrors,
    ::testing::Values(ErrorCase{"FREQ:CENT 1e5;FREQ:CENT 1,", ScpiErrors::SyntaxError},
                      ErrorCase{"FREQ::CENT 1", ScpiErrors::SyntaxError},
                      ErrorCase{"FREQ:CENT \"abc", ScpiErrors::InvalidStringData},
                      ErrorCase{"X #5abc", ScpiErrors::InvalidBlockData},
                      ErrorCase{"X #3ab", ScpiErrors::InvalidBlockData},
                      ErrorCase{"X #9", ScpiErrors::InvalidBlockData},
                      ErrorCase{"X #", ScpiErrors::InvalidBlockData},
                      ErrorCase{"FREQ:CENT 1 2", ScpiErrors::InvalidSeparator},
                      ErrorCase{"FREQUENCYCENTER:X", ScpiErrors::MnemonicTooLong},
                      ErrorCase{std::string("FREQ:CENT\x01"), ScpiErrors::InvalidCharacter},
                      ErrorCase{std::string("FREQ:CENT 1\x80"), ScpiErrors::InvalidCharacter},
                      ErrorCase{std::string("X \"a\x01\""), ScpiErrors::InvalidStringData},
                      ErrorCase{std::string("X \"\xff\""), ScpiErrors::InvalidStringData},
                      ErrorCase{"FREQ:CENT 1e999", ScpiErrors::NumericDataError},
                      ErrorCase{"FREQ:CENT -", ScpiErrors::NumericDataError},
                      ErrorCase{"X #H1G", ScpiErrors::NumericDataError},
                      ErrorCase{"X 1 VERYLONGSUFFIX", ScpiErrors::SuffixTooLong},
                      ErrorCase{"A;;B", ScpiErrors::SyntaxError}, ErrorCase{"?", ScpiErrors::SyntaxError},
                      ErrorCase{"FREQ,1", ScpiErrors::SyntaxError}));

// The block "#14a\nbc" holds four bytes, so its newline does not end the message. The final "C"
// stays buffered until its newline arrives.
TEST(ScpiInputFramer, CutsAtNewlinesButNotInsideBlocks)
{
    CScpiInputFramer framer;
    framer.Feed("A 1\nX #14a\nbc;B 2\n\"q\"\nC");
    std::vector<std::string> messages;
    while (framer.HasItem())
        messages.push_back(framer.Take().bytes);
    EXPECT_EQ(messages, (std::vector<std::string>{"A 1", "X #14a\nbc;B 2", "\"q\""}));
    framer.Feed("\n");
    ASSERT_TRUE(framer.HasItem());
    EXPECT_EQ(framer.Take().bytes, "C");
}

// With a 16-byte limit, the 40 bytes are not kept. The whole overlong message, up to the next
// newline, becomes one Overrun item, and "B" is then framed normally.
TEST(ScpiInputFramer, DropsAnOverlongMessageAndGoesOn)
{
    CScpiInputFramer framer(16);
    framer.Feed(std::string(40, 'A'));
    EXPECT_LE(framer.BufferedBytes(), 16u);
    framer.Feed("A\nB\n");
    ASSERT_TRUE(framer.HasItem());
    EXPECT_EQ(framer.Take().kind, CScpiInputFramer::Item::Kind::Overrun);
    ASSERT_TRUE(framer.HasItem());
    EXPECT_EQ(framer.Take().bytes, "B");
}

// "#42000" announces 2000 bytes, more than the 1000-byte limit. After LyingBlock the framer stays
// broken and frames nothing more.
TEST(ScpiInputFramer, ABlockLongerThanAnyMessageBreaksTheStream)
{
    CScpiInputFramer framer(1000);
    framer.Feed("X #42000");
    ASSERT_TRUE(framer.HasItem());
    EXPECT_EQ(framer.Take().kind, CScpiInputFramer::Item::Kind::LyingBlock);
    EXPECT_TRUE(framer.Broken());
    framer.Feed("FREQ:CENT 1\n");
    EXPECT_FALSE(framer.HasItem());
}

struct SuffixCase {
    ScpiSuffix::Unit unit;
    const char* suffix;
    double factor;  // 0: refused
};

class ScpiSuffixes : public ::testing::TestWithParam<SuffixCase> {};

TEST_P(ScpiSuffixes, ScaleToTheUnit)
{
    const std::optional<double> factor = ScpiSuffix::Factor(GetParam().unit, GetParam().suffix);
    if (GetParam().factor == 0.0)
        EXPECT_FALSE(factor.has_value());
    else
        EXPECT_DOUBLE_EQ(factor.value_or(-1), GetParam().factor);
}

using U = ScpiSuffix::Unit;
// M means mega for hertz, as MHZ or MAHZ, but milli for seconds and volts. A bare prefix, a unit
// of the wrong kind or an unknown prefix is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, ScpiSuffixes,
    ::testing::Values(SuffixCase{U::Hertz, "HZ", 1}, SuffixCase{U::Hertz, "KHZ", 1e3},
                      SuffixCase{U::Hertz, "MHZ", 1e6}, SuffixCase{U::Hertz, "MAHZ", 1e6},
                      SuffixCase{U::Hertz, "GHZ", 1e9}, SuffixCase{U::Seconds, "MS", 1e-3},
                      SuffixCase{U::Seconds, "US", 1e-6}, SuffixCase{U::Volts, "MV", 1e-3},
                      SuffixCase{U::Radians, "DEG", std::numbers::pi / 180}, SuffixCase{U::Hertz, "K", 0},
                      SuffixCase{U::Hertz, "S", 0}, SuffixCase{U::Seconds, "HZ", 0},
                      SuffixCase{U::Hertz, "XHZ", 0}));

}  // namespace
