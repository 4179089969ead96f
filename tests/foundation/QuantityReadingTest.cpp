/*
 * Pins how QuantityText::Read turns typed text into a value in a given unit for two fronts. The
 * console reads with kStrict; the entry fields read with kTyped, which also accepts digit groups,
 * any letter case and a few more spellings. AllRows builds one table of texts with the expected
 * outcome for each front. Every row runs in both the C locale and a decimal-comma locale. Accepted
 * values are compared bit for bit, and field refusals by their exact message.
 */
#include "QuantityText.h"

#include "AsciiName.h"
#include "DecimalCommaLocale.h"
#include "NumberText.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <initializer_list>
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
    // NotAsked means the row sets no expectation for that front, and Expect skips it.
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
    // Empty when the row does not apply to that front.
    const char* consoleUnit;
    const char* fieldUnit;
    std::string text;
    Outcome console;
    Outcome field;
};

// gtest uses this overload to name a failing parameter instead of dumping the row's bytes.
void PrintTo(const Row& row, std::ostream* os)
{
    // Empty units print as '-' and all other text goes through Ascii. The text is cut to 40
    // characters because rows built from kManyZeros run to thousands.
    auto unit = [](const char* symbol) { return symbol[0] == '\0' ? std::string("-") : Ascii(symbol); };
    *os << "[" << Ascii(row.text.substr(0, 40).c_str()) << "] console " << unit(row.consoleUnit) << ", field "
        << unit(row.fieldUnit);
}

using QuantityText::Reading;

// The console takes the value; its message is its own.
Reading ConsoleReads(const std::string& text, const char* unit)
{
    // Keeps Read's value but replaces its refusal with an empty one, matching console rows written
    // as No() without a message.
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
        // gtest streams the message only when the check fails, which is when a value is present,
        // so *reading.value is dereferenced only then.
        EXPECT_FALSE(reading.value.has_value()) << front << " read " << NumberText::Shortest(*reading.value);
        EXPECT_EQ(reading.refusal, expected.refusal) << front;
        return;
    }
    // ASSERT ends the test here on a refusal, so the comparison below never dereferences an empty
    // value.
    ASSERT_TRUE(reading.value.has_value()) << front << " refused: " << reading.refusal;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*reading.value), std::bit_cast<std::uint64_t>(expected.value))
        << front << " read " << NumberText::Shortest(*reading.value) << ", expected "
        << NumberText::Shortest(expected.value);
}

enum class Locale {
    C,
    DecimalComma
};

// Names the locale half of the parameter in gtest output.
void PrintTo(Locale locale, std::ostream* os)
{
    *os << (locale == Locale::C ? "C locale" : "decimal-comma locale");
}

class QuantityReading : public ::testing::TestWithParam<std::tuple<Row, Locale>> {
protected:
    void SetUp() override
    {
        // If Activate fails, the test stops in SetUp; gtest still runs TearDown, which restores
        // the locale.
        if (std::get<Locale>(GetParam()) == Locale::DecimalComma) {
            ASSERT_TRUE(DecimalCommaLocale::Activate());
        }
    }
    void TearDown() override { DecimalCommaLocale::Restore(); }
};

TEST_P(QuantityReading, EachFrontAcceptsOrRefusesAsItAlwaysDid)
{
    const Row& row = std::get<Row>(GetParam());
    // The volt and degree rows have no console unit, so only their field outcome is checked.
    if (row.consoleUnit[0] != '\0')
        Expect(row.console, ConsoleReads(row.text, row.consoleUnit), "console");
    if (row.fieldUnit[0] != '\0')
        Expect(row.field, FieldReads(row.text, row.fieldUnit), "field");
}

// 400 nines exceed the largest double, about 1.8e308, so they must be refused as not finite. 5000
// leading zeros show that length alone causes no refusal.
const std::string kManyNines(400, '9');
const std::string kManyZeros(5000, '0');

// The shared list, by the units each front reads it in.
std::vector<Row> AllRows()
{
    // Leaves out the units, which add supplies for each group.
    struct Entry {
        std::string text;
        Outcome console;
        Outcome field;
    };
    std::vector<Row> rows;
    // Stamps each entry with its group's units, and the unit sets the scale. In the
    // seconds/milliseconds group, "20ms" reads 0.02 for the console but 20.0 for the field, and
    // "1.5k" reads 1500 against 1500000.
    auto add = [&rows](const char* consoleUnit, const char* fieldUnit, std::initializer_list<Entry> entries) {
        for (const Entry& entry : entries)
            rows.push_back({consoleUnit, fieldUnit, entry.text, entry.console, entry.field});
    };
    // Frequencies: both fronts read them in Hz.
    add("Hz", "Hz",
        {
            {"120000", Is(120000.0), Is(120000.0)},
            {"150k", Is(150000.0), Is(150000.0)},
            {"150kHz", Is(150000.0), Is(150000.0)},
            {"150 kHz", Is(150000.0), Is(150000.0)},
            {"150 k Hz", Is(150000.0), Is(150000.0)},
            {" 62.5 k ", Is(62500.0), Is(62500.0)},
            {"\t12k", Is(12000.0), Is(12000.0)},
            {"12 kHz\t", Is(12000.0), Is(12000.0)},
            {" 12 ", Is(12.0), Is(12.0)},
            {"12 Hz", Is(12.0), Is(12.0)},
            {"10Hz", Is(10.0), Is(10.0)},
            {"1.5MHz", Is(1500000.0), Is(1500000.0)},
            {"1.5 M", Is(1500000.0), Is(1500000.0)},
            {"1.5M", Is(1500000.0), Is(1500000.0)},
            {"2G", Is(2e9), Is(2e9)},
            {"1e3", Is(1000.0), Is(1000.0)},
            {"2e5", Is(200000.0), Is(200000.0)},
            {"2E+5Hz", Is(200000.0), Is(200000.0)},
            {"1e3k", Is(1e6), Is(1e6)},
            {"-0", Is(-0.0), Is(-0.0)},
            {"-2k", Is(-2000.0), Is(-2000.0)},
            {"-3 Hz", Is(-3.0), Is(-3.0)},
            {"+5k", Is(5000.0), Is(5000.0)},
            {".5", Is(0.5), Is(0.5)},
            {"5.", Is(5.0), Is(5.0)},
            {"500mHz", Is(0.5), Is(0.5)},
            {"310m", Is(0.31), Is(0.31)},
            {"500u", Is(500e-6), Is(500e-6)},
            {"500\u00B5", Is(500e-6), Is(500e-6)},
            {"500\u03BC", No(), Is(500e-6)},
            // Sub-unit prefixes divide by an exact power of ten in both fronts
            // (the console once multiplied by 1e-9 and read 3.0000000000000004e-9).
            {"3n", Is(3e-9), Is(3e-9)},
            {"5u", Is(5e-6), Is(5e-6)},
            {"0.1u", Is(1.0000000000000001e-7), Is(1.0000000000000001e-7)},
            {"7p", Is(7e-12), Is(7e-12)},
            {kManyZeros + "150k", Is(150000.0), Is(150000.0)},
            // Spellings only the entry fields take: digit groups, any case, K.
            {"150 khz", No(), Is(150000.0)},
            {"10 hz", No(), Is(10.0)},
            {"150K", No(), Is(150000.0)},
            {"1'000", No(), Is(1000.0)},
            {"120'000.5", No(), Is(120000.5)},
            {"120 000", No(), Is(120000.0)},
            {"12\u00A0345", No(), Is(12345.0)},
            {"12\u2009345", No(), Is(12345.0)},
            {"1 5 0 k H z", No(), Is(150000.0)},
            {"- 5", No(), Is(-5.0)},
            // Refused by both.
            {"1.5mhz", No(), No("write mHz or MHz")},
            {"1.5MHZ", No(), No("write mHz or MHz")},
            {"310 mV", No(), No("the unit mV does not fit this field (Hz)")},
            {"20ms", No(), No("the unit ms does not fit this field (Hz)")},
            {"20 s", No(), No("the unit s does not fit this field (Hz)")},
            {"4,5", No(), No("use '.' as the decimal point")},
            {"1,5k", No(), No("use '.' as the decimal point")},
            {"1.5.3", No(), No("\".3\" is no number or unit")},
            {"0x10", No(), No("\"x10\" is no number or unit")},
            {"1e", No(), No("\"e\" is no number or unit")},
            {"150x", No(), No("\"x\" is no number or unit")},
            {"2junk", No(), No("\"junk\" is no number or unit")},
            {"12kk", No(), No("\"kk\" is no number or unit")},
            {"150 k k", No(), No("\"kk\" is no number or unit")},
            {"150 Hz Hz", No(), No("\"HzHz\" is no number or unit")},
            {"k", No(), No("\"k\" is not a number")},
            {"\u03BC", No(), No("\"\u03BC\" is not a number")},
            {"Hz", No(), No("\"Hz\" is not a number")},
            {"inf", No(), No("\"inf\" is not a number")},
            {"-inf", No(), No("\"-inf\" is not a number")},
            {"nan", No(), No("\"nan\" is not a number")},
            {"NaN", No(), No("\"NaN\" is not a number")},
            {"+-5", No(), No("\"+-5\" is not a number")},
            {"", No(), No("no number typed")},
            {"   ", No(), No("no number typed")},
            {"1e400", No(), No("not a finite number")},
            {"1e308G", No(), No("not a finite number")},
            {"1e300G", No(), No("not a finite number")},
            {kManyNines, No(), No("not a finite number")},
            {kManyNines + "k", No(), No("not a finite number")},
        });
    // Times: the console reads seconds (its step time is then made
    // milliseconds), the fields milliseconds.
    add("s", "ms",
        {
            {"500\u03BCs", No(), Is(0.5)},
            {"20 S", No(), Is(20000.0)},
            {"20 KS", No(), Is(2e7)},
            {"20MS", No(), No("write ms or Ms")},
            {"20 mS", No(), No("write ms or Ms")},
            {"20 Hz", No(), No("the unit Hz does not fit this field (ms)")},
            {"12 kHz", No(), No("the unit kHz does not fit this field (ms)")},
            {"150kHz", No(), No("the unit kHz does not fit this field (ms)")},
            {"20 ms s", No(), No("\"mss\" is no number or unit")},
            {"20 V", No(), No("the unit V does not fit this field (ms)")},
            {"20", Is(20.0), Is(20.0)},
            {"20ms", Is(0.02), Is(20.0)},
            {"20 m", Is(0.02), Is(20.0)},
            {"20 m s", Is(0.02), Is(20.0)},
            {"0.02 s", Is(0.02), Is(20.0)},
            {"0.02s", Is(0.02), Is(20.0)},
            {"1.5k", Is(1500.0), Is(1500000.0)},
            {"20 ks", Is(20000.0), Is(2e7)},
            {"20 Ms", Is(2e7), Is(2e10)},
            {"500us", Is(500e-6), Is(0.5)},
            {"500\u00B5s", Is(500e-6), Is(0.5)},
            {"3n", Is(3e-9), Is(3e-6)},
            {"-0", Is(-0.0), Is(-0.0)},
        });
    // Fields only: volts and degrees.
    add("", "V",
        {
            {"310 mV", kNotAsked, Is(0.31)},
            {"4.5", kNotAsked, Is(4.5)},
            {"4.5V", kNotAsked, Is(4.5)},
            {"4.5 v", kNotAsked, Is(4.5)},
            {"7070mV", kNotAsked, Is(7.07)},
            {"310m", kNotAsked, Is(0.31)},
            {"2 Hz", kNotAsked, No("the unit Hz does not fit this field (V)")},
            {"4,5", kNotAsked, No("use '.' as the decimal point")},
        });
    // The field unit is the degree sign, and "deg" is accepted in any case; there is no console
    // unit, so only the field is checked.
    add("", "\u00B0",
        {
            {"-90", kNotAsked, Is(-90.0)},
            {"-90\u00B0", kNotAsked, Is(-90.0)},
            {"45 deg", kNotAsked, Is(45.0)},
            {"45 DEG", kNotAsked, Is(45.0)},
            {"45 V", kNotAsked, No("the unit V does not fit this field (\u00B0)")},
        });
    // Rows from every group, in the order they were added.
    return rows;
}

// Combine crosses every row with both locales, so each row runs twice; AllRows runs once, when the
// suite is instantiated.
INSTANTIATE_TEST_SUITE_P(Fronts, QuantityReading,
                         ::testing::Combine(::testing::ValuesIn(AllRows()),
                                            ::testing::Values(Locale::C, Locale::DecimalComma)));

}  // namespace
