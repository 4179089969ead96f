#include "QuantityText.h"

#include "AsciiName.h"
#include "DecimalCommaLocale.h"
#include "NumberText.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// What one front makes of a text: a value (compared to the bit, so -0 and a
// last-digit slip count), a refusal with its reason, or nothing asked.
struct Outcome {
    enum class Kind {
        NotAsked,
        Accepted,
        Refused
    };
    Kind kind = Kind::NotAsked;
    double value = 0.0;
    const char* refusal = "";
};

constexpr Outcome Is(double value)
{
    return {Outcome::Kind::Accepted, value, ""};
}

// The console reads a quantity or not; its message is made from the text and
// the unit, not by the reader.
constexpr Outcome No(const char* refusal = "")
{
    return {Outcome::Kind::Refused, 0.0, refusal};
}

constexpr Outcome kNotAsked{};

// One text read by both fronts: the console job options (units Hz and s) and
// the entry fields (Hz, ms, V, °).
struct Row {
    const char* consoleUnit;
    const char* fieldUnit;
    std::string text;
    Outcome console;
    Outcome field;
};

void PrintTo(const Row& row, std::ostream* os)
{
    auto unit = [](const char* symbol) { return symbol[0] == '\0' ? std::string("-") : Ascii(symbol); };
    *os << "[" << Ascii(row.text.substr(0, 40).c_str()) << "] console " << unit(row.consoleUnit) << ", field "
        << unit(row.fieldUnit);
}

using QuantityText::Reading;

// The console takes the value; its message is its own.
Reading ConsoleReads(const std::string& text, const char* unit)
{
    return {QuantityText::Read(text, unit, QuantityText::kStrict).value, {}};
}

Reading FieldReads(const std::string& text, const char* unit)
{
    return QuantityText::Read(text, unit, QuantityText::kTyped);
}

void Expect(const Outcome& expected, const Reading& reading, const char* front)
{
    if (expected.kind == Outcome::Kind::NotAsked)
        return;
    if (expected.kind == Outcome::Kind::Refused) {
        EXPECT_FALSE(reading.value.has_value()) << front << " read " << NumberText::Shortest(*reading.value);
        EXPECT_EQ(reading.refusal, expected.refusal) << front;
        return;
    }
    ASSERT_TRUE(reading.value.has_value()) << front << " refused: " << reading.refusal;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*reading.value), std::bit_cast<std::uint64_t>(expected.value))
        << front << " read " << NumberText::Shortest(*reading.value) << ", expected "
        << NumberText::Shortest(expected.value);
}

enum class Locale {
    C,
    DecimalComma
};

void PrintTo(Locale locale, std::ostream* os)
{
    *os << (locale == Locale::C ? "C locale" : "decimal-comma locale");
}

class QuantityReading : public ::testing::TestWithParam<std::tuple<Row, Locale>> {
protected:
    void SetUp() override
    {
        if (std::get<Locale>(GetParam()) == Locale::DecimalComma) {
            ASSERT_TRUE(DecimalCommaLocale::Activate());
        }
    }
    void TearDown() override { DecimalCommaLocale::Restore(); }
};

TEST_P(QuantityReading, EachFrontAcceptsOrRefusesAsItAlwaysDid)
{
    const Row& row = std::get<Row>(GetParam());
    if (row.consoleUnit[0] != '\0')
        Expect(row.console, ConsoleReads(row.text, row.consoleUnit), "console");
    if (row.fieldUnit[0] != '\0')
        Expect(row.field, FieldReads(row.text, row.fieldUnit), "field");
}

const std::string kManyNines(400, '9');
const std::string kManyZeros(5000, '0');

// Frequencies: both fronts read them in Hz.
std::vector<Row> FrequencyRows()
{
    auto hz = [](std::string text, Outcome console, Outcome field) {
        return Row{"Hz", "Hz", std::move(text), console, field};
    };
    return {
        hz("120000", Is(120000.0), Is(120000.0)),
        hz("150k", Is(150000.0), Is(150000.0)),
        hz("150kHz", Is(150000.0), Is(150000.0)),
        hz("150 kHz", Is(150000.0), Is(150000.0)),
        hz("150 k Hz", Is(150000.0), Is(150000.0)),
        hz(" 62.5 k ", Is(62500.0), Is(62500.0)),
        hz("\t12k", Is(12000.0), Is(12000.0)),
        hz("12 kHz\t", Is(12000.0), Is(12000.0)),
        hz(" 12 ", Is(12.0), Is(12.0)),
        hz("12 Hz", Is(12.0), Is(12.0)),
        hz("10Hz", Is(10.0), Is(10.0)),
        hz("1.5MHz", Is(1500000.0), Is(1500000.0)),
        hz("1.5 M", Is(1500000.0), Is(1500000.0)),
        hz("1.5M", Is(1500000.0), Is(1500000.0)),
        hz("2G", Is(2e9), Is(2e9)),
        hz("1e3", Is(1000.0), Is(1000.0)),
        hz("2e5", Is(200000.0), Is(200000.0)),
        hz("2E+5Hz", Is(200000.0), Is(200000.0)),
        hz("1e3k", Is(1e6), Is(1e6)),
        hz("-0", Is(-0.0), Is(-0.0)),
        hz("-2k", Is(-2000.0), Is(-2000.0)),
        hz("-3 Hz", Is(-3.0), Is(-3.0)),
        hz("+5k", Is(5000.0), Is(5000.0)),
        hz(".5", Is(0.5), Is(0.5)),
        hz("5.", Is(5.0), Is(5.0)),
        hz("500mHz", Is(0.5), Is(0.5)),
        hz("310m", Is(0.31), Is(0.31)),
        hz("500u", Is(500e-6), Is(500e-6)),
        hz("500\u00B5", Is(500e-6), Is(500e-6)),
        hz("500\u03BC", No(), Is(500e-6)),
        // Sub-unit prefixes divide by an exact power of ten in both fronts
        // (the console once multiplied by 1e-9 and read 3.0000000000000004e-9).
        hz("3n", Is(3e-9), Is(3e-9)),
        hz("5u", Is(5e-6), Is(5e-6)),
        hz("0.1u", Is(1.0000000000000001e-7), Is(1.0000000000000001e-7)),
        hz("7p", Is(7e-12), Is(7e-12)),
        hz(kManyZeros + "150k", Is(150000.0), Is(150000.0)),
        // Spellings only the entry fields take: digit groups, any case, K.
        hz("150 khz", No(), Is(150000.0)),
        hz("10 hz", No(), Is(10.0)),
        hz("150K", No(), Is(150000.0)),
        hz("1'000", No(), Is(1000.0)),
        hz("120'000.5", No(), Is(120000.5)),
        hz("120 000", No(), Is(120000.0)),
        hz("12\u00A0345", No(), Is(12345.0)),
        hz("12\u2009345", No(), Is(12345.0)),
        hz("1 5 0 k H z", No(), Is(150000.0)),
        hz("- 5", No(), Is(-5.0)),
        // Refused by both.
        hz("1.5mhz", No(), No("write mHz or MHz")),
        hz("1.5MHZ", No(), No("write mHz or MHz")),
        hz("310 mV", No(), No("the unit mV does not fit this field (Hz)")),
        hz("20ms", No(), No("the unit ms does not fit this field (Hz)")),
        hz("20 s", No(), No("the unit s does not fit this field (Hz)")),
        hz("4,5", No(), No("use '.' as the decimal point")),
        hz("1,5k", No(), No("use '.' as the decimal point")),
        hz("1.5.3", No(), No("\".3\" is no number or unit")),
        hz("0x10", No(), No("\"x10\" is no number or unit")),
        hz("1e", No(), No("\"e\" is no number or unit")),
        hz("150x", No(), No("\"x\" is no number or unit")),
        hz("2junk", No(), No("\"junk\" is no number or unit")),
        hz("12kk", No(), No("\"kk\" is no number or unit")),
        hz("150 k k", No(), No("\"kk\" is no number or unit")),
        hz("150 Hz Hz", No(), No("\"HzHz\" is no number or unit")),
        hz("k", No(), No("\"k\" is not a number")),
        hz("\u03BC", No(), No("\"\u03BC\" is not a number")),
        hz("Hz", No(), No("\"Hz\" is not a number")),
        hz("inf", No(), No("\"inf\" is not a number")),
        hz("-inf", No(), No("\"-inf\" is not a number")),
        hz("nan", No(), No("\"nan\" is not a number")),
        hz("NaN", No(), No("\"NaN\" is not a number")),
        hz("+-5", No(), No("\"+-5\" is not a number")),
        hz("", No(), No("no number typed")),
        hz("   ", No(), No("no number typed")),
        hz("1e400", No(), No("not a finite number")),
        hz("1e308G", No(), No("not a finite number")),
        hz("1e300G", No(), No("not a finite number")),
        hz(kManyNines, No(), No("not a finite number")),
        hz(kManyNines + "k", No(), No("not a finite number")),
    };
}

// Times: the console reads seconds (its step time is then made
// milliseconds), the fields milliseconds.
std::vector<Row> TimeRows()
{
    auto time = [](std::string text, Outcome console, Outcome field) {
        return Row{"s", "ms", std::move(text), console, field};
    };
    return {
        time("20", Is(20.0), Is(20.0)),
        time("20ms", Is(0.02), Is(20.0)),
        time("20 m", Is(0.02), Is(20.0)),
        time("20 m s", Is(0.02), Is(20.0)),
        time("0.02 s", Is(0.02), Is(20.0)),
        time("0.02s", Is(0.02), Is(20.0)),
        time("1.5k", Is(1500.0), Is(1500000.0)),
        time("20 ks", Is(20000.0), Is(2e7)),
        time("20 Ms", Is(2e7), Is(2e10)),
        time("500us", Is(500e-6), Is(0.5)),
        time("500\u00B5s", Is(500e-6), Is(0.5)),
        time("3n", Is(3e-9), Is(3e-6)),
        time("-0", Is(-0.0), Is(-0.0)),
        time("500\u03BCs", No(), Is(0.5)),
        time("20 S", No(), Is(20000.0)),
        time("20 KS", No(), Is(2e7)),
        time("20MS", No(), No("write ms or Ms")),
        time("20 mS", No(), No("write ms or Ms")),
        time("20 Hz", No(), No("the unit Hz does not fit this field (ms)")),
        time("12 kHz", No(), No("the unit kHz does not fit this field (ms)")),
        time("150kHz", No(), No("the unit kHz does not fit this field (ms)")),
        time("20 ms s", No(), No("\"mss\" is no number or unit")),
        time("20 V", No(), No("the unit V does not fit this field (ms)")),
    };
}

// Fields only: volts and degrees.
std::vector<Row> FieldOnlyRows()
{
    auto field = [](const char* unit, std::string text, Outcome outcome) {
        return Row{"", unit, std::move(text), kNotAsked, outcome};
    };
    return {
        field("V", "310 mV", Is(0.31)),
        field("V", "4.5", Is(4.5)),
        field("V", "4.5V", Is(4.5)),
        field("V", "4.5 v", Is(4.5)),
        field("V", "7070mV", Is(7.07)),
        field("V", "310m", Is(0.31)),
        field("V", "2 Hz", No("the unit Hz does not fit this field (V)")),
        field("V", "4,5", No("use '.' as the decimal point")),
        field("\u00B0", "-90", Is(-90.0)),
        field("\u00B0", "-90\u00B0", Is(-90.0)),
        field("\u00B0", "45 deg", Is(45.0)),
        field("\u00B0", "45 DEG", Is(45.0)),
        field("\u00B0", "45 V", No("the unit V does not fit this field (\u00B0)")),
    };
}

std::vector<Row> AllRows()
{
    std::vector<Row> rows = FrequencyRows();
    for (auto&& more : {TimeRows(), FieldOnlyRows()})
        rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Fronts, QuantityReading,
                         ::testing::Combine(::testing::ValuesIn(AllRows()),
                                            ::testing::Values(Locale::C, Locale::DecimalComma)));

}  // namespace
