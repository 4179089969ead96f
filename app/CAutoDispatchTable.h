#pragma once

#include <QVariant>

#include <optional>
#include <span>
#include <string_view>

class CTarvikAppAutoProxy;

// The automation interface ITarvikplus as one table: name, DISPID, kind,
// type, parameters and the binding to the automation object. Name look-up,
// late-bound Invoke and the typed D-Bus interface all read this table, so
// they cannot disagree.
class CAutoDispatchTable {
public:
    enum class Type {
        Void,
        Double,
        Short,
        Bool,
        String
    };
    enum class Kind {
        Property,
        Method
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
    };

    struct Param {
        std::string_view name;
        Type type;
    };

    // Values handed to and returned by the bindings hold the member's type:
    // double, qint16, bool or QString.
    using Getter = QVariant (*)(const CTarvikAppAutoProxy&);
    using Putter = void (*)(CTarvikAppAutoProxy&, const QVariant&);
    using Caller = QVariant (*)(CTarvikAppAutoProxy&, const QVariantList&);

    struct Member {
        std::string_view name;  // dispatch-table name
        int dispid;
        Kind kind;
        Type type;      // property type, or method result
        bool readOnly;  // a write is accepted and ignored
        std::span<const Param> params;
        // The published description (type library) differs at two DISPIDs.
        std::string_view typeLibName;
        Type typeLibType;
        Getter get;
        Putter put;
        Caller call;
    };

    // Invoke flags.
    static constexpr int FlagMethod = 1;
    static constexpr int FlagPropertyGet = 2;
    static constexpr int FlagPropertyPut = 4;

    static constexpr int PropertyCount = 36;
    static constexpr int MemberCount = 44;

    static std::span<const Member> Members();
    // DISPIDs are the 1-based positions in the table.
    static const Member* FindById(int dispid);
    // Case-insensitive, against the dispatch-table names only.
    static const Member* FindByName(std::string_view name);

    // Converts an argument to `type` the way a late-bound client expects:
    // any number or boolean to a number or boolean (a short rounds half to
    // even and must fit), a string only to a string.
    static std::optional<QVariant> Coerce(const QVariant& value, Type type, Error* error = nullptr);

    // Value that stands for "nothing" where a variant must be returned.
    static QVariant Empty();
    // D-Bus signature of a type ("d", "n", "b", "s"; "" for Void).
    static const char* Signature(Type type);
};
