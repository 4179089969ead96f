/*
 * Holds the automation interface's member table, together with the lookups and value conversions
 * the service runs against it. Each Member row gives a name, a DISPID, its kind, wire type,
 * access, what it needs, a no-model value, the getter, setter or call binding, whether it emits
 * PropertiesChanged, its in and out parameters, and an optional second spelling with its own type.
 * FindById maps a DISPID to its row by position. FindByName matches either spelling ignoring ASCII
 * case, while FindExact matches one kind with exact spelling. Coerce turns an incoming variant
 * into a member's input type, and NoModelValue and Signature give a member's fallback reply and
 * its D-Bus type string.
 */
#include "CAutoDispatchTable.h"

#include "AsciiCase.h"

#include "AutoBindings.h"
#include "AutoRecordingBindings.h"

#include <QList>

#include <array>
#include <cfenv>
#include <cmath>
#include <cstdint>

namespace {

using Table = CAutoDispatchTable;
using T = Table::Type;
using K = Table::Kind;
using A = Table::Access;
using N = Table::Needs;
using Member = Table::Member;
using Param = Table::Param;
using M = CTarvik;
namespace B = AutoBindings;
namespace R = AutoRecordingBindings;

// Parameter lists that rows reference in their params or outs columns; each entry pairs a
// published name with the wire type whose code Signature emits.
constexpr std::array<Param, 1> NameParam{{{"name", T::String}}};
constexpr std::array<Param, 1> FilenameParam{{{"Filename", T::String}}};
constexpr std::array<Param, 2> SweepResultParams{{{"pos", T::Short}, {"value", T::Short}}};
constexpr std::array<Param, 3> RangeParams{{{"start", T::Double}, {"end", T::Double}, {"step", T::Double}}};
constexpr std::array<Param, 2> FindParams{{{"startFrq", T::Double}, {"endFrq", T::Double}}};
constexpr std::array<Param, 3> RecordParams{
    {{"rate", T::Double}, {"seconds", T::Double}, {"file", T::String}}};
constexpr std::array<Param, 1> CountParam{{{"count", T::Double}}};
// The outs of GetRecentSamples: Signature joins their codes into "adadadadadxd", five double
// arrays, then a 64-bit integer and a double.
constexpr std::array<Param, 7> RecentOuts{{
    {"shift", T::DoubleArray},
    {"amplitude", T::DoubleArray},
    {"phase", T::DoubleArray},
    {"locked", T::DoubleArray},
    {"state", T::DoubleArray},
    {"first", T::Int64},
    {"rate", T::Double},
}};
// The outs of GetFreqSweep; NoModelValue turns them into three empty double lists, two zero
// doubles, a zero uint, a zero int64 and an empty dict.
constexpr std::array<Param, 8> SweepOuts{{
    {"frequencies", T::DoubleArray},
    {"amplitudes", T::DoubleArray},
    {"phasesDegrees", T::DoubleArray},
    {"startFrq", T::Double},
    {"stepFrq", T::Double},
    {"count", T::UInt},
    {"timestampUnixMs", T::Int64},
    {"fit", T::Dict},
}};

// DISPID = position in this table. 1-44 are the historical interface; the
// members after them are additions and keep their place once published.
// Columns: name, DISPID, kind, type, access, needs, no-model value,
// get, put, call, emits PropertiesChanged, params, outs, published spelling.
// No column decides what is acceptable: the model answers every put and call.
const std::array g_members{
    // clang-format off
    Member{"PLLCenterFrq",          1, K::Property, T::Double, A::ReadWrite,    N::Model,  0, B::Double<&M::GetCenterFrq>, B::SetDouble<&M::SetCenterFrq>},
    Member{"PLLOffsetFrq",          2, K::Property, T::Double, A::ReadWrite,    N::Model,  0, B::Double<&M::GetOffsetFrq>, B::SetDouble<&M::SetOffsetFrq>},
    Member{"PLLLockRangeSel",       3, K::Property, T::Short,  A::ReadWrite,    N::Model,  0, B::Byte<&M::GetLockRange>, B::SetByte<&M::SetLockRange>},
    Member{"InputAutoGain",         4, K::Property, T::Bool,   A::ReadWrite,    N::Model,  1, B::Flag<&M::GetInputAutoGain>, B::SetFlag<&M::SetInputAutoGain>},
    Member{"InputGainSel",          5, K::Property, T::Short,  A::ReadWrite,    N::Model,  0, B::Byte<&M::GetInputGain>, B::SetByte<&M::SetInputGain>},
    Member{"OperatingMode",         6, K::Property, T::Short,  A::ReadWrite,    N::Model,  0, B::Byte<&M::GetOpMode>, B::SetByte<&M::SetOpMode>},
    Member{"OutputGainSel",         7, K::Property, T::Short,  A::ReadWrite,    N::Model,  0, B::Byte<&M::GetOutputGain>, B::SetByte<&M::SetOutputGain>},
    Member{"OutputLowPass",         8, K::Property, T::Short,  A::ReadWrite,    N::Model,  0, B::Byte<&M::GetOutputLP>, B::SetByte<&M::SetOutputLP>},
    Member{"OutputPosPolarity",     9, K::Property, T::Bool,   A::ReadWrite,    N::Model,  1, B::Flag<&M::GetOutputPol>, B::SetFlag<&M::SetOutputPol>},
    Member{"TipGuardActive",       10, K::Property, T::Bool,   A::ReadWrite,    N::Model,  1, B::Flag<&M::GetAutoTipGuard>, B::SetFlag<&M::SetAutoTipGuard>},
    Member{"SearchStartFrq",       11, K::Property, T::Double, A::ReadWrite,    N::Model,  0, B::Double<&M::GetSearchStartFrq>, B::SetSearchStart},
    Member{"SearchEndFrq",         12, K::Property, T::Double, A::ReadWrite,    N::Model,  0, B::Double<&M::GetSearchEndFrq>, B::SetSearchEnd},
    Member{"SearchStepFrq",        13, K::Property, T::Double, A::ReadWrite,    N::Model,  0, B::Double<&M::GetSearchStepFrq>, B::SetSearchStep},
    Member{"SearchStepTime",       14, K::Property, T::Double, A::ReadWrite,    N::Model,  0, B::StepTimeSeconds, B::SetStepTimeSeconds},
    Member{"CurrentInputFrq",      15, K::Property, T::Double, A::WriteIgnored, N::Model,  0, B::Double<&M::GetCurrentFrq>},
    Member{"CurrentInputPhase",    16, K::Property, T::Double, A::WriteIgnored, N::Model,  0, B::Double<&M::GetPhase>},
    Member{"IsConnected",          17, K::Property, T::Bool,   A::WriteIgnored, N::Model,  0, B::Bool<&M::IsPortOpen>},
    Member{"IsLocked",             18, K::Property, T::Bool,   A::WriteIgnored, N::Model,  0, B::Flag<&M::GetLocked>},
    Member{"InputGainCheck",       19, K::Property, T::Short,  A::WriteIgnored, N::Model,  0, B::Short<&M::GetAmplitudeStatus>},
    Member{"CurrentPLLFrq",        20, K::Property, T::Double, A::WriteIgnored, N::Model,  0, B::Double<&M::GetFrqShift>},
    Member{"StatusCheckRate",      21, K::Property, T::Short,  A::ReadWrite,    N::Model,  0, B::Short<&M::GetCheckRate>, B::SetCheckRate},
    Member{"CalibQuartzFrq",       22, K::Property, T::Double, A::ReadWrite,    N::Model,  0, B::Double<&M::GetRefFrq>, B::SetDouble<&M::SetRefFrq>},
    Member{"CalibPhaseCoeff",      23, K::Property, T::Double, A::ReadWrite,    N::Model,  0, B::Double<&M::GetPhaseCalibration>, B::SetDouble<&M::SetPhaseCalibration>},
    Member{"TipGuardPosPolarity",  24, K::Property, T::Bool,   A::ReadWrite,    N::Model,  1, B::Flag<&M::GetTipGuardPol>, B::SetFlag<&M::SetTipGuardPol>},
    Member{"ShowAppWindow",        25, K::Property, T::Bool,   A::ReadWrite,    N::Window, 0, B::WindowShown, B::ShowWindow, nullptr, false},
    Member{"IsSearching",          26, K::Property, T::Bool,   A::WriteIgnored, N::Model,  0, B::Bool<&M::IsSearching>},
    Member{"InstrConnected",       27, K::Property, T::Short,  A::WriteIgnored, N::Model,  0, B::BoxDetected, nullptr, nullptr, true, {}, {}, "IsCommunicationUp", T::Bool},
    Member{"FreqSweepStartFrq",    28, K::Property, T::Double, A::WriteIgnored, N::Model,  0, B::Double<&M::GetSweepStartFrq>},
    Member{"FreqSweepEndFrq",      29, K::Property, T::Double, A::WriteIgnored, N::Model,  0, B::Double<&M::GetSweepCurrentFrq>},
    Member{"FreqSweepSamples",     30, K::Property, T::Short,  A::WriteIgnored, N::Model,  0, B::Short<&M::GetSweepCount>},
    Member{"IsFreqSweepMeasuring", 31, K::Property, T::Bool,   A::WriteIgnored, N::Model,  0, B::Bool<&M::IsSearching>},
    Member{"ShowSearch",           32, K::Property, T::Bool,   A::ReadWrite,    N::Model,  1, B::Flag<&M::GetShowSearch>, B::SetFlag<&M::SetShowSearch>},
    Member{"DisplayReminder",      33, K::Property, T::Bool,   A::ReadWrite,    N::Model,  1, B::Flag<&M::GetDisplayReminder>, B::SetFlag<&M::SetDisplayReminder>},
    Member{"CurrentInputAmplitude",34, K::Property, T::Double, A::WriteIgnored, N::Model,  0, B::Double<&M::GetAmplitude>},
    Member{"CalibAmplCoeff",       35, K::Property, T::Double, A::ReadWrite,    N::Model,  0, B::Double<&M::GetAmplitudeCalibration>, B::SetDouble<&M::SetAmplitudeCalibration>},
    Member{"PLLPhaseShift",        36, K::Property, T::Double, A::ReadWrite,    N::Model,  0, B::Double<&M::GetPhaseShift>, B::SetDouble<&M::SetPhaseShift>},
    Member{"SearchCenterFrqStart", 37, K::Method,   T::Bool,   A::ReadWrite,    N::Model,  0, nullptr, nullptr, B::StartSearch},
    Member{"SearchCenterFrqAbort", 38, K::Method,   T::Void,   A::ReadWrite,    N::Model,  0, nullptr, nullptr, B::AbortSearch},
    Member{"LoadConfig",           39, K::Method,   T::Bool,   A::ReadWrite,    N::Model,  0, nullptr, nullptr, B::LoadConfig, true, NameParam},
    Member{"SaveConfig",           40, K::Method,   T::Bool,   A::ReadWrite,    N::Model,  1, nullptr, nullptr, B::SaveConfig, true, NameParam},
    Member{"FreqSweepStart",       41, K::Method,   T::Bool,   A::ReadWrite,    N::Model,  0, nullptr, nullptr, B::StartSweep},
    Member{"FreqSweepAbort",       42, K::Method,   T::Void,   A::ReadWrite,    N::Model,  0, nullptr, nullptr, B::AbortSweep},
    Member{"FreqSweepSave",        43, K::Method,   T::Bool,   A::ReadWrite,    N::Model,  0, nullptr, nullptr, B::SaveSweep, true, FilenameParam},
    Member{"GetFreqSweepReslutAt", 44, K::Method,   T::Double, A::ReadWrite,    N::Model,  0, nullptr, nullptr, B::SweepResultAt, true, SweepResultParams, {}, "GetFreqSweepResultAt", T::Double},
    // Additions: the fit of the last sweep, read-only.
    Member{"FitValid",             45, K::Property, T::Bool,   A::ReadOnly,     N::Model,  0, B::FitValid},
    Member{"FitResonanceFrq",      46, K::Property, T::Double, A::ReadOnly,     N::Model,  0, B::Fit<&ResonanceFitResult::resonanceFrq>},
    Member{"FitQuality",           47, K::Property, T::Double, A::ReadOnly,     N::Model,  0, B::Fit<&ResonanceFitResult::quality>},
    Member{"FitPeakAmplitude",     48, K::Property, T::Double, A::ReadOnly,     N::Model,  0, B::Fit<&ResonanceFitResult::peakAmplitude>},
    Member{"FitPhaseOffset",       49, K::Property, T::Double, A::ReadOnly,     N::Model,  0, B::Fit<&ResonanceFitResult::phaseOffset>},
    Member{"FitResonanceFrqError", 50, K::Property, T::Double, A::ReadOnly,     N::Model,  0, B::Fit<&ResonanceFitResult::resonanceFrqError>},
    Member{"FitQualityError",      51, K::Property, T::Double, A::ReadOnly,     N::Model,  0, B::Fit<&ResonanceFitResult::qualityError>},
    Member{"FitReducedChiSquare",  52, K::Property, T::Double, A::ReadOnly,     N::Model,  0, B::Fit<&ResonanceFitResult::reducedChiSquare>},
    // Additions: the whole sweep in one call, the whole fit, the range as one change.
    Member{"GetFreqSweep",         53, K::Method,   T::Tuple,  A::ReadWrite,    N::Model,  0, nullptr, nullptr, B::Sweep, true, {}, SweepOuts},
    Member{"GetFitResult",         54, K::Method,   T::Dict,   A::ReadWrite,    N::Model,  0, nullptr, nullptr, B::FitResult},
    Member{"SetSearchRange",       55, K::Method,   T::Void,   A::ReadWrite,    N::Model,  0, nullptr, nullptr, B::SetSearchRange, true, RangeParams},
    // Additions: the busy flag of every job phase, and what the window's status area shows.
    Member{"IsBusy",               56, K::Property, T::Bool,   A::ReadOnly,     N::Model,  0, B::Bool<&M::IsBusy>},
    Member{"InputRange",           57, K::Property, T::Double, A::ReadOnly,     N::Model,  0, B::InputRange},
    Member{"FrqShiftScale",        58, K::Property, T::Double, A::ReadOnly,     N::Model,  0, B::FrqShiftScale},
    Member{"OutputScale",          59, K::Property, T::Double, A::ReadOnly,     N::Model,  0, B::OutputScale},
    Member{"ScaleUnit",            60, K::Property, T::String, A::ReadOnly,     N::Model,  0, B::ScaleUnit},
    Member{"StatusText",           61, K::Property, T::String, A::ReadOnly,     N::Model,  0, B::StatusArea},
    Member{"StatusMessage",        62, K::Property, T::String, A::ReadOnly,     N::Model,  0, B::StatusMessage},
    // Additions: how the last search ended (why, and the step time that would work), the sweep's advice, the settled search.
    Member{"SearchOutcome",        63, K::Property, T::String, A::ReadOnly,     N::Model,  0, B::SearchOutcomeText},
    Member{"SearchResult",         64, K::Property, T::Short,  A::ReadOnly,     N::Model, -1, B::SearchResultCode},
    Member{"SearchAdvisedStepTime",65, K::Property, T::Double, A::ReadOnly,     N::Model,  0, B::SearchAdvisedStepTime},
    Member{"SweepAdvice",          66, K::Property, T::String, A::ReadOnly,     N::Model,  0, B::SweepAdviceText, nullptr, nullptr, false},
    Member{"SettledSearch",        67, K::Property, T::Bool,   A::ReadWrite,    N::Model,  0, B::Bool<&M::GetSettledSearch>, B::SetSettledSearch},
    // Additions: "Find resonance" (start 0 and end 0: the whole tuning range).
    Member{"FindResonance",        68, K::Method,   T::Bool,   A::ReadWrite,    N::Model,  0, nullptr, nullptr, B::StartFind, true, FindParams},
    Member{"FindResonanceAbort",   69, K::Method,   T::Void,   A::ReadWrite,    N::Model,  0, nullptr, nullptr, B::AbortFind},
    Member{"GetFindResult",        70, K::Method,   T::Dict,   A::ReadWrite,    N::Model,  0, nullptr, nullptr, B::FindResult},
    // Additions: the recorder of shift, amplitude, phase and lock.
    Member{"StartRecording",       71, K::Method,   T::Bool,   A::ReadWrite,    N::Model,  0, nullptr, nullptr, R::Start, true, RecordParams},
    Member{"StopRecording",        72, K::Method,   T::Void,   A::ReadWrite,    N::Model,  0, nullptr, nullptr, R::Stop},
    Member{"GetRecorderStatus",    73, K::Method,   T::Dict,   A::ReadWrite,    N::Model,  0, nullptr, nullptr, R::Status},
    Member{"GetRecentSamples",     74, K::Method,   T::Tuple,  A::ReadWrite,    N::Model,  0, nullptr, nullptr, R::Recent, true, CountParam, RecentOuts},
    Member{"RecordingMaxRate",     75, K::Property, T::Double, A::ReadOnly,     N::Model,  0, R::MaxRate, nullptr, nullptr, false},
    // clang-format on
};

// Only the built-in bool, character, integer and floating types count as numbers. A QString
// holding digits does not, so a text "5" sent for a Short property is a type mismatch, not parsed.
bool IsNumeric(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

// Chooses Coerce's path: floating values are compared or rounded as doubles, everything else goes
// through a 64-bit integer.
bool IsFloating(const QVariant& value)
{
    const int id = value.metaType().id();
    return id == QMetaType::Double || id == QMetaType::Float;
}

// Stores the reason only when the caller gave a place for it; callers without one see just the
// empty optional.
std::optional<QVariant> Fail(Table::Error reason, Table::Error* error)
{
    if (error != nullptr)
        *error = reason;
    return std::nullopt;
}

// The D-Bus type code of one wire type. Void and Tuple have no code of their own: a Tuple's code
// is built from its outs by Signature.
const char* BasicSignature(T type)
{
    switch (type) {
    case T::Double:
        return "d";
    case T::Short:
        return "n";
    case T::Bool:
        return "b";
    case T::String:
        return "s";
    case T::UInt:
        return "u";
    case T::Int64:
        return "x";
    case T::DoubleArray:
        return "ad";
    case T::Dict:
        return "a{sv}";
    case T::Void:
    case T::Tuple:
        break;
    }
    return "";
}

// Builds a variant of the wire type from the table's numeric no-model column. For example,
// SearchResult's -1 becomes qint16 -1 and InputAutoGain's 1 becomes true, while String,
// DoubleArray and Dict ignore the number and give an empty value.
QVariant DefaultOf(T type, double value)
{
    switch (type) {
    case T::Double:
        return QVariant(value);
    case T::Short:
        return QVariant::fromValue(static_cast<qint16>(value));
    case T::Bool:
        return QVariant(value != 0.0);
    case T::String:
        return QVariant(QString());
    case T::UInt:
        return QVariant::fromValue(static_cast<uint>(value));
    case T::Int64:
        return QVariant::fromValue(static_cast<qint64>(value));
    case T::DoubleArray:
        return QVariant::fromValue(QList<double>());
    case T::Dict:
        return QVariant(QVariantMap());
    case T::Void:
    case T::Tuple:
        break;
    }
    // Void and Tuple get the empty variant list.
    return Table::Empty();
}

}  // namespace

// The whole table in row order; index i holds DISPID i+1.
std::span<const CAutoDispatchTable::Member> CAutoDispatchTable::Members()
{
    return g_members;
}

// Uses position only: the DISPID column is never read here, so rows must stay in DISPID order
// without gaps or an id reaches the wrong row.
const CAutoDispatchTable::Member* CAutoDispatchTable::FindById(int dispid)
{
    // With the 75 rows, ids 1 to 75 resolve; 0, negatives and 76 or more give null.
    if (dispid < 1 || dispid > static_cast<int>(g_members.size()))
        return nullptr;
    return &g_members[static_cast<std::size_t>(dispid - 1)];
}

// Case-insensitive and across both kinds, the first row whose name or second spelling matches
// wins. For example, "isconnected" finds row 17 and "getfreqsweepresultat" finds row 44 through
// its second spelling.
const CAutoDispatchTable::Member* CAutoDispatchTable::FindByName(std::string_view name)
{
    for (const Member& member : g_members)
        if (EqualsIgnoringAsciiCase(member.name, name) ||
            (!member.alias.empty() && EqualsIgnoringAsciiCase(member.alias, name)))
            return &member;
    return nullptr;
}

// Exact spelling within one kind. For example, "IsCommunicationUp" as a Property finds row 27 with
// *viaAlias set true. On no match, *viaAlias is left as the caller set it.
const CAutoDispatchTable::Member* CAutoDispatchTable::FindExact(std::string_view name, Kind kind,
                                                                bool* viaAlias)
{
    for (const Member& member : g_members) {
        if (member.kind != kind)
            continue;
        // An empty second spelling never matches, even against an empty name.
        const bool alias = !member.alias.empty() && member.alias == name;
        if (member.name == name || alias) {
            if (viaAlias != nullptr)
                *viaAlias = alias;
            return &member;
        }
    }
    return nullptr;
}

// Converts a value sent by a client to a member's input type, or reports TypeMismatch or Overflow.
// Only String, Double, Bool and Short inputs are accepted.
std::optional<QVariant> CAutoDispatchTable::Coerce(const QVariant& value, Type type, Error* error)
{
    // Text is taken only as a QString: numbers are not turned into text, and text is not turned
    // into numbers further down.
    if (type == Type::String) {
        if (value.metaType().id() != QMetaType::QString)
            return Fail(Error::TypeMismatch, error);
        return value;
    }
    if (!IsNumeric(value))
        return Fail(Error::TypeMismatch, error);

    switch (type) {
    case Type::Double:
        // A truth value is no quantity: TRUE would tune the box to 1 Hz.
        if (value.metaType().id() == QMetaType::Bool)
            return Fail(Error::TypeMismatch, error);
        return QVariant(value.toDouble());
    // Floating inputs are tested as doubles, so 0.5 gives true, where going through an integer
    // would have given false.
    case Type::Bool:
        return QVariant(IsFloating(value) ? value.toDouble() != 0.0 : value.toLongLong() != 0);
    // Short inputs come from any numeric type except that Bool passes here as 0 or 1.
    case Type::Short: {
        double number = 0.0;
        // Rounding is to nearest with ties to even: 2.5 gives 2, 3.5 gives 4, -0.5 gives 0. NaN
        // stays NaN and fails the range check below as Overflow.
        if (IsFloating(value)) {
            // Halves go to the even neighbour, whatever rounding mode is set.
            const int saved = std::fegetround();
            std::fesetround(FE_TONEAREST);
            number = std::nearbyint(value.toDouble());
            // Restores the caller's rounding mode so the change does not leak into later
            // floating-point code on this thread.
            std::fesetround(saved);
        } else if (value.metaType().id() == QMetaType::ULongLong) {
            const qulonglong n = value.toULongLong();
            number = n > 32767u ? 32768.0 : static_cast<double>(n);
        } else {
            number = static_cast<double>(value.toLongLong());
        }
        // Written as a negated range so NaN fails too. For example, 40000 and -32769 give
        // Overflow, while -32768 and 32767 pass.
        if (!(number >= -32768.0 && number <= 32767.0))
            return Fail(Error::Overflow, error);
        return QVariant::fromValue(static_cast<qint16>(number));
    }
    // UInt, Int64, arrays, dicts, Void and Tuple have no input conversion and report TypeMismatch.
    default:
        break;
    }
    return Fail(Error::TypeMismatch, error);
}

// The reply when no model is present. Plain types use the row's no-model column, while a Tuple
// gets one zero or empty default per out and ignores that column.
QVariant CAutoDispatchTable::NoModelValue(const Member& member)
{
    if (member.type != Type::Tuple)
        return DefaultOf(member.type, member.noModel);
    QVariantList outs;
    for (const Param& out : member.outs)
        outs.push_back(DefaultOf(out.type, 0.0));
    return outs;
}

QVariant CAutoDispatchTable::Empty()
{
    return QVariant::fromValue(QVariantList{});
}

// A Tuple's signature is its outs' codes joined in order; every other type uses its own code, for
// example Short gives "n" and Dict gives "a{sv}".
std::string CAutoDispatchTable::Signature(Type type, std::span<const Param> outs)
{
    if (type != Type::Tuple)
        return BasicSignature(type);
    std::string signature;
    for (const Param& out : outs)
        signature += BasicSignature(out.type);
    return signature;
}

// The second spelling may carry its own type: row 27 answers "n" as InstrConnected and "b" as
// IsCommunicationUp. The outs are the same for both spellings.
std::string CAutoDispatchTable::Signature(const Member& member, bool alias)
{
    return Signature(alias ? member.aliasType : member.type, member.outs);
}
