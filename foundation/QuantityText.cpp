/*
 * Reads a typed quantity in steps. Group marks are stripped or blanks trimmed, NumberLength splits
 * off the leading number, and the strict NumberText parse reads it. ScaleOf then turns the rest
 * into the power of ten between the typed unit and the field's unit, and Scaled applies it. Each
 * step that fails returns a refusal text and no value. Prefixes always match exactly; units go
 * through EqualsIgnoringAsciiCase when caseBlindUnits is set.
 */
#include "QuantityText.h"

#include "AsciiCase.h"
#include "NumberText.h"

#include <array>
#include <cmath>

namespace QuantityText {
namespace {

struct Prefix {
    std::string_view symbol;
    int exponent;
    bool standIn;  // taken only with Spelling::standIns
};

constexpr std::array kPrefixes = {
    Prefix{"p", -12, false},    Prefix{"n", -9, false}, Prefix{"u", -6, false}, Prefix{"\u00B5", -6, false},
    Prefix{"\u03BC", -6, true}, Prefix{"m", -3, false}, Prefix{"k", 3, false},  Prefix{"K", 3, true},
    Prefix{"M", 6, false},      Prefix{"G", 9, false},
};

// The units a quantity can carry, without prefix.
constexpr std::array<std::string_view, 5> kBaseUnits = {"Hz", "s", "V", "A", "\u00B0"};
constexpr std::string_view kDegree = "\u00B0";

// Grouping marks people type or paste: apostrophes and spaces of all kinds.
constexpr std::array<std::string_view, 7> kGroupMarks = {
    "'", " ", "\t", "\u2019", "\u00A0", "\u2009", "\u202F",
};

// Drops each group mark wherever it occurs, so with digitGroups "150 kHz" reaches NumberLength as
// "150kHz". Multi-byte marks are compared whole, so a lone byte of one is kept.
std::string WithoutGroupMarks(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        bool skipped = false;
        for (std::string_view mark : kGroupMarks) {
            if (text.substr(i, mark.size()) == mark) {
                i += mark.size();
                skipped = true;
                break;
            }
        }
        if (!skipped)
            out += text[i++];
    }
    return out;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Length of the leading decimal number (sign, digits, point, exponent); 0
// when there is none.
std::size_t NumberLength(std::string_view text)
{
    // "2e5" gives 3, "1.5MHz" gives 3 and "-.5" gives 3, while "." or "-" give 0 because no digit
    // was seen.
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < text.size() && IsDigit(text[i]))
        ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return 0;
    // An exponent only when digits follow: "2e5", not the "e" of a unit.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        // For "3e" the length stops before the "e", which then becomes the suffix and is refused
        // as no number or unit.
        if (j < text.size() && IsDigit(text[j])) {
            while (j < text.size() && IsDigit(text[j]))
                ++j;
            i = j;
        }
    }
    return i;
}

const Prefix* FindPrefix(std::string_view text, const Spelling& spelling)
{
    for (const Prefix& prefix : kPrefixes)
        if (text == prefix.symbol && (!prefix.standIn || spelling.standIns))
            return &prefix;
    return nullptr;
}

bool SameSymbol(std::string_view typed, std::string_view symbol, const Spelling& spelling)
{
    return spelling.caseBlindUnits ? EqualsIgnoringAsciiCase(typed, symbol) : typed == symbol;
}

// A unit as (prefix exponent, base unit): "ms" -> (-3, "s"), "Hz" -> (0, "Hz").
struct Unit {
    int exponent = 0;
    std::string_view base;
};

// Tries each base as the end of the text and the trimmed rest as a prefix: "ms" gives (-3, "s")
// and "kHz" gives (3, "Hz"). The prefix itself is matched exactly even when units are case-blind.
std::optional<Unit> SplitUnit(std::string_view unit, const Spelling& spelling)
{
    for (std::string_view base : kBaseUnits) {
        if (unit.size() < base.size() || !SameSymbol(unit.substr(unit.size() - base.size()), base, spelling))
            continue;
        const std::string_view head = TrimBlanks(unit.substr(0, unit.size() - base.size()));
        if (head.empty())
            return Unit{0, base};
        if (const Prefix* prefix = FindPrefix(head, spelling))
            return Unit{prefix->exponent, base};
    }
    return std::nullopt;
}

struct Scale {
    std::optional<int> exponent;  // power of ten from typed to expected units
    std::string refusal;
};

Scale ScaleOf(std::string_view suffix, std::string_view expected, const Spelling& spelling)
{
    // With no suffix, the number is taken as already in the field's unit.
    if (suffix.empty() || suffix == expected)
        return {0, {}};
    const std::optional<Unit> field = SplitUnit(expected, spelling);
    const std::string_view fieldBase = field ? field->base : std::string_view();
    const std::string typed(suffix);
    if (fieldBase == kDegree && SameSymbol(typed, "deg", spelling))
        return {0, {}};
    // A bare prefix belongs to the expected base unit: "150k" is 150 kHz,
    // "20m" where ms are expected 20 ms.
    const int fieldExponent = field ? field->exponent : 0;
    // "150k" where "Hz" is expected gives 3 - 0 = 3; "20m" where "ms" is expected gives -3 - (-3)
    // = 0.
    if (const Prefix* prefix = FindPrefix(suffix, spelling))
        return {prefix->exponent - fieldExponent, {}};
    const std::optional<Unit> unit = SplitUnit(suffix, spelling);
    if (!unit)
        return {std::nullopt, "\"" + typed + "\" is no number or unit"};
    // A field whose unit is not one of the known bases accepts no typed unit, only bare prefixes.
    if (!field || unit->base != fieldBase) {
        const std::string want = expected.empty() ? std::string("no unit") : std::string(expected);
        return {std::nullopt, "the unit " + typed + " does not fit this field (" + want + ")"};
    }
    // "mhz": milli or mega? A unit typed in another case than its symbol
    // leaves the prefix's case in doubt too.
    const std::string_view typedBase = suffix.substr(suffix.size() - unit->base.size());
    // This is reached only with caseBlindUnits, because exact matching leaves the typed base equal
    // to its symbol. "mhz" is refused here, while "khz" passes.
    if (typedBase != unit->base && (unit->exponent == -3 || unit->exponent == 6))
        return {std::nullopt, "write m" + std::string(unit->base) + " or M" + std::string(unit->base)};
    // "0.02 s" where "ms" is expected gives 0 - (-3) = 3, so Scaled turns 0.02 into 20.
    return {unit->exponent - fieldExponent, {}};
}

double Scaled(double number, int exponent)
{
    // Dividing by an exact power of ten keeps "310 mV" at 0.31 exactly.
    const double power = std::pow(10.0, std::abs(exponent));
    // A positive exponent multiplies ("150k" into Hz is 150 * 1000) and a negative one divides.
    return exponent >= 0 ? number * power : number / power;
}

}  // namespace

Reading Read(std::string_view text, std::string_view unit, Spelling spelling)
{
    // Only with digitGroups are inner blanks removed. Otherwise blanks between the number and the
    // unit stay, and are trimmed off the suffix later.
    const std::string kept = spelling.digitGroups ? WithoutGroupMarks(text) : std::string(TrimBlanks(text));
    if (kept.empty())
        return {std::nullopt, "no number typed"};
    const std::size_t length = NumberLength(kept);
    if (length == 0)
        return {std::nullopt, "\"" + std::string(text) + "\" is not a number"};
    const std::string_view suffix = TrimBlanks(std::string_view(kept).substr(length));
    // "1,5" splits into the number "1" and the suffix ",5"; this names the comma instead of
    // reporting an unknown unit.
    if (!suffix.empty() && suffix.front() == ',')
        return {std::nullopt, "use '.' as the decimal point"};
    // NumberLength only delimits the number; the strict parse still decides on cases such as a
    // leading "+-".
    const std::optional<double> number = NumberText::ParseDouble(std::string_view(kept).substr(0, length));
    if (!number)
        return {std::nullopt, "not a finite number"};
    const Scale scale = ScaleOf(suffix, unit, spelling);
    if (!scale.exponent)
        return {std::nullopt, scale.refusal};
    const double value = Scaled(*number, *scale.exponent);
    // A finite number can still overflow when it is scaled up, for example 1e308 with a "G"
    // prefix.
    if (!std::isfinite(value))
        return {std::nullopt, "not a finite number"};
    return {value, {}};
}

}  // namespace QuantityText
