#include "TypedNumber.h"

#include "AsciiCase.h"

#include "NumberText.h"

#include <array>
#include <cmath>

namespace TypedNumber {
namespace {

struct Prefix {
    std::string_view text;
    int exponent;
};

// "K" is taken as kilo: no unit of these fields is spelt with it.
constexpr std::array kPrefixes = {
    Prefix{"p", -12}, Prefix{"n", -9}, Prefix{"u", -6}, Prefix{"\u00B5", -6}, Prefix{"\u03BC", -6},
    Prefix{"m", -3},  Prefix{"k", 3},  Prefix{"K", 3},  Prefix{"M", 6},       Prefix{"G", 9},
};

// The units a field can carry, without prefix.
constexpr std::array<std::string_view, 5> kBaseUnits = {"Hz", "s", "V", "A", "\u00B0"};

// Grouping marks people type or paste: apostrophes and spaces of all kinds.
constexpr std::array<std::string_view, 7> kGroupMarks = {
    "'", " ", "\t", "\u2019", "\u00A0", "\u2009", "\u202F",
};

std::string WithoutGroupMarks(std::string_view typed)
{
    std::string out;
    out.reserve(typed.size());
    std::size_t i = 0;
    while (i < typed.size()) {
        bool skipped = false;
        for (std::string_view mark : kGroupMarks) {
            if (typed.substr(i, mark.size()) == mark) {
                i += mark.size();
                skipped = true;
                break;
            }
        }
        if (!skipped)
            out += typed[i++];
    }
    return out;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Length of the leading decimal number (sign, digits, point, exponent); 0
// when there is none.
std::size_t NumberLength(std::string_view text)
{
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
        if (j < text.size() && IsDigit(text[j])) {
            while (j < text.size() && IsDigit(text[j]))
                ++j;
            i = j;
        }
    }
    return i;
}

const Prefix* FindPrefix(std::string_view text)
{
    for (const Prefix& prefix : kPrefixes)
        if (text == prefix.text)
            return &prefix;
    return nullptr;
}

// A unit as (prefix exponent, base unit): "ms" -> (-3, "s"), "Hz" -> (0, "Hz").
struct Unit {
    int exponent = 0;
    std::string_view base;
};

std::optional<Unit> SplitUnit(std::string_view unit)
{
    for (std::string_view base : kBaseUnits) {
        if (unit.size() < base.size() ||
            !EqualsIgnoringAsciiCase(unit.substr(unit.size() - base.size()), base))
            continue;
        const std::string_view head = unit.substr(0, unit.size() - base.size());
        if (head.empty())
            return Unit{0, base};
        if (const Prefix* prefix = FindPrefix(head))
            return Unit{prefix->exponent, base};
    }
    return std::nullopt;
}

struct Scale {
    std::optional<int> exponent;  // power of ten from typed to field units
    std::string refusal;
};

Scale ScaleOf(std::string_view suffix, std::string_view fieldUnit)
{
    if (suffix.empty() || suffix == fieldUnit)
        return {0, {}};
    const std::optional<Unit> field = SplitUnit(fieldUnit);
    const std::string_view fieldBase = field ? field->base : std::string_view();
    const std::string typed(suffix);
    if (fieldBase == "\u00B0" && EqualsIgnoringAsciiCase(typed, "deg"))
        return {0, {}};
    // A bare prefix belongs to the field's base unit: "150k" is 150 kHz,
    // "20m" in a millisecond field 20 ms.
    const int fieldExponent = field ? field->exponent : 0;
    if (const Prefix* prefix = FindPrefix(suffix))
        return {prefix->exponent - fieldExponent, {}};
    const std::optional<Unit> unit = SplitUnit(suffix);
    if (!unit)
        return {std::nullopt, "\"" + typed + "\" is no number or unit"};
    if (!field || unit->base != fieldBase) {
        const std::string want = fieldUnit.empty() ? std::string("no unit") : std::string(fieldUnit);
        return {std::nullopt, "the unit " + typed + " does not fit this field (" + want + ")"};
    }
    // "mhz": milli or mega? A unit typed in another case than the field's
    // leaves the prefix's case in doubt too.
    const std::string_view typedBase = suffix.substr(suffix.size() - unit->base.size());
    if (typedBase != unit->base && (unit->exponent == -3 || unit->exponent == 6))
        return {std::nullopt, "write m" + std::string(unit->base) + " or M" + std::string(unit->base)};
    return {unit->exponent - fieldExponent, {}};
}

double Scaled(double number, int exponent)
{
    // Dividing by an exact power of ten keeps "310 mV" at 0.31 exactly.
    const double power = std::pow(10.0, std::abs(exponent));
    return exponent >= 0 ? number * power : number / power;
}

}  // namespace

Reading Read(std::string_view typed, std::string_view fieldUnit)
{
    const std::string text = WithoutGroupMarks(typed);
    if (text.empty())
        return {std::nullopt, "no number typed"};
    const std::size_t length = NumberLength(text);
    if (length == 0)
        return {std::nullopt, "\"" + std::string(typed) + "\" is not a number"};
    const std::string_view suffix = std::string_view(text).substr(length);
    if (!suffix.empty() && suffix.front() == ',')
        return {std::nullopt, "use '.' as the decimal point"};
    const std::optional<double> number = NumberText::ParseDouble(std::string_view(text).substr(0, length));
    if (!number)
        return {std::nullopt, "not a finite number"};
    const Scale scale = ScaleOf(suffix, fieldUnit);
    if (!scale.exponent)
        return {std::nullopt, scale.refusal};
    const double value = Scaled(*number, *scale.exponent);
    if (!std::isfinite(value))
        return {std::nullopt, "not a finite number"};
    return {value, {}};
}

}  // namespace TypedNumber
