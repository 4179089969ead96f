#pragma once

#include <span>
#include <string>
#include <string_view>

// How answers are written: numbers in the C locale (the shortest text that
// reads back exactly, exponent as 'E'; NaN as 9.91E+37, infinities as
// +-9.9E+37, as SCPI has it), strings quoted with inner quotes doubled,
// arrays as IEEE 488.2 definite-length blocks of little-endian float64 or
// as comma-separated numbers.
namespace ScpiFormat {

std::string Number(double value);
std::string Quoted(std::string_view text);
// "#<n><len>" and the bytes.
std::string Block(std::string_view bytes);
std::string Real64Block(std::span<const double> values);
std::string AsciiList(std::span<const double> values);

}  // namespace ScpiFormat
