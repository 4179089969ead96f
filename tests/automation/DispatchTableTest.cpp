/*
 * Tests CAutoDispatchTable without a bus. Name lookup must ignore case and accept both spellings.
 * DISPIDs must equal table positions, with each member's function pointers matching its kind. The
 * generated introspection XML must agree member by member with the table and byte for byte with
 * the copy under res/. Argument coercion for late-bound calls is checked on its own.
 * ReadDescription parses the XML into a Description, and the description test compares that
 * against Members(), erasing what matches so that only members outside the table are left.
 */
#include "CAutoDispatchTable.h"
#include "CAutomationBusObject.h"

#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <string>

namespace {

using Table = CAutoDispatchTable;

struct NameCase {
    const char* name;
    // Any negative value means the name must not resolve.
    int dispid;  // -1: unknown
};

TEST(DispatchTable, NameLookUpIgnoresCaseAndKnowsBothSpellings)
{
    // Cases include exact, lower-case and upper-case spellings, both spellings of the aliased
    // members, later additions, and names that must fail. The hold methods, the empty string, a
    // trailing space and a truncated name must all fail.
    const NameCase cases[] = {
        {"PLLCenterFrq", 1},
        {"pllcenterfrq", 1},
        {"InstrConnected", 27},
        {"instrconnected", 27},
        {"INSTRCONNECTED", 27},
        {"GetFreqSweepReslutAt", 44},
        {"getfreqsweepreslutat", 44},
        {"PLLPhaseShift", 36},
        {"SearchCenterFrqStart", 37},
        // The published spellings resolve to the same members.
        {"IsCommunicationUp", 27},
        {"getfreqsweepresultat", 44},
        // So do the additions.
        {"GetFreqSweep", 53},
        {"FitQuality", 47},
        {"setsearchrange", 55},
        // Neither do the hold methods, nor near misses.
        {"Attach", -1},
        {"Release", -1},
        {"", -1},
        {"PLLCenterFrq ", -1},
        {"PLLCenterFr", -1},
    };
    for (const NameCase& c : cases) {
        const Table::Member* member = Table::FindByName(c.name);
        if (c.dispid < 0) {
            EXPECT_EQ(member, nullptr) << c.name;
        } else {
            // ASSERT_NE ends the test before a null member would be dereferenced.
            ASSERT_NE(member, nullptr) << c.name;
            EXPECT_EQ(member->dispid, c.dispid) << c.name;
        }
    }
}

TEST(DispatchTable, DispidsArePositionsAndEveryMemberIsBound)
{
    const auto members = Table::Members();
    // The table must reach past the historical block, or the later additions would be missing.
    ASSERT_GT(members.size(), static_cast<std::size_t>(Table::HistoricalMemberCount));
    std::set<std::string> lowerNames;
    for (std::size_t i = 0; i < members.size(); ++i) {
        const Table::Member& m = members[i];
        // DISPIDs are 1-based positions, so members[0] must have DISPID 1 and members[43] DISPID
        // 44.
        EXPECT_EQ(m.dispid, static_cast<int>(i) + 1) << m.name;
        // Comparing addresses proves that FindById returns the entry in this same table and not a
        // copy.
        EXPECT_EQ(Table::FindById(m.dispid), &m);
        // The historical block: properties 1-36, methods 37-44.
        if (m.dispid <= Table::HistoricalMemberCount) {
            // Inside the historical block a member is a property exactly when its DISPID is at
            // most HistoricalPropertyCount. Every later DISPID there is a method.
            EXPECT_EQ(m.kind == Table::Kind::Property, m.dispid <= Table::HistoricalPropertyCount) << m.name;
        }
        if (m.kind == Table::Kind::Property) {
            EXPECT_NE(m.get, nullptr) << m.name;
            // A put function is bound exactly for ReadWrite. ReadOnly and WriteIgnored properties
            // have none.
            EXPECT_EQ(m.put != nullptr, m.access == Table::Access::ReadWrite) << m.name;
            EXPECT_NE(m.type, Table::Type::Void) << m.name;
            EXPECT_EQ(m.call, nullptr) << m.name;
        } else {
            EXPECT_NE(m.call, nullptr) << m.name;
            // A method has the Tuple type exactly when it lists outs.
            EXPECT_EQ(m.type == Table::Type::Tuple, !m.outs.empty()) << m.name;
        }
        // Names and aliases share one set of lower-case spellings. A failed insert means two
        // spellings collide without case, and FindByName could not tell those members apart.
        for (std::string_view spelling : {m.name, m.alias}) {
            if (spelling.empty())
                continue;
            std::string lower(spelling);
            for (char& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            EXPECT_TRUE(lowerNames.insert(lower).second) << "name twice: " << spelling;
        }
    }
    // DISPID 0, the first value past the table and a negative value all resolve to nothing.
    EXPECT_EQ(Table::FindById(0), nullptr);
    EXPECT_EQ(Table::FindById(static_cast<int>(members.size()) + 1), nullptr);
    EXPECT_EQ(Table::FindById(-1), nullptr);
}

// What the published description says about one member.
struct Described {
    std::string kind;  // "property" or "method"
    // For a method, the types of its out arguments joined in order. For example, outs of types d
    // and u give "du".
    std::string type;  // property type, or a method's outs in order
    std::string access;
    int dispid = 0;
    // Set from the WriteIgnored annotation, true only when its value is the text "true".
    bool writeIgnored = false;
    // Set whenever a RefusedWhileBusy annotation is present, whatever its value.
    bool busy = false;
    // Each in argument adds "name:type,", so the string ends with a comma. The expected string in
    // the test is built the same way.
    std::string in;  // "name:type,..." of a method
};

struct Description {
    // Keyed by member name. The description test erases entries as they match.
    std::map<std::string, Described> members;
    // Names found on the dispatch interface. They are kept apart from the members.
    std::set<std::string> dispatchMethods;
    std::set<std::string> undispatched;  // members without a DISPID
    // Signal names from every interface.
    std::set<std::string> signalNames;
};

// Only start elements are handled. `interface` tracks the enclosing interface, and `current` is
// the member that following arg and annotation elements belong to.
Description ReadDescription(const QString& xml)
{
    Description d;
    QXmlStreamReader reader(xml);
    std::string interface;
    std::string current;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto name = reader.name();
        const auto attr = [&](const char* key) {
            return reader.attributes().value(QLatin1String(key)).toString().toStdString();
        };
        if (name == QLatin1String("interface")) {
            interface = attr("name");
            // `current` is cleared on a new interface and on a signal, so their args and
            // annotations do not attach to the member before them.
            current.clear();
        } else if (name == QLatin1String("signal")) {
            d.signalNames.insert(attr("name"));
            current.clear();
        } else if (name == QLatin1String("property") || name == QLatin1String("method")) {
            current = attr("name");
            // Dispatch-interface methods are recorded only by name. Clearing `current` makes their
            // args and annotations skip the member map.
            if (interface == CAutomationBusObject::DispatchInterface) {
                d.dispatchMethods.insert(current);
                current.clear();
                continue;
            }
            Described& m = d.members[current];
            m.kind = name.toString().toStdString();
            m.type = attr("type");
            m.access = attr("access");
            // Every member starts out undispatched, and a DispId annotation removes it again.
            d.undispatched.insert(current);
        } else if (name == QLatin1String("arg") && !current.empty()) {
            if (attr("direction") == "out")
                d.members[current].type += attr("type");
            else
                d.members[current].in += attr("name") + ":" + attr("type") + ",";
        } else if (name == QLatin1String("annotation") && !current.empty()) {
            if (attr("name") == "com.zelvorix.DispId") {
                // std::stoi throws if the value is not a number.
                d.members[current].dispid = std::stoi(attr("value"));
                d.undispatched.erase(current);
            }
            if (attr("name") == "com.zelvorix.WriteIgnored")
                d.members[current].writeIgnored = attr("value") == "true";
            // The model decides what it refuses; the description claims nothing.
            if (attr("name") == "com.zelvorix.RefusedWhileBusy")
                d.members[current].busy = true;
        }
    }
    // Parse errors are reported as a test failure, but the partial result is still returned.
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return d;
}

TEST(DispatchTable, DescriptionListsEveryMemberUnderEverySpelling)
{
    Description d = ReadDescription(CAutomationBusObject::Description());
    for (const Table::Member& m : Table::Members()) {
        for (const bool alias : {false, true}) {
            if (alias && m.alias.empty())
                continue;
            const std::string name(alias ? m.alias : m.name);
            ASSERT_TRUE(d.members.count(name)) << "not described: " << name;
            const Described& described = d.members.at(name);
            EXPECT_EQ(described.dispid, m.dispid) << name;
            // Signature takes the alias flag because one member's alias has its own type. DISPID
            // 27 is a Short under its name and a Bool under its alias.
            EXPECT_EQ(described.type, Table::Signature(m, alias)) << name;
            // No described member carries the RefusedWhileBusy annotation.
            EXPECT_FALSE(described.busy) << name;
            if (m.kind == Table::Kind::Property) {
                EXPECT_EQ(described.kind, "property") << name;
                EXPECT_EQ(described.access, m.access == Table::Access::ReadOnly ? "read" : "readwrite")
                    << name;
                EXPECT_EQ(described.writeIgnored, m.access == Table::Access::WriteIgnored) << name;
            } else {
                EXPECT_EQ(described.kind, "method") << name;
                std::string in;
                for (const Table::Param& p : m.params)
                    in += std::string(p.name) + ":" + Table::Signature(p.type) + ",";
                EXPECT_EQ(described.in, in) << name;
            }
            // Each name that matched is erased, so what remains is exactly what the table does not
            // cover.
            d.members.erase(name);
        }
    }
    // Beyond the table only the hold methods, which carry no DISPID.
    std::set<std::string> rest;
    for (const auto& [name, described] : d.members)
        rest.insert(name);
    EXPECT_EQ(rest, (std::set<std::string>{"Attach", "Release"}));
    // Only the hold methods lack a DispId annotation.
    EXPECT_EQ(d.undispatched, (std::set<std::string>{"Attach", "Release"}));
    EXPECT_EQ(d.dispatchMethods, (std::set<std::string>{"GetIDsOfNames", "Invoke", "GetTypeInfo"}));
    EXPECT_EQ(d.signalNames, (std::set<std::string>{"Progress", "Finished", "RecorderSamples"}));

    // The two members served under two spellings.
    EXPECT_EQ(Table::FindById(27)->name, "InstrConnected");
    EXPECT_EQ(Table::FindById(27)->alias, "IsCommunicationUp");
    EXPECT_EQ(Table::FindById(27)->type, Table::Type::Short);
    EXPECT_EQ(Table::FindById(27)->aliasType, Table::Type::Bool);
    EXPECT_EQ(Table::FindById(44)->alias, "GetFreqSweepResultAt");
    // The full signature of DISPID 53 comes from its out types joined in order.
    EXPECT_EQ(Table::Signature(*Table::FindById(53)), "adadaddduxa{sv}");
}

// res/ keeps a copy of the description for readers and tools. Run with
// TARVIK_WRITE_DESCRIPTION=1 to rewrite it after a change to the table.
TEST(DispatchTable, PublishedFileIsTheDescription)
{
    // Uses the source directory from the environment when set. Otherwise it takes two levels above
    // this file's directory, which only works when __FILE__ holds a usable path.
    const char* source = std::getenv("TARVIK_SOURCE_DIR");
    const std::filesystem::path root =
        source ? std::filesystem::path(source) : std::filesystem::path(__FILE__).parent_path() / "../..";
    const std::filesystem::path file = root / "res/com.zelvorix.Tarvikplus.xml";
    const std::string generated = CAutomationBusObject::Description().toStdString();
    if (std::getenv("TARVIK_WRITE_DESCRIPTION") != nullptr) {
        // The file is rewritten before it is read, so after a rewrite the comparison below passes
        // against the new content.
        std::ofstream(file, std::ios::binary) << generated;
    }
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << file;
    // Reads the whole file in binary, so line endings are compared exactly as stored.
    const std::string published((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(published, generated) << "rewrite " << file << " with TARVIK_WRITE_DESCRIPTION=1";
}

struct CoerceCase {
    const char* what;
    QVariant in;
    Table::Type type;
    // An invalid `out` means the input must be refused with `error`.
    QVariant out;  // invalid: refused
    Table::Error error;
};

TEST(DispatchTable, ArgumentsConvertLikeALateBoundClientExpects)
{
    using T = Table::Type;
    using E = Table::Error;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const CoerceCase cases[] = {
        {"int to short", QVariant(3), T::Short, QVariant::fromValue(qint16(3)), E::None},
        {"byte to short", QVariant::fromValue(uchar(7)), T::Short, QVariant::fromValue(qint16(7)), E::None},
        {"half rounds to even (down)", QVariant(2.5), T::Short, QVariant::fromValue(qint16(2)), E::None},
        {"half rounds to even (up)", QVariant(3.5), T::Short, QVariant::fromValue(qint16(4)), E::None},
        {"negative half", QVariant(-0.5), T::Short, QVariant::fromValue(qint16(0)), E::None},
        {"short limits", QVariant(-32768), T::Short, QVariant::fromValue(qint16(-32768)), E::None},
        {"above a short", QVariant(32768), T::Short, {}, E::Overflow},
        {"below a short", QVariant(-32769), T::Short, {}, E::Overflow},
        {"huge double", QVariant(1e10), T::Short, {}, E::Overflow},
        {"NaN", QVariant(nan), T::Short, {}, E::Overflow},
        {"huge unsigned",
         QVariant::fromValue(std::numeric_limits<qulonglong>::max()),
         T::Short,
         {},
         E::Overflow},
        {"string to short", QVariant(QStringLiteral("1")), T::Short, {}, E::TypeMismatch},
        {"int to double", QVariant(120000), T::Double, QVariant(120000.0), E::None},
        {"bool to double: no quantity", QVariant(true), T::Double, {}, E::TypeMismatch},
        {"int to bool", QVariant(2), T::Bool, QVariant(true), E::None},
        {"zero to bool", QVariant(0.0), T::Bool, QVariant(false), E::None},
        {"fraction to bool", QVariant(0.25), T::Bool, QVariant(true), E::None},
        {"string to bool", QVariant(QStringLiteral("true")), T::Bool, {}, E::TypeMismatch},
        {"string", QVariant(QStringLiteral("µ-Konfig")), T::String, QVariant(QStringLiteral("µ-Konfig")),
         E::None},
        {"number to string", QVariant(5), T::String, {}, E::TypeMismatch},
        {"nothing", QVariant(), T::Double, {}, E::TypeMismatch},
    };
    for (const CoerceCase& c : cases) {
        Table::Error error = Table::Error::None;
        const std::optional<QVariant> out = Table::Coerce(c.in, c.type, &error);
        // For a refused case only the error is compared. `out` must then be empty.
        if (!c.out.isValid()) {
            EXPECT_FALSE(out.has_value()) << c.what;
            EXPECT_EQ(error, c.error) << c.what;
            continue;
        }
        ASSERT_TRUE(out.has_value()) << c.what;
        // The metatype is checked before equality, so an int 3 cannot pass where a qint16 3 is
        // expected.
        EXPECT_EQ(out->metaType(), c.out.metaType()) << c.what;
        EXPECT_EQ(*out, c.out) << c.what;
    }
}

}  // namespace
