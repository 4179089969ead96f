/*
 * Writes SCPI answers as text: single numbers, quoted strings, and arrays either as a
 * definite-length block of float64 bytes or as a comma-separated list that goes through Number.
 */
#include "ScpiFormat.h"

#include "NumberText.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace ScpiFormat {

std::string Number(double value)
{
    // NaN is tested before infinity, since the two need different answers.
    if (std::isnan(value))
        return "9.91E+37";
    if (std::isinf(value))
        return value > 0 ? "9.9E+37" : "-9.9E+37";
    std::string text = NumberText::Shortest(value);
    // Upper-cases any exponent 'e' that Shortest writes.
    for (char& c : text)
        if (c == 'e')
            c = 'E';
    return text;
}

std::string Quoted(std::string_view text)
{
    std::string quoted = "\"";
    for (char c : text) {
        quoted.push_back(c);
        if (c == '"')
            quoted.push_back('"');
    }
    quoted.push_back('"');
    return quoted;
}

std::string Block(std::string_view bytes)
{
    const std::string length = NumberText::Integer(static_cast<std::int64_t>(bytes.size()));
    // The digit count comes first; 300 bytes give "#3300" and then the bytes.
    std::string block = "#" + NumberText::Integer(static_cast<std::int64_t>(length.size())) + length;
    block.append(bytes);
    return block;
}

std::string Real64Block(std::span<const double> values)
{
    std::string bytes(values.size() * sizeof(double), '\0');
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::uint64_t bits = std::bit_cast<std::uint64_t>(values[i]);
        // The bytes are reversed only on a big-endian host, so the block is little-endian on every
        // host; a little-endian host copies the bits as they are.
        if constexpr (std::endian::native == std::endian::big)
            bits = ((bits & 0xFFull) << 56) | ((bits & 0xFF00ull) << 40) | ((bits & 0xFF0000ull) << 24) |
                   ((bits & 0xFF000000ull) << 8) | ((bits >> 8) & 0xFF000000ull) |
                   ((bits >> 24) & 0xFF0000ull) | ((bits >> 40) & 0xFF00ull) | (bits >> 56);
        std::memcpy(bytes.data() + i * sizeof(double), &bits, sizeof bits);
    }
    // Eight bytes per value: three values give 24 bytes and the header "#224".
    return Block(bytes);
}

std::string AsciiList(std::span<const double> values)
{
    // An empty span gives an empty string; the reserve is only an estimate.
    std::string text;
    text.reserve(values.size() * 12);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            text.push_back(',');
        text += Number(values[i]);
    }
    return text;
}

}  // namespace ScpiFormat
