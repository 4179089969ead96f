#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The one way numbers become text and text becomes numbers wherever the text
// is stored, read from a file or exchanged with another program. Never
// follows the process locale: '.' is always the decimal point, and a number
// written here reads back bit for bit. Text shown to people may follow the
// locale; it is not made here.
namespace NumberText {

// printf("%.*e") without the locale: "1.000000000000e-01" for (0.1, 12).
std::string Scientific(double value, int digits);

// printf("%.*g") without the locale: "120000" and "0.1" for precision 9.
std::string General(double value, int precision);

// printf("%.*f") without the locale.
std::string Fixed(double value, int decimals);

// The shortest text that reads back as exactly the same double.
std::string Shortest(double value);

// Decimal text of an integer.
std::string Integer(std::int64_t value);

// Strict reads: blanks (space, tab) around the token are allowed, a leading
// '+' or '-' too; everything else must be one finite decimal number (no hex,
// no "inf"/"nan", no digit grouping, no trailing text). nullopt otherwise.
std::optional<double> ParseDouble(std::string_view text);
std::optional<std::int64_t> ParseInt64(std::string_view text);
// As ParseInt64, and the value fits 32 bits.
std::optional<std::int32_t> ParseInt32(std::string_view text);

}  // namespace NumberText
