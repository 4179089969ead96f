/*
 * Maps SCPI headers onto the rows of a fixed table and answers lookups on it. Nodes splits each
 * row's pattern into mnemonics, each with a long and a short spelling and an optional flag.
 * MatchFrom checks an upper-cased path against those nodes, backtracking over the optional ones.
 * Find splits every pattern once, then returns the first row in table order that matches the path
 * and accepts a query or a command. The limit functions give each setting its MIN, MAX and DEF in
 * SCPI units; the frequency ones take MIN and MAX from the model when one is given.
 */
#include "CScpiTree.h"

#include "CTarvik.h"
#include "InstrumentLimits.h"
#include "InstrumentSettings.h"

#include <array>

namespace {

using Tree = CScpiTree;
using F = Tree::Form;
using U = Tree::Unit;
using O = Tree::Own;
using Row = Tree::Row;
using Limits = Tree::Limits;

// A default-constructed settings object; its fields supply the DEF values below.
const InstrumentSettings kDefaults{};

// With no model, min and max stay empty, so only DEF is available for these frequencies.
Limits Frequency(const CTarvik* model, double def)
{
    Limits limits{{}, {}, def};
    if (model != nullptr) {
        limits.min = model->GetMinFrequency();
        limits.max = model->GetMaxFrequency();
    }
    return limits;
}

// A selector setting ranges from 0 to max. For example, Index(3, ...) allows 0, 1, 2 and 3.
Limits Index(double max, double def)
{
    return {0.0, max, def};
}

// clang-format off
Limits CenterLimits(const CTarvik* m) { return Frequency(m, kDefaults.CenterFrq); }
Limits StartLimits(const CTarvik* m) { return Frequency(m, kDefaults.SearchStartFrq); }
Limits EndLimits(const CTarvik* m) { return Frequency(m, kDefaults.SearchEndFrq); }
// The step has a floor but no upper bound; MAX is left empty.
Limits StepLimits(const CTarvik*) { return {InstrumentLimits::MinSearchStepHz, {}, kDefaults.SearchStepFrq}; }
Limits OffsetLimits(const CTarvik*) { return {{}, {}, kDefaults.OffsetFrq}; }
Limits PhaseLimits(const CTarvik*) { return {{}, {}, kDefaults.PhaseShift}; }
Limits LockRangeLimits(const CTarvik*) { return Index(3, kDefaults.LockRange); }
Limits InputGainLimits(const CTarvik*) { return Index(4, kDefaults.InputGain); }
Limits ModeLimits(const CTarvik*) { return Index(3, kDefaults.OpMode); }
Limits OutputGainLimits(const CTarvik*) { return Index(3, kDefaults.OutputGain); }
Limits OutputLPLimits(const CTarvik*) { return Index(2, kDefaults.OutputLP); }
// The limits are stored in milliseconds and divided by 1000 to give seconds. For example, a 250 ms
// floor becomes MIN 0.25.
Limits DwellLimits(const CTarvik*) { return {InstrumentLimits::MinStepTimeMs / 1000.0, InstrumentLimits::MaxStepTimeMs / 1000.0, kDefaults.SearchStepTime / 1000.0}; }
// Seconds as well; the SYSTem:RATE row scales by 1000, so a SCPI value of 0.5 becomes 500 for the
// member.
Limits RateLimits(const CTarvik*) { return {InstrumentLimits::MinCheckRateMs / 1000.0, {}, CTarvik::DefaultCheckRate / 1000.0}; }
// On/off settings: MIN 0 (OFF), MAX 1 and DEF 1 (ON).
Limits OnDefault(const CTarvik*) { return {0.0, 1.0, 1.0}; }

// One row per way in. Columns: pattern, form, automation member, unit,
// scale to the member's unit, MIN/MAX/DEF, own command, answer, save folder.
const std::array g_rows{
    Row{"FREQuency:CENTer",         F::Setting, "PLLCenterFrq",          U::Hertz,   1, CenterLimits},
    Row{"FREQuency:OFFSet",         F::Setting, "PLLOffsetFrq",          U::Hertz,   1, OffsetLimits},
    Row{"FREQuency:SHIFt",          F::Status,  "CurrentPLLFrq",         U::Hertz},
    Row{"FREQuency:STARt",          F::Setting, "SearchStartFrq",        U::Hertz,   1, StartLimits},
    Row{"FREQuency:STOP",           F::Setting, "SearchEndFrq",          U::Hertz,   1, EndLimits},
    Row{"FREQuency:STEP",           F::Setting, "SearchStepFrq",         U::Hertz,   1, StepLimits},
    Row{"FREQuency:RANGe",          F::Job,     "SetSearchRange",        U::Hertz},
    Row{"PHASe[:SHIFt]",            F::Setting, "PLLPhaseShift",         U::Radians, 1, PhaseLimits},
    Row{"LOCK",                     F::Status,  "IsLocked",              U::Flag},
    Row{"LOCK:RANGe",               F::Setting, "PLLLockRangeSel",       U::None,    1, LockRangeLimits},
    Row{"MODE",                     F::Setting, "OperatingMode",         U::None,    1, ModeLimits},
    Row{"INPut:GAIN",               F::Setting, "InputGainSel",          U::None,    1, InputGainLimits},
    Row{"INPut:GAIN:AUTO",          F::Setting, "InputAutoGain",         U::Flag,    1, OnDefault},
    Row{"INPut:GAIN:CHECk",         F::Status,  "InputGainCheck"},
    Row{"OUTPut:GAIN",              F::Setting, "OutputGainSel",         U::None,    1, OutputGainLimits},
    Row{"OUTPut:FILTer",            F::Setting, "OutputLowPass",         U::None,    1, OutputLPLimits},
    Row{"OUTPut:POLarity",          F::Setting, "OutputPosPolarity",     U::Flag,    1, OnDefault},
    Row{"TIPGuard[:STATe]",         F::Setting, "TipGuardActive",        U::Flag,    1, OnDefault},
    Row{"TIPGuard:POLarity",        F::Setting, "TipGuardPosPolarity",   U::Flag,    1, OnDefault},
    Row{"MEASure:FREQuency",        F::Status,  "CurrentInputFrq",       U::Hertz},
    Row{"MEASure:PHASe",            F::Status,  "CurrentInputPhase",     U::Radians},
    Row{"MEASure:AMPLitude",        F::Status,  "CurrentInputAmplitude", U::Volts},
    Row{"SYSTem:CONNected",         F::Status,  "IsConnected",           U::Flag},
    Row{"SYSTem:DETected",          F::Status,  "InstrConnected",        U::Flag},
    Row{"SYSTem:RATE",              F::Setting, "StatusCheckRate",       U::Seconds, 1000, RateLimits},
    Row{"CALibration:REFerence",    F::Setting, "CalibQuartzFrq",        U::Hertz},
    Row{"CALibration:PHASe",        F::Setting, "CalibPhaseCoeff"},
    Row{"CALibration:AMPLitude",    F::Setting, "CalibAmplCoeff"},
    Row{"DISPlay:WINDow[:STATe]",   F::Setting, "ShowAppWindow",         U::Flag},
    Row{"DISPlay:SEARch",           F::Setting, "ShowSearch",            U::Flag,    1, OnDefault},
    Row{"DISPlay:REMinder",         F::Setting, "DisplayReminder",       U::Flag,    1, OnDefault},
    Row{"BUSY",                     F::Status,  "IsBusy",                U::Flag},
    Row{"SEARch:RUNNing",           F::Status,  "IsSearching",           U::Flag},
    Row{"INPut:RANGe",              F::Status,  "InputRange",            U::Volts},
    Row{"FREQuency:SHIFt:SCALe",    F::Status,  "FrqShiftScale"},
    Row{"OUTPut:SCALe",             F::Status,  "OutputScale"},
    Row{"OUTPut:SCALe:UNIT",        F::Status,  "ScaleUnit"},
    Row{"SYSTem:STATus",            F::Status,  "StatusText"},
    Row{"SYSTem:MESSage",           F::Status,  "StatusMessage"},
    Row{"SEARch[:STARt]",           F::Job,     "SearchCenterFrqStart"},
    Row{"SEARch:ABORt",             F::Job,     "SearchCenterFrqAbort"},
    Row{"SWEep[:STARt]",            F::Job,     "FreqSweepStart"},
    Row{"SWEep:ABORt",              F::Job,     "FreqSweepAbort"},
    Row{"SWEep:RUNNing",            F::Status,  "IsFreqSweepMeasuring",  U::Flag},
    Row{"SWEep:DWELl",              F::Setting, "SearchStepTime",        U::Seconds, 1, DwellLimits},
    Row{"SWEep:COUNt",              F::Status,  "FreqSweepSamples"},
    Row{"SWEep:FREQuency:STARt",    F::Status,  "FreqSweepStartFrq",     U::Hertz},
    Row{"SWEep:FREQuency:CURRent",  F::Status,  "FreqSweepEndFrq",       U::Hertz},
    Row{"SWEep:VALue",              F::Read,    "GetFreqSweepReslutAt"},
    Row{"SWEep:DATA",               F::Read,    "GetFreqSweep",          U::None,    1, nullptr, O::None, Tree::Answer::Block},
    Row{"SWEep:SAVE",               F::Job,     "FreqSweepSave",         U::None,    1, nullptr, O::None, Tree::Answer::Value, true},
    Row{"FIT",                      F::Read,    "GetFitResult",          U::None,    1, nullptr, O::None, Tree::Answer::Fit},
    Row{"FIT:VALid",                F::Status,  "FitValid",              U::Flag},
    Row{"FIT:FREQuency",            F::Status,  "FitResonanceFrq",       U::Hertz},
    Row{"FIT:FREQuency:ERRor",      F::Status,  "FitResonanceFrqError",  U::Hertz},
    Row{"FIT:QUALity",              F::Status,  "FitQuality"},
    Row{"FIT:QUALity:ERRor",        F::Status,  "FitQualityError"},
    Row{"FIT:AMPLitude",            F::Status,  "FitPeakAmplitude",      U::Volts},
    Row{"FIT:PHASe",                F::Status,  "FitPhaseOffset",        U::Radians},
    Row{"FIT:CHISquare",            F::Status,  "FitReducedChiSquare"},
    Row{"SEARch:OUTCome",           F::Status,  "SearchOutcome"},
    Row{"SEARch:RESult",            F::Status,  "SearchResult"},
    Row{"SEARch:ADVice:DWELl",      F::Status,  "SearchAdvisedStepTime", U::Seconds},
    Row{"SEARch:SETTled",           F::Setting, "SettledSearch",         U::Flag},
    Row{"SWEep:ADVice",             F::Status,  "SweepAdvice"},
    Row{"FIND[:STARt]",             F::Job,     "FindResonance",         U::Hertz},
    Row{"FIND:ABORt",               F::Job,     "FindResonanceAbort"},
    Row{"FIND:RESult",              F::Read,    "GetFindResult"},
    Row{"RECord[:STARt]",           F::Job,     "StartRecording",        U::None,    1, nullptr, O::None, Tree::Answer::Value, true},
    Row{"RECord:STOP",              F::Job,     "StopRecording"},
    Row{"RECord:STATus",            F::Read,    "GetRecorderStatus"},
    Row{"RECord:DATA",              F::Read,    "GetRecentSamples"},
    Row{"RECord:RATE:MAXimum",      F::Status,  "RecordingMaxRate"},
    Row{"CONFiguration:LOAD",       F::Job,     "LoadConfig"},
    Row{"CONFiguration:SAVE",       F::Job,     "SaveConfig"},
    Row{"SYSTem:ERRor[:NEXT]",      F::OwnQuery,   {}, U::None, 1, nullptr, O::ErrorNext},
    Row{"SYSTem:ERRor:COUNt",       F::OwnQuery,   {}, U::None, 1, nullptr, O::ErrorCount},
    Row{"SYSTem:ERRor:ALL",         F::OwnQuery,   {}, U::None, 1, nullptr, O::ErrorAll},
    Row{"SYSTem:VERSion",           F::OwnQuery,   {}, U::None, 1, nullptr, O::Version},
    Row{"FORMat[:DATA]",            F::OwnSetting, {}, U::None, 1, nullptr, O::FormatData},
    Row{"FORMat:BORDer",            F::OwnQuery,   {}, U::None, 1, nullptr, O::ByteOrder},
    Row{"SYSTem:LOCK",              F::OwnCommand, {}, U::None, 1, nullptr, O::Lock},
    Row{"SYSTem:LOCK:REQuest",      F::OwnQuery,   {}, U::None, 1, nullptr, O::LockRequest},
    Row{"SYSTem:LOCK:RELease",      F::OwnCommand, {}, U::None, 1, nullptr, O::LockRelease},
    Row{"SYSTem:LOCK:OWNer",        F::OwnQuery,   {}, U::None, 1, nullptr, O::LockOwner},
};
// clang-format on

struct Node {
    // Upper-cased full mnemonic, for example "FREQUENCY" from "FREQuency".
    std::string longForm;
    // Only the pattern's capital letters, for example "FREQ".
    std::string shortForm;
    // Set when the node was written inside brackets, so a path may leave it out.
    bool optional = false;
};

// Walks the pattern once. An opening bracket marks the next node optional, a colon is skipped, and
// letters are gathered until the next separator. "SYSTem:ERRor[:NEXT]" gives SYSTEM/SYST,
// ERROR/ERR and an optional NEXT/NEXT.
std::vector<Node> Nodes(std::string_view pattern)
{
    std::vector<Node> nodes;
    std::size_t at = 0;
    while (at < pattern.size()) {
        Node node;
        if (pattern[at] == '[') {
            node.optional = true;
            ++at;
        }
        if (at < pattern.size() && pattern[at] == ':')
            ++at;
        while (at < pattern.size() && pattern[at] != ':' && pattern[at] != '[' && pattern[at] != ']') {
            const char c = pattern[at++];
            const bool upper = c >= 'A' && c <= 'Z';
            // Lower-case letters are raised, so the long form compares with an upper-cased path.
            node.longForm.push_back(upper ? c : static_cast<char>(c - 'a' + 'A'));
            if (upper)
                node.shortForm.push_back(c);
        }
        // The closing bracket is consumed here, so the next pass starts at the following colon or
        // bracket.
        if (at < pattern.size() && pattern[at] == ']')
            ++at;
        nodes.push_back(std::move(node));
    }
    return nodes;
}

// First tries to use the path element for this node. If that fails further on, it retries with an
// optional node skipped. A match needs both the nodes and the path to be used up.
// "SYSTem:ERRor[:NEXT]" matches {"SYST","ERR"} by skipping NEXT, and {"SYSTEM","ERROR","NEXT"},
// but not {"SYST"}.
bool MatchFrom(const std::vector<Node>& nodes, std::size_t n, const std::vector<std::string>& path,
               std::size_t p)
{
    if (n == nodes.size())
        return p == path.size();
    const Node& node = nodes[n];
    if (p < path.size() && (path[p] == node.longForm || path[p] == node.shortForm) &&
        MatchFrom(nodes, n + 1, path, p + 1))
        return true;
    // A required node that did not match ends this branch.
    return node.optional && MatchFrom(nodes, n + 1, path, p);
}

// Settings, statuses, reads and the server's query forms answer "X?"; Job and OwnCommand do not.
bool TakesQuery(F form)
{
    return form == F::Setting || form == F::Status || form == F::Read || form == F::OwnQuery ||
           form == F::OwnSetting;
}

// Settings, jobs and the server's command forms take "X args"; Status, Read and OwnQuery do not.
bool TakesCommand(F form)
{
    return form == F::Setting || form == F::Job || form == F::OwnCommand || form == F::OwnSetting;
}

}  // namespace

std::span<const CScpiTree::Row> CScpiTree::Rows()
{
    return g_rows;
}

bool CScpiTree::Matches(std::string_view pattern, const std::vector<std::string>& path)
{
    return MatchFrom(Nodes(pattern), 0, path, 0);
}

// The path must already be split at colons and upper-cased. For example, {"FREQ","SHIF"} as a
// query returns the FREQuency:SHIFt status row. As a command, that row is remembered but refused,
// so the result is null with wrongForm true.
const CScpiTree::Row* CScpiTree::Find(const std::vector<std::string>& path, bool query, bool* wrongForm)
{
    // The patterns, taken apart once.
    static const std::vector<std::vector<Node>> compiled = [] {
        std::vector<std::vector<Node>> all;
        for (const Row& row : g_rows)
            all.push_back(Nodes(row.pattern));
        return all;
    }();
    const Row* other = nullptr;
    for (std::size_t i = 0; i < g_rows.size(); ++i) {
        const Row& row = g_rows[i];
        if (!MatchFrom(compiled[i], 0, path, 0))
            continue;
        // The first row in table order that accepts the form wins, even if a later row matches
        // too.
        if (query ? TakesQuery(row.form) : TakesCommand(row.form))
            return &row;
        // Keeps the last row that matched only in the other form; it decides wrongForm when
        // nothing is returned.
        other = &row;
    }
    // Written only on the null return. When the path matches no row at all, wrongForm is false.
    if (wrongForm != nullptr)
        *wrongForm = other != nullptr;
    return nullptr;
}

std::string CScpiTree::ShortForm(std::string_view pattern)
{
    std::string text;
    // Optional nodes are dropped wherever they stand. "PHASe[:SHIFt]" gives "PHAS", and
    // "SYSTem:ERRor[:NEXT]" gives "SYST:ERR".
    for (const Node& node : Nodes(pattern)) {
        if (node.optional)
            continue;
        if (!text.empty())
            text.push_back(':');
        text += node.shortForm;
    }
    return text;
}

// Compares the exact dispatch name. An empty name returns every row without a member, which means
// the server's own rows.
std::vector<const CScpiTree::Row*> CScpiTree::RowsFor(std::string_view member)
{
    std::vector<const Row*> rows;
    for (const Row& row : g_rows)
        if (row.member == member)
            rows.push_back(&row);
    return rows;
}
