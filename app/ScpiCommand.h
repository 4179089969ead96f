#pragma once

#include <string>
#include <vector>

// One parameter of a program message unit, as received.
struct ScpiParam {
    enum class Kind {
        Numeric,    // decimal or #H/#Q/#B number, with an optional suffix
        Character,  // MIN, MAX, DEF, ON, OFF, ASCii, REAL ... (upper-cased)
        String,     // "..." or '...', quotes undoubled
        Block,      // IEEE 488.2 definite- or indefinite-length block
    };
    Kind kind = Kind::Numeric;
    double number = 0.0;
    std::string text;    // the character data, string or block bytes
    std::string suffix;  // a numeric suffix, upper-cased ("KHZ", "MS")

    bool operator==(const ScpiParam&) const = default;
};

// One program message unit with its header resolved to a path from the
// root (the compound-path rule applied).
struct ScpiCommand {
    bool common = false;  // "*IDN?": path holds "IDN"
    bool query = false;
    std::vector<std::string> path;  // mnemonics, upper-cased
    std::vector<ScpiParam> params;

    bool operator==(const ScpiCommand&) const = default;
};

// A whole program message: its units, or the first syntax error found in
// it (then nothing of the message runs).
struct ScpiProgram {
    std::vector<ScpiCommand> commands;
    int error = 0;       // ScpiErrors number; 0 when parsed
    std::string detail;  // what was wrong, for the error queue
};
