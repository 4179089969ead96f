/*
 * Checks the property side of the automation bus against the dispatch table: each property's type
 * on read, its access on write, and that writes reach the model. Further tests cover the
 * conversions made at the interface boundary (truncated milliseconds, low bytes, low 16 bits, the
 * model's clamps), status properties that follow the model as the manual clock advances, the main
 * window's visibility switch, and the D-Bus errors the typed interface returns. MetaTypeOf gives
 * the Qt type a bus read must carry for a table type, and PropertyCount lets the tests require a
 * row for every property in the table.
 */
#include "AutomationRig.h"

#include "CAutoDispatchTable.h"
#include "CSimConfig.h"

#include <QDBusMetaType>

#include <cmath>
#include <numbers>
#include <set>
#include <string>

namespace {

using Table = CAutoDispatchTable;

// Table types outside these four give an invalid QMetaType, which fails the type checks at every
// call site.
QMetaType MetaTypeOf(Table::Type type)
{
    switch (type) {
    case Table::Type::Double:
        return QMetaType::fromType<double>();
    case Table::Type::Short:
        return QMetaType::fromType<qint16>();
    case Table::Type::Bool:
        return QMetaType::fromType<bool>();
    case Table::Type::String:
        return QMetaType::fromType<QString>();
    default:
        break;
    }
    return {};
}

// One row: the property, the value written, the value expected back, and a tolerance used only for
// doubles.
struct RoundTrip {
    const char* name;
    QVariant write;
    QVariant expect;   // invalid: a read-only property, the read stays as it was
    double tolerance;  // for doubles the box quantises
};

// Counts only members of Property kind; methods are left out.
std::size_t PropertyCount()
{
    std::size_t count = 0;
    for (const Table::Member& m : Table::Members())
        count += m.kind == Table::Kind::Property ? 1 : 0;
    return count;
}

QVariant Short(int value)
{
    return QVariant::fromValue(static_cast<qint16>(value));
}

// Writes then reads every property of the table over the bus, in the
// table's own types.
TEST_F(AutomationBusTest, EveryPropertyRoundTripsOverTheBus)
{
    // Read-write rows expect their written value back; read-only rows carry an invalid expect and
    // must read as before the write.
    const RoundTrip rows[] = {
        {"PLLCenterFrq", 120000.0, 120000.0, 0.01},
        {"PLLOffsetFrq", 50.0, 50.0, 0.01},
        {"PLLLockRangeSel", Short(2), Short(2), 0},
        {"InputAutoGain", false, false, 0},
        {"InputGainSel", Short(3), Short(3), 0},
        {"OperatingMode", Short(1), Short(1), 0},
        {"OutputGainSel", Short(2), Short(2), 0},
        {"OutputLowPass", Short(1), Short(1), 0},
        {"OutputPosPolarity", false, false, 0},
        {"TipGuardActive", false, false, 0},
        {"SearchStartFrq", 20000.0, 20000.0, 0},
        {"SearchEndFrq", 500000.0, 500000.0, 0},
        {"SearchStepFrq", 2000.0, 2000.0, 0},
        {"SearchStepTime", 0.05, 0.05, 1e-12},
        {"CurrentInputFrq", 1.0, {}, 0},
        {"CurrentInputPhase", 1.0, {}, 0},
        {"IsConnected", false, {}, 0},
        {"IsLocked", true, {}, 0},
        {"InputGainCheck", Short(1), {}, 0},
        {"CurrentPLLFrq", 1.0, {}, 0},
        {"StatusCheckRate", Short(250), Short(250), 0},
        {"CalibQuartzFrq", 24000100.0, 24000100.0, 0},
        {"CalibPhaseCoeff", 4.6, 4.6, 0},
        {"TipGuardPosPolarity", false, false, 0},
        {"ShowAppWindow", true, true, 0},
        {"IsSearching", true, {}, 0},
        {"InstrConnected", Short(0), {}, 0},
        {"FreqSweepStartFrq", 1.0, {}, 0},
        {"FreqSweepEndFrq", 1.0, {}, 0},
        {"FreqSweepSamples", Short(5), {}, 0},
        {"IsFreqSweepMeasuring", true, {}, 0},
        {"ShowSearch", false, false, 0},
        {"DisplayReminder", false, false, 0},
        {"CurrentInputAmplitude", 1.0, {}, 0},
        {"CalibAmplCoeff", 7.5, 7.5, 0},
        {"PLLPhaseShift", 1.0, 1.0, 0.01},
        // The fit's properties refuse writes.
        {"FitValid", true, {}, 0},
        {"FitResonanceFrq", 1.0, {}, 0},
        {"FitQuality", 1.0, {}, 0},
        {"FitPeakAmplitude", 1.0, {}, 0},
        {"FitPhaseOffset", 1.0, {}, 0},
        {"FitResonanceFrqError", 1.0, {}, 0},
        {"FitQualityError", 1.0, {}, 0},
        {"FitReducedChiSquare", 1.0, {}, 0},
        // So do the busy flag and what the status area shows.
        {"IsBusy", true, {}, 0},
        {"InputRange", 1.0, {}, 0},
        {"FrqShiftScale", 1.0, {}, 0},
        {"OutputScale", 1.0, {}, 0},
        {"ScaleUnit", QStringLiteral("x"), {}, 0},
        {"StatusText", QStringLiteral("x"), {}, 0},
        {"StatusMessage", QStringLiteral("x"), {}, 0},
        // How the last search ended and the sweep's advice: read-only; the settled search is a switch.
        {"SearchOutcome", QStringLiteral("x"), {}, 0},
        {"SearchResult", Short(1), {}, 0},
        {"SearchAdvisedStepTime", 1.0, {}, 0},
        {"SweepAdvice", QStringLiteral("x"), {}, 0},
        {"SettledSearch", true, true, 0},
        {"RecordingMaxRate", 1.0, {}, 0},
    };

    std::set<std::string> covered;
    for (const RoundTrip& row : rows) {
        const QString name = QLatin1String(row.name);
        const Table::Member* member = Table::FindByName(row.name);
        ASSERT_NE(member, nullptr) << row.name;
        // The table's access must agree with the row: a valid expect for ReadWrite, an invalid one
        // for anything else.
        EXPECT_EQ(member->access != Table::Access::ReadWrite, !row.expect.isValid()) << row.name;
        // A name listed twice counts once, so the count check below needs every table property to
        // have a row.
        covered.insert(row.name);

        const QVariant before = rig->Get(name);
        // The type is checked before the write as well as after it.
        ASSERT_EQ(before.metaType(), MetaTypeOf(member->type)) << row.name;
        const QDBusMessage written = rig->Set(name, row.write);
        // Only ReadOnly members must answer with PropertyReadOnly; every other access must take
        // the write.
        if (member->access == Table::Access::ReadOnly)
            EXPECT_EQ(written.errorName(), QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly"))
                << row.name;
        else
            ASSERT_EQ(written.type(), QDBusMessage::ReplyMessage)
                << row.name << ": " << written.errorMessage().toStdString();
        const QVariant after = rig->Get(name);
        ASSERT_EQ(after.metaType(), MetaTypeOf(member->type)) << row.name;

        // For a read-only row the expected value is the one read before the write, so a refused
        // write shows as an unchanged read.
        const QVariant expect = row.expect.isValid() ? row.expect : before;
        // Doubles use the row's tolerance, for example 0.01 for PLLCenterFrq and 1e-12 for
        // SearchStepTime; a tolerance of 0 demands an exact match.
        if (member->type == Table::Type::Double)
            EXPECT_NEAR(after.toDouble(), expect.toDouble(), row.tolerance) << row.name;
        else
            EXPECT_EQ(after, expect) << row.name;
    }
    EXPECT_EQ(covered.size(), PropertyCount());

    // The writes reached the model itself.
    const CTarvik& model = *rig->Model();
    EXPECT_NEAR(model.GetCenterFrq(), 120000.0, 0.01);
    EXPECT_EQ(model.GetOpMode(), 1);
    // The 0.05 s written on the bus is held by the model as 50 ms.
    EXPECT_EQ(model.GetSearchStepTime(), 50);
    EXPECT_EQ(model.GetCheckRate(), 250);
    // The false written on the bus is held as 0.
    EXPECT_EQ(model.GetShowSearch(), 0);
    EXPECT_TRUE(model.GetSettledSearch());
}

TEST_F(AutomationBusTest, GetAllReadsEveryPropertyInItsType)
{
    // GetAll on the typed interface returns one map from name to value.
    const QDBusMessage reply = rig->Call(QStringLiteral("org.freedesktop.DBus.Properties"),
                                         QStringLiteral("GetAll"), {QLatin1String(AutomationRig::Interface)});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    const QVariantMap values = qdbus_cast<QVariantMap>(reply.arguments().front());
    // Every property, and the published spelling of DISPID 27 besides.
    ASSERT_EQ(static_cast<std::size_t>(values.size()), PropertyCount() + 1);
    EXPECT_EQ(values.value(QStringLiteral("IsCommunicationUp")), QVariant(true));
    for (const Table::Member& m : Table::Members()) {
        if (m.kind != Table::Kind::Property)
            continue;
        // Built from data and size, so the table's name needs no terminating NUL.
        const QString name = QString::fromUtf8(m.name.data(), static_cast<qsizetype>(m.name.size()));
        ASSERT_TRUE(values.contains(name)) << m.name;
        EXPECT_EQ(values.value(name).metaType(), MetaTypeOf(m.type)) << m.name;
    }
    // With the rig's simulated box attached, InstrConnected reads 1 and IsConnected reads true.
    EXPECT_EQ(values.value(QStringLiteral("InstrConnected")), Short(1));
    EXPECT_EQ(values.value(QStringLiteral("IsConnected")), QVariant(true));
}

// One row: the property, the bus value, a label, a check on the model, and the expected read-back
// (invalid means it is not checked).
struct Conversion {
    const char* name;
    QVariant write;
    const char* what;
    std::function<bool(const CTarvik&)> stored;
    QVariant read;  // invalid: not checked
};

TEST_F(AutomationBusTest, ConversionsAtTheInterfaceBoundary)
{
    // Step times read back in seconds from whole milliseconds, so 12 ms reads as 0.012 and the
    // clamped 1000 ms as 1.0.
    const Conversion rows[] = {
        {"SearchStepTime", 0.0125, "12.5 ms truncates to 12 ms",
         [](const CTarvik& m) { return m.GetSearchStepTime() == 12; }, 0.012},
        {"SearchStepTime", 0.0199, "truncated, not rounded",
         [](const CTarvik& m) { return m.GetSearchStepTime() == 19; }, 0.019},
        {"SearchStepTime", 1e30, "beyond 32 bits ends at the model's clamp",
         [](const CTarvik& m) { return m.GetSearchStepTime() == 1000; }, 1.0},
        {"PLLLockRangeSel", Short(256), "only the low byte: 256 is 0",
         [](const CTarvik& m) { return m.GetLockRange() == 0; }, Short(0)},
        {"PLLLockRangeSel", Short(258), "258 is 2", [](const CTarvik& m) { return m.GetLockRange() == 2; },
         Short(2)},
        {"InputGainSel", Short(-1), "-1 is 255, which the model clamps to 4",
         [](const CTarvik& m) { return m.GetInputGain() == 4; }, Short(4)},
        {"OperatingMode", Short(259), "259 is 3", [](const CTarvik& m) { return m.GetOpMode() == 3; },
         Short(3)},
        {"OperatingMode", Short(7), "above 3 the model stores 0",
         [](const CTarvik& m) { return m.GetOpMode() == 0; }, Short(0)},
        {"OutputLowPass", Short(3), "index 3 comes back as 0",
         [](const CTarvik& m) { return m.GetOutputLP() == 0; }, Short(0)},
        {"StatusCheckRate", Short(32767), "the largest short",
         [](const CTarvik& m) { return m.GetCheckRate() == 32767; }, Short(32767)},
        {"PLLCenterFrq",
         120000,
         "an integer is taken as a double",
         [](const CTarvik& m) { return std::abs(m.GetCenterFrq() - 120000.0) < 0.01; },
         {}},
        {"ShowSearch", 1, "a number as a flag", [](const CTarvik& m) { return m.GetShowSearch() == 1; },
         QVariant(true)},
    };
    // Every converted write must still get a normal reply; only the stored value shows the
    // conversion.
    for (const Conversion& row : rows) {
        const QDBusMessage reply = rig->Set(QLatin1String(row.name), row.write);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage)
            << row.what << ": " << reply.errorMessage().toStdString();
        EXPECT_TRUE(row.stored(*rig->Model())) << row.what;
        if (row.read.isValid()) {
            const QVariant read = rig->Get(QLatin1String(row.name));
            // Doubles are compared within a few units in the last place, since the milliseconds
            // divided back into seconds may differ from the literal in its last bit.
            if (row.read.metaType() == QMetaType::fromType<double>())
                EXPECT_DOUBLE_EQ(read.toDouble(), row.read.toDouble()) << row.what;
            else
                EXPECT_EQ(read, row.read) << row.what;
        }
    }
}

TEST_F(AutomationBusTest, StatusCheckRateReadsTheLow16Bits)
{
    // Timer 1 may not take such a period; the value read is what matters.
    rig->Model()->ClosePort();
    // Set on the model directly, bypassing the bus's 16-bit property.
    rig->Model()->SetCheckRate(70000);
    ASSERT_EQ(rig->Model()->GetCheckRate(), 70000);
    // 70000 − 65536 = 4464: the bus reports only the low 16 bits as a short.
    EXPECT_EQ(rig->Get(QStringLiteral("StatusCheckRate")), Short(70000 - 65536));
}

TEST_F(AutomationBusTest, StatusPropertiesFollowTheModel)
{
    CTarvik& model = *rig->Model();
    // Let a few status checks run on the manual clock.
    rig->clock.Advance(static_cast<std::uint64_t>(model.GetCheckRate()) * 7);
    EXPECT_EQ(rig->Get(QStringLiteral("IsConnected")), QVariant(model.IsPortOpen()));
    EXPECT_EQ(rig->Get(QStringLiteral("IsLocked")), QVariant(model.GetLocked() != 0));
    EXPECT_EQ(rig->Get(QStringLiteral("InstrConnected")), Short(model.IsBoxDetected() ? 1 : 0));
    EXPECT_EQ(rig->Get(QStringLiteral("InputGainCheck")), Short(model.GetAmplitudeStatus()));
    EXPECT_DOUBLE_EQ(rig->Get(QStringLiteral("CurrentPLLFrq")).toDouble(), model.GetFrqShift());
    EXPECT_DOUBLE_EQ(rig->Get(QStringLiteral("CurrentInputFrq")).toDouble(), model.GetCurrentFrq());

    // Locked on the simulated cantilever 100 Hz off the centre, the input
    // frequency is its resonance to a hundredth of the line width.
    const CSimConfig cantilever;
    // The centre is put 100 Hz above the simulated resonance f0.
    model.SetCenterFrq(cantilever.f0 + 100.0);
    rig->clock.Advance(static_cast<std::uint64_t>(model.GetCheckRate()) * 7);
    ASSERT_EQ(rig->Get(QStringLiteral("IsLocked")), QVariant(true));
    // The tolerance f0 / q / 100 is a hundredth of the line width f0 / Q.
    EXPECT_NEAR(rig->Get(QStringLiteral("CurrentInputFrq")).toDouble(), cantilever.f0,
                cantilever.f0 / cantilever.q / 100);

    // Lock-In mode: phase and amplitude.
    model.SetOpMode(CTarvik::ModeLockIn);
    rig->clock.Advance(static_cast<std::uint64_t>(model.GetCheckRate()) * 7);
    // In Lock-In mode the phase and amplitude properties must equal the model's getters exactly.
    EXPECT_DOUBLE_EQ(rig->Get(QStringLiteral("CurrentInputPhase")).toDouble(), model.GetPhase());
    EXPECT_DOUBLE_EQ(rig->Get(QStringLiteral("CurrentInputAmplitude")).toDouble(), model.GetAmplitude());

    // The box goes away: the next check sees it.
    model.ClosePort();
    // The reads come straight after ClosePort, with no clock advance, and must already show the
    // box as gone.
    EXPECT_EQ(rig->Get(QStringLiteral("IsConnected")), QVariant(false));
    EXPECT_EQ(rig->Get(QStringLiteral("InstrConnected")), Short(0));
}

TEST_F(AutomationBusTest, ShowAppWindowShowsAndHidesTheMainDialog)
{
    rig->dialog->hide();
    // ShowAppWindow reads the dialog's visibility, hidden just before.
    EXPECT_EQ(rig->Get(QStringLiteral("ShowAppWindow")), QVariant(false));
    rig->Set(QStringLiteral("ShowAppWindow"), true);
    EXPECT_TRUE(rig->dialog->isVisible());
    EXPECT_EQ(rig->Get(QStringLiteral("ShowAppWindow")), QVariant(true));
    rig->Set(QStringLiteral("ShowAppWindow"), false);
    EXPECT_FALSE(rig->dialog->isVisible());
    EXPECT_EQ(rig->Get(QStringLiteral("ShowAppWindow")), QVariant(false));
    // Late bound, any non-zero number shows it.
    rig->Invoke(25, Table::FlagPropertyPut, {2});
    EXPECT_TRUE(rig->dialog->isVisible());
}

// One row: a label, the interface and member called, the arguments, and the exact error name
// expected.
struct TypedError {
    const char* what;
    QString interface;
    QString member;
    QVariantList args;
    const char* error;
};

TEST_F(AutomationBusTest, TypedInterfaceRefusesWhatItDoesNotHold)
{
    const QString props = QStringLiteral("org.freedesktop.DBus.Properties");
    const QString iface = QLatin1String(AutomationRig::Interface);
    // Properties.Set takes its value wrapped in a D-Bus variant.
    const auto variant = [](const QVariant& v) { return QVariant::fromValue(QDBusVariant(v)); };
    // 100000 does not fit a short and is refused, whereas 256 sent as a short is accepted and cut
    // to its low byte in the conversion test.
    const TypedError rows[] = {
        {"names are exact on the typed interface",
         props,
         QStringLiteral("Get"),
         {iface, QStringLiteral("pllcenterfrq")},
         "org.freedesktop.DBus.Error.UnknownProperty"},
        {"a method is no property",
         props,
         QStringLiteral("Get"),
         {iface, QStringLiteral("LoadConfig")},
         "org.freedesktop.DBus.Error.UnknownProperty"},
        {"other interface",
         props,
         QStringLiteral("Get"),
         {QStringLiteral("org.example.Other"), QStringLiteral("PLLCenterFrq")},
         "org.freedesktop.DBus.Error.UnknownInterface"},
        {"a string for a double",
         props,
         QStringLiteral("Set"),
         {iface, QStringLiteral("PLLCenterFrq"), variant(QStringLiteral("fast"))},
         "org.freedesktop.DBus.Error.InvalidArgs"},
        {"a short out of range",
         props,
         QStringLiteral("Set"),
         {iface, QStringLiteral("OperatingMode"), variant(100000)},
         "org.freedesktop.DBus.Error.InvalidArgs"},
        {"a property is no method",
         iface,
         QStringLiteral("PLLCenterFrq"),
         {},
         "org.freedesktop.DBus.Error.UnknownMethod"},
        {"missing argument",
         iface,
         QStringLiteral("LoadConfig"),
         {},
         "org.freedesktop.DBus.Error.InvalidArgs"},
    };
    // Each call must come back as an error message carrying exactly the listed error name.
    for (const TypedError& row : rows) {
        const QDBusMessage reply = rig->Call(row.interface, row.member, row.args);
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage) << row.what;
        EXPECT_EQ(reply.errorName().toStdString(), row.error) << row.what;
    }
    // Nothing was changed by the refused writes.
    EXPECT_EQ(rig->Model()->GetOpMode(), 0);
}

TEST_F(AutomationBusTest, IntrospectionPublishesTheDescription)
{
    const QDBusMessage reply =
        rig->Call(QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    const QString xml = reply.arguments().front().toString();
    EXPECT_TRUE(xml.contains(QLatin1String("<interface name=\"com.zelvorix.ITarvikplus\">")));
    EXPECT_TRUE(xml.contains(QLatin1String("<interface name=\"com.zelvorix.Dispatch\">")));
    // Introspection also lists IsCommunicationUp as a boolean ("b") property, beside the table's
    // properties.
    EXPECT_TRUE(xml.contains(QLatin1String("<property name=\"IsCommunicationUp\" type=\"b\"")));
    EXPECT_TRUE(xml.contains(QLatin1String("<method name=\"GetFreqSweepResultAt\">")));
}

}  // namespace
