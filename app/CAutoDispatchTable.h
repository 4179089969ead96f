#pragma once

#include "CTarvik.h"

#include <QVariant>

#include <optional>
#include <span>
#include <string>
#include <string_view>

class CTarvikAppAutoProxy;

// The automation interface ITarvikplus as one table: one row per member
// with its name, DISPID, type and the conversion to and from the model.
// The table converts types only: whether a value is acceptable, and whether
// a running sweep or search refuses it, is the model's answer
// (CTarvik::LastRefusal), which every binding hands back. Name look-up,
// late-bound Invoke, the typed D-Bus interface, its introspection and its
// change signals all read this table, so they cannot disagree.
class CAutoDispatchTable {
public:
    enum class Type {
        Void,
        Double,
        Short,
        Bool,
        String,
        UInt,         // "u"
        Int64,        // "x"
        DoubleArray,  // "ad"
        Dict,         // "a{sv}"
        Tuple,        // several results, listed in Member::outs
    };
    enum class Kind {
        Property,
        Method
    };
    enum class Access {
        ReadWrite,
        WriteIgnored,  // historical read-only: a write is accepted and ignored
        ReadOnly,      // a write is refused
    };
    // What a member needs to do its work; without it, a read gives the
    // no-model value and a write or call does nothing.
    enum class Needs {
        Model,
        Window,  // the main window only (ShowAppWindow)
    };

    // Outcome of a dispatch request (the bus maps it to an error name).
    enum class Error {
        None,
        UnknownName,     // name look-up failed
        MemberNotFound,  // no such DISPID, or a flag the member does not take
        BadParamCount,
        TypeMismatch,  // an argument that does not convert to the member's type
        Overflow,      // a number outside the range of a short
        NoTypeInfo,
        Refused,   // the model refused the value (CTarvik::Refusal::Kind::Invalid)
        Busy,      // the model refused it while a sweep or search runs
        ReadOnly,  // a write to a property that takes none
    };

    struct Param {
        std::string_view name;
        Type type;
    };

    // What a binding works on: the model is set for members that need it.
    struct Target {
        CTarvikAppAutoProxy& proxy;
        CTarvik* model;
    };

    // The model's answer to a write or a call: its refusal (kind None when
    // it took the request) and a method's result.
    struct Answer {
        QVariant value;
        CTarvik::Refusal refusal;
    };

    // Values handed to and returned by the bindings hold the member's type:
    // double, qint16, bool, QString, uint, qint64, QList<double>,
    // QVariantMap, or a QVariantList of the outs for a Tuple.
    using Getter = QVariant (*)(const Target&);
    using Putter = CTarvik::Refusal (*)(const Target&, const QVariant&);
    using Caller = Answer (*)(const Target&, const QVariantList&);

    struct Member {
        std::string_view name;  // the dispatch name, as historical callers spell it
        int dispid = 0;
        Kind kind = Kind::Property;
        Type type = Type::Void;  // property type, or method result
        Access access = Access::ReadWrite;
        Needs needs = Needs::Model;
        double noModel = 0.0;  // the no-model value in the member's type
        Getter get = nullptr;
        Putter put = nullptr;
        Caller call = nullptr;
        bool emitsChanged = true;  // PropertiesChanged is sent for it
        std::span<const Param> params = {};
        std::span<const Param> outs = {};
        // The published (type-library) spelling where it differs; served
        // and listed beside the dispatch name.
        std::string_view alias = {};
        Type aliasType = Type::Void;
    };

    // Invoke flags.
    static constexpr int FlagMethod = 1;
    static constexpr int FlagPropertyGet = 2;
    static constexpr int FlagPropertyPut = 4;

    // The historical interface: DISPIDs 1-36 properties, 37-44 methods.
    static constexpr int HistoricalPropertyCount = 36;
    static constexpr int HistoricalMemberCount = 44;

    static std::span<const Member> Members();
    // DISPIDs are the 1-based positions in the table.
    static const Member* FindById(int dispid);
    // Case-insensitive, against the dispatch names and the published
    // spellings.
    static const Member* FindByName(std::string_view name);
    // Exact, as the typed interface names members; `viaAlias` tells which
    // spelling matched.
    static const Member* FindExact(std::string_view name, Kind kind, bool* viaAlias = nullptr);

    // Converts an argument to `type` the way a late-bound client expects:
    // any number to a number, any number or boolean to a boolean or a short
    // (a short rounds half to even and must fit), a string only to a
    // string; a boolean is no double.
    static std::optional<QVariant> Coerce(const QVariant& value, Type type, Error* error = nullptr);

    // The no-model value of a member.
    static QVariant NoModelValue(const Member& member);
    // Value that stands for "nothing" where a variant must be returned.
    static QVariant Empty();
    // D-Bus signature of a type ("d", "n", "b", "s", ...; "" for Void and
    // the outs' signatures in order for a Tuple).
    static std::string Signature(Type type, std::span<const Param> outs = {});
    static std::string Signature(const Member& member, bool alias = false);
};
