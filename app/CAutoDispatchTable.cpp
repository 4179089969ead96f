#include "CAutoDispatchTable.h"

#include "CTarvikAppAutoProxy.h"

#include <array>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>

namespace {

using P = CTarvikAppAutoProxy;
using T = CAutoDispatchTable::Type;
using K = CAutoDispatchTable::Kind;
using Member = CAutoDispatchTable::Member;
using Param = CAutoDispatchTable::Param;

// ---- Bindings: the proxy's typed members seen through QVariant ----

template <class V>
V As(const QVariant& value)
{
    if constexpr (std::is_same_v<V, std::string>)
        return value.toString().toUtf8().toStdString();
    else
        return value.value<V>();
}

template <class R>
QVariant Wrap(R value)
{
    return QVariant::fromValue(value);
}

template <class M>
struct MemberSignature;
template <class R, class... A>
struct MemberSignature<R (P::*)(A...)> {
    using Result = R;
    using Args = std::tuple<std::decay_t<A>...>;
};
template <class R, class... A>
struct MemberSignature<R (P::*)(A...) const> {
    using Result = R;
    using Args = std::tuple<std::decay_t<A>...>;
};

template <auto Getter>
QVariant Get(const P& proxy)
{
    return Wrap((proxy.*Getter)());
}

template <auto Setter>
void Put(P& proxy, const QVariant& value)
{
    using Arg = std::tuple_element_t<0, typename MemberSignature<decltype(Setter)>::Args>;
    (proxy.*Setter)(As<Arg>(value));
}

// Read-only properties take a write and ignore it.
void Ignore(P&, const QVariant&) {}

template <auto Method, std::size_t... I>
QVariant CallWith(P& proxy, const QVariantList& args, std::index_sequence<I...>)
{
    using Sig = MemberSignature<decltype(Method)>;
    using Args = typename Sig::Args;
    if constexpr (std::is_void_v<typename Sig::Result>) {
        (proxy.*Method)(As<std::tuple_element_t<I, Args>>(args[I])...);
        return {};
    } else {
        return Wrap((proxy.*Method)(As<std::tuple_element_t<I, Args>>(args[I])...));
    }
}

template <auto Method>
QVariant Call(P& proxy, const QVariantList& args)
{
    using Args = typename MemberSignature<decltype(Method)>::Args;
    return CallWith<Method>(proxy, args, std::make_index_sequence<std::tuple_size_v<Args>>{});
}

constexpr std::span<const Param> NoParams{};
constexpr std::array<Param, 1> NameParam{{{"name", T::String}}};
constexpr std::array<Param, 1> FilenameParam{{{"Filename", T::String}}};
constexpr std::array<Param, 2> SweepResultParams{{{"pos", T::Short}, {"value", T::Short}}};

constexpr Member Property(std::string_view name, int dispid, T type, CAutoDispatchTable::Getter get,
                          CAutoDispatchTable::Putter put)
{
    return {name, dispid, K::Property, type, false, NoParams, name, type, get, put, nullptr};
}

constexpr Member ReadOnly(std::string_view name, int dispid, T type, CAutoDispatchTable::Getter get)
{
    return {name, dispid, K::Property, type, true, NoParams, name, type, get, &Ignore, nullptr};
}

constexpr Member Method(std::string_view name, int dispid, T result, std::span<const Param> params,
                        CAutoDispatchTable::Caller call)
{
    return {name, dispid, K::Method, result, false, params, name, result, nullptr, nullptr, call};
}

constexpr Member Renamed(Member member, std::string_view typeLibName, T typeLibType)
{
    member.typeLibName = typeLibName;
    member.typeLibType = typeLibType;
    return member;
}

#define TARVIK_RW(name, id, type) Property(#name, id, type, &Get<&P::Get##name>, &Put<&P::Set##name>)
#define TARVIK_RO(name, id, type) ReadOnly(#name, id, type, &Get<&P::Get##name>)

// DISPID = position in this table.
const std::array<Member, CAutoDispatchTable::MemberCount> g_members{{
    TARVIK_RW(PLLCenterFrq, 1, T::Double),
    TARVIK_RW(PLLOffsetFrq, 2, T::Double),
    TARVIK_RW(PLLLockRangeSel, 3, T::Short),
    TARVIK_RW(InputAutoGain, 4, T::Bool),
    TARVIK_RW(InputGainSel, 5, T::Short),
    TARVIK_RW(OperatingMode, 6, T::Short),
    TARVIK_RW(OutputGainSel, 7, T::Short),
    TARVIK_RW(OutputLowPass, 8, T::Short),
    TARVIK_RW(OutputPosPolarity, 9, T::Bool),
    TARVIK_RW(TipGuardActive, 10, T::Bool),
    TARVIK_RW(SearchStartFrq, 11, T::Double),
    TARVIK_RW(SearchEndFrq, 12, T::Double),
    TARVIK_RW(SearchStepFrq, 13, T::Double),
    TARVIK_RW(SearchStepTime, 14, T::Double),
    TARVIK_RO(CurrentInputFrq, 15, T::Double),
    TARVIK_RO(CurrentInputPhase, 16, T::Double),
    TARVIK_RO(IsConnected, 17, T::Bool),
    TARVIK_RO(IsLocked, 18, T::Bool),
    TARVIK_RO(InputGainCheck, 19, T::Short),
    TARVIK_RO(CurrentPLLFrq, 20, T::Double),
    TARVIK_RW(StatusCheckRate, 21, T::Short),
    TARVIK_RW(CalibQuartzFrq, 22, T::Double),
    TARVIK_RW(CalibPhaseCoeff, 23, T::Double),
    TARVIK_RW(TipGuardPosPolarity, 24, T::Bool),
    TARVIK_RW(ShowAppWindow, 25, T::Bool),
    TARVIK_RO(IsSearching, 26, T::Bool),
    Renamed(TARVIK_RO(InstrConnected, 27, T::Short), "IsCommunicationUp", T::Bool),
    TARVIK_RO(FreqSweepStartFrq, 28, T::Double),
    TARVIK_RO(FreqSweepEndFrq, 29, T::Double),
    TARVIK_RO(FreqSweepSamples, 30, T::Short),
    TARVIK_RO(IsFreqSweepMeasuring, 31, T::Bool),
    TARVIK_RW(ShowSearch, 32, T::Bool),
    TARVIK_RW(DisplayReminder, 33, T::Bool),
    TARVIK_RO(CurrentInputAmplitude, 34, T::Double),
    TARVIK_RW(CalibAmplCoeff, 35, T::Double),
    TARVIK_RW(PLLPhaseShift, 36, T::Double),
    Method("SearchCenterFrqStart", 37, T::Bool, NoParams, &Call<&P::SearchCenterFrqStart>),
    Method("SearchCenterFrqAbort", 38, T::Void, NoParams, &Call<&P::SearchCenterFrqAbort>),
    Method("LoadConfig", 39, T::Bool, NameParam, &Call<&P::LoadConfig>),
    Method("SaveConfig", 40, T::Bool, NameParam, &Call<&P::SaveConfig>),
    Method("FreqSweepStart", 41, T::Bool, NoParams, &Call<&P::FreqSweepStart>),
    Method("FreqSweepAbort", 42, T::Void, NoParams, &Call<&P::FreqSweepAbort>),
    Method("FreqSweepSave", 43, T::Bool, FilenameParam, &Call<&P::FreqSweepSave>),
    Renamed(Method("GetFreqSweepReslutAt", 44, T::Double, SweepResultParams, &Call<&P::GetFreqSweepReslutAt>),
            "GetFreqSweepResultAt", T::Double),
}};

#undef TARVIK_RW
#undef TARVIK_RO

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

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

bool IsFloating(const QVariant& value)
{
    const int id = value.metaType().id();
    return id == QMetaType::Double || id == QMetaType::Float;
}

std::optional<QVariant> Fail(CAutoDispatchTable::Error reason, CAutoDispatchTable::Error* error)
{
    if (error != nullptr)
        *error = reason;
    return std::nullopt;
}

}  // namespace

std::span<const CAutoDispatchTable::Member> CAutoDispatchTable::Members()
{
    return g_members;
}

const CAutoDispatchTable::Member* CAutoDispatchTable::FindById(int dispid)
{
    if (dispid < 1 || dispid > MemberCount)
        return nullptr;
    return &g_members[static_cast<std::size_t>(dispid - 1)];
}

const CAutoDispatchTable::Member* CAutoDispatchTable::FindByName(std::string_view name)
{
    for (const Member& member : g_members)
        if (EqualsIgnoringCase(member.name, name))
            return &member;
    return nullptr;
}

std::optional<QVariant> CAutoDispatchTable::Coerce(const QVariant& value, Type type, Error* error)
{
    if (type == Type::String) {
        if (value.metaType().id() != QMetaType::QString)
            return Fail(Error::TypeMismatch, error);
        return value;
    }
    if (!IsNumeric(value))
        return Fail(Error::TypeMismatch, error);

    switch (type) {
    case Type::Double:
        return QVariant(value.toDouble());
    case Type::Bool:
        return QVariant(IsFloating(value) ? value.toDouble() != 0.0 : value.toLongLong() != 0);
    case Type::Short: {
        double number = 0.0;
        if (IsFloating(value)) {
            // Halves go to the even neighbour, whatever rounding mode is set.
            const int saved = std::fegetround();
            std::fesetround(FE_TONEAREST);
            number = std::nearbyint(value.toDouble());
            std::fesetround(saved);
        } else if (value.metaType().id() == QMetaType::ULongLong) {
            const qulonglong n = value.toULongLong();
            number = n > 32767u ? 32768.0 : static_cast<double>(n);
        } else {
            number = static_cast<double>(value.toLongLong());
        }
        if (!(number >= -32768.0 && number <= 32767.0))
            return Fail(Error::Overflow, error);
        return QVariant::fromValue(static_cast<qint16>(number));
    }
    case Type::Void:
    case Type::String:
        break;
    }
    return Fail(Error::TypeMismatch, error);
}

QVariant CAutoDispatchTable::Empty()
{
    return QVariant::fromValue(QVariantList{});
}

const char* CAutoDispatchTable::Signature(Type type)
{
    switch (type) {
    case Type::Double:
        return "d";
    case Type::Short:
        return "n";
    case Type::Bool:
        return "b";
    case Type::String:
        return "s";
    case Type::Void:
        break;
    }
    return "";
}
