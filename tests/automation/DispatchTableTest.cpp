#include "CAutoDispatchTable.h"
#include "CAutomationBusObject.h"

#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>

namespace {

using Table = CAutoDispatchTable;

struct NameCase {
    const char* name;
    int dispid;  // -1: unknown
};

TEST(DispatchTable, NameLookUpIgnoresCaseAndKnowsOnlyTheDispatchNames)
{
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
        // Type-library names do not resolve.
        {"IsCommunicationUp", -1},
        {"GetFreqSweepResultAt", -1},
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
            ASSERT_NE(member, nullptr) << c.name;
            EXPECT_EQ(member->dispid, c.dispid) << c.name;
        }
    }
}

TEST(DispatchTable, DispidsArePositionsWithPropertiesFirstAndEveryMemberBound)
{
    const auto members = Table::Members();
    ASSERT_EQ(members.size(), static_cast<std::size_t>(Table::MemberCount));
    std::set<std::string> lowerNames;
    for (std::size_t i = 0; i < members.size(); ++i) {
        const Table::Member& m = members[i];
        EXPECT_EQ(m.dispid, static_cast<int>(i) + 1) << m.name;
        EXPECT_EQ(Table::FindById(m.dispid), &m);
        const bool property = m.dispid <= Table::PropertyCount;
        EXPECT_EQ(m.kind == Table::Kind::Property, property) << m.name;
        if (property) {
            EXPECT_NE(m.get, nullptr) << m.name;
            EXPECT_NE(m.put, nullptr) << m.name;
            EXPECT_NE(m.type, Table::Type::Void) << m.name;
        } else {
            EXPECT_NE(m.call, nullptr) << m.name;
        }
        std::string lower(m.name);
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_TRUE(lowerNames.insert(lower).second) << "name twice: " << m.name;
    }
    EXPECT_EQ(Table::FindById(0), nullptr);
    EXPECT_EQ(Table::FindById(45), nullptr);
    EXPECT_EQ(Table::FindById(-1), nullptr);
}

// What the published description says about one member.
struct Described {
    std::string kind;  // "property" or "method"
    std::string type;  // property type or method result
    std::string access;
    int dispid = 0;
    bool writeIgnored = false;
    std::string in;  // "name:type,..." of a method
};

std::map<std::string, Described> ReadDescription(const QString& xml, std::set<std::string>& dispatchMethods,
                                                 std::set<std::string>& undispatched)
{
    std::map<std::string, Described> members;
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
            current.clear();
        } else if (name == QLatin1String("property") || name == QLatin1String("method")) {
            current = attr("name");
            if (interface == CAutomationBusObject::DispatchInterface) {
                dispatchMethods.insert(current);
                current.clear();
                continue;
            }
            Described& d = members[current];
            d.kind = name.toString().toStdString();
            d.type = attr("type");
            d.access = attr("access");
            undispatched.insert(current);
        } else if (name == QLatin1String("arg") && !current.empty()) {
            if (attr("direction") == "out")
                members[current].type = attr("type");
            else
                members[current].in += attr("name") + ":" + attr("type") + ",";
        } else if (name == QLatin1String("annotation") && !current.empty()) {
            if (attr("name") == "com.zelvorix.DispId") {
                members[current].dispid = std::stoi(attr("value"));
                undispatched.erase(current);
            }
            if (attr("name") == "com.zelvorix.WriteIgnored")
                members[current].writeIgnored = attr("value") == "true";
        }
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return members;
}

TEST(DispatchTable, PublishedDescriptionAgreesWithTheTable)
{
    const QString xml = CAutomationBusObject::Description();
    ASSERT_FALSE(xml.isEmpty());
    std::set<std::string> dispatchMethods;
    std::set<std::string> undispatched;
    std::map<std::string, Described> described = ReadDescription(xml, dispatchMethods, undispatched);

    for (const Table::Member& m : Table::Members()) {
        const std::string name(m.typeLibName);
        ASSERT_TRUE(described.count(name)) << "not described: " << name;
        const Described& d = described.at(name);
        EXPECT_EQ(d.dispid, m.dispid) << name;
        EXPECT_EQ(d.type, Table::Signature(m.typeLibType)) << name;
        if (m.kind == Table::Kind::Property) {
            EXPECT_EQ(d.kind, "property") << name;
            EXPECT_EQ(d.access, "readwrite") << name;
            EXPECT_EQ(d.writeIgnored, m.readOnly) << name;
        } else {
            EXPECT_EQ(d.kind, "method") << name;
            std::string in;
            for (const Table::Param& p : m.params)
                in += std::string(p.name) + ":" + Table::Signature(p.type) + ",";
            EXPECT_EQ(d.in, in) << name;
        }
        described.erase(name);
    }
    // Beyond the table only the hold methods, which carry no DISPID.
    std::set<std::string> rest;
    for (const auto& [name, d] : described)
        rest.insert(name);
    EXPECT_EQ(rest, (std::set<std::string>{"Attach", "Release"}));
    EXPECT_EQ(undispatched, (std::set<std::string>{"Attach", "Release"}));
    EXPECT_EQ(dispatchMethods, (std::set<std::string>{"GetIDsOfNames", "Invoke", "GetTypeInfo"}));

    // The two members whose published names differ.
    EXPECT_EQ(Table::FindById(27)->name, "InstrConnected");
    EXPECT_EQ(Table::FindById(27)->typeLibName, "IsCommunicationUp");
    EXPECT_EQ(Table::FindById(27)->type, Table::Type::Short);
    EXPECT_EQ(Table::FindById(27)->typeLibType, Table::Type::Bool);
    EXPECT_EQ(Table::FindById(44)->typeLibName, "GetFreqSweepResultAt");
}

struct CoerceCase {
    const char* what;
    QVariant in;
    Table::Type type;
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
        {"bool to double", QVariant(true), T::Double, QVariant(1.0), E::None},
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
        if (!c.out.isValid()) {
            EXPECT_FALSE(out.has_value()) << c.what;
            EXPECT_EQ(error, c.error) << c.what;
            continue;
        }
        ASSERT_TRUE(out.has_value()) << c.what;
        EXPECT_EQ(out->metaType(), c.out.metaType()) << c.what;
        EXPECT_EQ(*out, c.out) << c.what;
    }
}

}  // namespace
