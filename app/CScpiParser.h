#pragma once

#include "ScpiCommand.h"

#include <string_view>

// Parses one IEEE 488.2 / SCPI program message (the bytes before its
// newline): units joined by ';', each a common header ("*RST") or a path of
// mnemonics (":FREQ:CENT?") with parameters. Headers are case-blind and
// returned upper-cased; a unit without a leading ':' continues the path of
// the unit before it ("FREQ:CENT 1e5;OFFS 0" sets FREQ:OFFS), a common unit
// leaves that path alone, and each message starts at the root.
//
// A message with any syntax error yields that error and no units, so a
// malformed line never changes anything. Pure: no locale, no I/O.
class CScpiParser {
public:
    static constexpr std::size_t MaxMnemonicLength = 12;
    static constexpr std::size_t MaxSuffixLength = 12;
    static constexpr std::size_t MaxCharacterLength = 12;

    static ScpiProgram Parse(std::string_view message);
};
