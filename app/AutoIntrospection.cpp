/*
 * Builds the D-Bus introspection XML for the automation object from the dispatch table's member
 * list. Interfaces walks the members in table order and hands each one to Property or Method by
 * its kind. A member with an alias is written twice: under its dispatch name and under its alias,
 * each annotated with the other spelling. Document puts the fixed header before the interfaces and
 * closes the node element after them. Interfaces alone is what the bus library receives. The three
 * fixed text blocks must appear in the order Interfaces and Document use them, because their
 * opening and closing tags pair up across blocks.
 */
#include "AutoIntrospection.h"

#include "CAutoDispatchTable.h"

#include <string>

namespace AutoIntrospection {

namespace {

using Table = CAutoDispatchTable;

// The header opens the node element but never closes it. It is only complete as Document uses it,
// with the interfaces after it and the closing tag appended.
constexpr const char* Header =
    R"(<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd">
<!--
  Tarvik plus automation server: the published description of its
  automation object (the type library "Tarvikplus"). Made from the
  program's dispatch table; the program serves exactly this.
  com.zelvorix.DispId on every member is its dispatch identifier, as
  com.zelvorix.Dispatch.Invoke takes it. Properties marked
  com.zelvorix.WriteIgnored accept a write and ignore it; properties with
  access "read" refuse a write (org.freedesktop.DBus.Error.PropertyReadOnly).
  Two members are served under two spellings each: the dispatch names
  "InstrConnected" (a short) and "GetFreqSweepReslutAt" that existing
  callers use, and the published names "IsCommunicationUp" (a BOOL) and
  "GetFreqSweepResultAt" (com.zelvorix.DispatchName and
  com.zelvorix.PublishedName pair them).
  Every write and call is answered by the instrument itself: a value it
  does not accept is refused with org.freedesktop.DBus.Error.InvalidArgs,
  a change it does not take while a sweep or search runs with
  com.zelvorix.Tarvikplus.Error.Busy, each naming the member and the reason.
  PropertiesChanged is sent for every property whose value changes (at
  most 20 per second for one property) unless
  org.freedesktop.DBus.Property.EmitsChangedSignal says "false".
  Progress and Finished report sweeps ("sweep") and centre searches
  ("search"): Finished's result is 0 completed or found, 1 not found,
  2 aborted; a search's reason is the text of SearchOutcome (why it ended
  so, and what setting would work).
  RecorderSamples carries, at most 20 times a second while a recording
  runs, the samples taken since the last one (sample numbers from first on).
  Attach and Release hold and let go of the application; a client that
  leaves the bus is let go of by the service.
  Invoke flags: 1 method, 2 property get, 4 property put; a put or a
  method without result returns an empty array of variants, a method with
  several results an array of variants holding them.
-->
<node name="/com/zelvorix/Tarvikplus">
)";

// Placed straight after the opening tag of the main interface, before any member, so these
// annotations describe the interface as a whole.
constexpr const char* TypeLibrary =
    R"(    <annotation name="com.zelvorix.TypeLibrary.Name" value="Tarvikplus"/>
    <annotation name="com.zelvorix.TypeLibrary.HelpString" value="Tarvik plus Application Server"/>
    <annotation name="com.zelvorix.TypeLibrary.Version" value="1.0"/>
    <annotation name="com.zelvorix.TypeLibrary.Lcid" value="0x409"/>
    <annotation name="com.zelvorix.TypeLibrary.LibraryId" value="{6f2c7a1e-3b54-4d8e-9a0f-5c1d2e7b8a43}"/>
    <annotation name="com.zelvorix.TypeLibrary.InterfaceId" value="{b3e81d52-7c0a-4f96-8e2d-1a4c6b9f0d27}"/>
    <annotation name="com.zelvorix.TypeLibrary.ClassId" value="{d95a4c07-2e18-4b73-a6f1-8c3e0b5d7f92}"/>
    <annotation name="com.zelvorix.TypeLibrary.ClassName" value="Tarvikplus"/>
    <annotation name="com.zelvorix.TypeLibrary.ProgId" value="Tarvik rere.Application"/>
)";

// Holds the members the dispatch table does not list: Attach, Release and the three signals. It
// then closes the main interface and declares the late-bound dispatch interface. It must come
// after every table member, since its closing tag ends the interface those members sit in.
constexpr const char* Tail = R"(    <method name="Attach"/>
    <method name="Release"/>
    <signal name="Progress">
      <arg name="job" type="s"/>
      <arg name="done" type="u"/>
      <arg name="total" type="u"/>
      <arg name="remainingSeconds" type="d"/>
    </signal>
    <signal name="Finished">
      <arg name="job" type="s"/>
      <arg name="result" type="i"/>
      <arg name="reason" type="s"/>
    </signal>
    <signal name="RecorderSamples">
      <arg name="shift" type="ad"/>
      <arg name="amplitude" type="ad"/>
      <arg name="locked" type="ad"/>
      <arg name="state" type="ad"/>
      <arg name="first" type="x"/>
      <arg name="rate" type="d"/>
    </signal>
  </interface>
  <interface name="com.zelvorix.Dispatch">
    <method name="GetIDsOfNames">
      <arg name="name" type="s" direction="in"/>
      <arg name="dispid" type="i" direction="out"/>
    </method>
    <method name="Invoke">
      <arg name="dispid" type="i" direction="in"/>
      <arg name="flags" type="i" direction="in"/>
      <arg name="args" type="av" direction="in"/>
      <arg name="result" type="v" direction="out"/>
    </method>
    <method name="GetTypeInfo">
      <arg name="typeinfo" type="v" direction="out"/>
    </method>
  </interface>
)";

std::string Annotation(const std::string& name, const std::string& value)
{
    // One annotation per line, indented six spaces so it sits inside a property or method element.
    // Name and value are inserted as given.
    return "      <annotation name=\"" + name + "\" value=\"" + value + "\"/>\n";
}

// alias tells which spelling is being described. Every member gets its dispatch identifier.
// WriteIgnored and EmitsChangedSignal are only written for properties. For an aliased member, the
// entry under the dispatch name points to the published name and the entry under the alias points
// back to the dispatch name.
std::string Annotations(const Table::Member& m, bool alias)
{
    std::string text = Annotation("com.zelvorix.DispId", std::to_string(m.dispid));
    if (m.kind == Table::Kind::Property && m.access == Table::Access::WriteIgnored)
        text += Annotation("com.zelvorix.WriteIgnored", "true");
    if (m.kind == Table::Kind::Property && !m.emitsChanged)
        text += Annotation("org.freedesktop.DBus.Property.EmitsChangedSignal", "false");
    if (!m.alias.empty())
        text += alias ? Annotation("com.zelvorix.DispatchName", std::string(m.name))
                      : Annotation("com.zelvorix.PublishedName", std::string(m.alias));
    return text;
}

std::string Property(const Table::Member& m, bool alias)
{
    const std::string name(alias ? m.alias : m.name);
    // Only ReadOnly gives "read"; every other access, WriteIgnored included, is "readwrite", and
    // the WriteIgnored annotation tells the two apart.
    const char* access = m.access == Table::Access::ReadOnly ? "read" : "readwrite";
    // The signature is chosen per spelling because the two spellings of one member can carry
    // different types, as the header's short and BOOL pair shows.
    return "    <property name=\"" + name + "\" type=\"" + Table::Signature(m, alias) + "\" access=\"" +
           access + "\">\n" + Annotations(m, alias) + "    </property>\n";
}

std::string Method(const Table::Member& m, bool alias)
{
    std::string text = "    <method name=\"" + std::string(alias ? m.alias : m.name) + "\">\n";
    for (const Table::Param& p : m.params)
        text += "      <arg name=\"" + std::string(p.name) + "\" type=\"" + Table::Signature(p.type) +
                "\" direction=\"in\"/>\n";
    // A Tuple result lists each out argument by its own name. Void gives no out argument. Any
    // other type gives a single out argument named "result", typed by the spelling being
    // described.
    if (m.type == Table::Type::Tuple) {
        for (const Table::Param& out : m.outs)
            text += "      <arg name=\"" + std::string(out.name) + "\" type=\"" + Table::Signature(out.type) +
                    "\" direction=\"out\"/>\n";
    } else if (m.type != Table::Type::Void) {
        text +=
            "      <arg name=\"result\" type=\"" + Table::Signature(m, alias) + "\" direction=\"out\"/>\n";
    }
    return text + Annotations(m, alias) + "    </method>\n";
}

}  // namespace

QString Interfaces()
{
    std::string text = "  <interface name=\"com.zelvorix.ITarvikplus\">\n";
    text += TypeLibrary;
    for (const Table::Member& m : Table::Members()) {
        // Property and Method share one signature, so a function pointer picks the writer for each
        // member once and serves both of its spellings.
        const auto describe = m.kind == Table::Kind::Property ? &Property : &Method;
        text += describe(m, false);
        // The alias copy follows its original directly. A table of N members, two of them aliased,
        // yields N + 2 elements.
        if (!m.alias.empty())
            text += describe(m, true);
    }
    text += Tail;
    return QString::fromStdString(text);
}

QString Document()
{
    return QString::fromUtf8(Header) + Interfaces() + QStringLiteral("</node>\n");
}

}  // namespace AutoIntrospection
