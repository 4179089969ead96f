#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CTarvik;

// The SCPI command tree as a mapping onto the automation table: each row
// names the automation member it serves (its type, check, busy refusal and
// change notification stay the table's), the unit its numbers take and how
// a SCPI value scales to the member's. Rows without a member are the
// server's own commands (error queue, data format, lock).
class CScpiTree {
public:
    enum class Form {
        Setting,     // "X value" puts the property, "X?" gets it
        Status,      // "X?" gets a property
        Job,         // "X [args]" calls a method
        Read,        // "X? [args]" calls a method and answers its result
        OwnQuery,    // the server's own, query only
        OwnCommand,  // the server's own, command only
        OwnSetting,  // the server's own, both
    };
    enum class Unit {
        None,
        Hertz,
        Seconds,
        Radians,
        Volts,
        Flag,  // ON/OFF or a number (non-zero is ON)
    };
    enum class Own {
        None,
        ErrorNext,
        ErrorCount,
        ErrorAll,
        Version,
        FormatData,
        ByteOrder,
        Lock,
        LockRequest,
        LockRelease,
        LockOwner,
    };
    enum class Answer {
        Value,
        Block,  // the sweep as a block (or ASCII list): frequency, amplitude, phase per sample
        Fit,    // the fit as a list
    };
    // MIN, MAX and DEF of a setting in SCPI units; a missing one is refused.
    struct Limits {
        std::optional<double> min;
        std::optional<double> max;
        std::optional<double> def;
    };
    using LimitsOf = Limits (*)(const CTarvik* model);

    struct Row {
        std::string_view pattern;  // "FREQuency:CENTer", "SYSTem:ERRor[:NEXT]"
        Form form = Form::Status;
        std::string_view member;  // the automation member's dispatch name
        Unit unit = Unit::None;
        double scale = 1.0;  // member value = SCPI value * scale
        LimitsOf limits = nullptr;
        Own own = Own::None;
        Answer answer = Answer::Value;
        bool intoSaveFolder = false;  // the string argument names a file in the save folder
    };

    static std::span<const Row> Rows();
    // The row whose pattern the path matches. `wrongForm` tells a header
    // that exists only as a query (or only as a command).
    static const Row* Find(const std::vector<std::string>& path, bool query, bool* wrongForm = nullptr);
    // Whether upper-cased mnemonics match a pattern: each node in its short
    // or long form, bracketed nodes optional.
    static bool Matches(std::string_view pattern, const std::vector<std::string>& path);
    // The short form of a pattern, optional nodes left out: "FREQ:CENT".
    static std::string ShortForm(std::string_view pattern);
    // The rows serving an automation member.
    static std::vector<const Row*> RowsFor(std::string_view member);
};
