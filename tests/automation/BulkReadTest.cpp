// The sweep in one call, both spellings of the renamed members, and an
// introspection that lists exactly what is served.
#include "AutomationRig.h"

#include "CAutoDispatchTable.h"
#include "CTarvikAppAutoProxy.h"

#include <QDBusMetaType>
#include <QXmlStreamReader>

#include <numbers>
#include <set>
#include <string>

namespace {

using Table = CAutoDispatchTable;

// Wraps an int as a 16-bit integer, so the bus sends it with signature n, the type the short-typed
// members take and return.
QVariant Short(int value)
{
    return QVariant::fromValue(static_cast<qint16>(value));
}

// The eight reply values of GetFreqSweep in order: three arrays, the start and step frequencies,
// the sample count, the timestamp, and the fit as a map.
struct SweepRead {
    QList<double> frequencies;
    QList<double> amplitudes;
    QList<double> phases;
    double start = 0.0;
    double step = 0.0;
    uint count = 0;
    qint64 timestamp = 0;
    QVariantMap fit;
};

// Checks the reply type and signature, then unpacks the values. A reply with other than eight
// values gives a default SweepRead, so later checks fail on its zero count rather than on
// indexing.
SweepRead ReadSweep(const AutomationRig& rig, QDBusConnection* from = nullptr)
{
    const QDBusMessage reply =
        rig.Call(QLatin1String(AutomationRig::Interface), QStringLiteral("GetFreqSweep"), {}, from);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    // adadaddduxa{sv} means three double arrays, two doubles, an unsigned count, a signed 64-bit
    // timestamp and a string-to-variant map.
    EXPECT_EQ(reply.signature(), QStringLiteral("adadaddduxa{sv}"));
    SweepRead read;
    if (reply.arguments().size() != 8)
        return read;
    const QVariantList a = reply.arguments();
    read.frequencies = qdbus_cast<QList<double>>(a[0]);
    read.amplitudes = qdbus_cast<QList<double>>(a[1]);
    read.phases = qdbus_cast<QList<double>>(a[2]);
    read.start = a[3].toDouble();
    read.step = a[4].toDouble();
    read.count = a[5].toUInt();
    read.timestamp = a[6].toLongLong();
    read.fit = qdbus_cast<QVariantMap>(a[7]);
    return read;
}

// Sets the range and step time, starts the sweep, and advances the manual clock until the model is
// idle, allowing 30 s of clock time. An ASSERT here ends only this helper, not the calling test.
void RunSweep(AutomationRig& rig, double start, double end, double step)
{
    ASSERT_EQ(rig.Method(QStringLiteral("SetSearchRange"), {start, end, step}).type(),
              QDBusMessage::ReplyMessage);
    rig.Set(QStringLiteral("SearchStepTime"), 0.02);
    ASSERT_EQ(rig.Method(QStringLiteral("FreqSweepStart")).arguments().value(0), QVariant(true));
    ASSERT_TRUE(rig.RunUntil([&] { return !rig.Model()->IsBusy(); }, 30000));
}

TEST_F(AutomationBusTest, OneCallReadsTheWholeSweep)
{
    // Nothing recorded yet: empty arrays, no fit.
    SweepRead read = ReadSweep(*rig);
    EXPECT_EQ(read.count, 0u);
    EXPECT_TRUE(read.frequencies.isEmpty());
    // Even with nothing recorded, the fit map carries its valid key, set to false.
    EXPECT_EQ(read.fit.value(QStringLiteral("valid")), QVariant(false));

    // The timestamp comes from the manual wall clock, so the fixed value set here must come back
    // unchanged.
    rig->wallClock.Set(1765600000123);  // the sweep's timestamp comes from main's wall clock
    // 150 to 160 kHz in 1 kHz steps gives 11 samples, both ends included.
    RunSweep(*rig, 150000.0, 160000.0, 1000.0);
    const CTarvik& model = *rig->Model();
    read = ReadSweep(*rig);
    ASSERT_EQ(read.count, 11u);
    ASSERT_EQ(read.frequencies.size(), 11);
    ASSERT_EQ(read.amplitudes.size(), 11);
    ASSERT_EQ(read.phases.size(), 11);
    EXPECT_EQ(read.start, model.GetSweepStartFrq());
    EXPECT_EQ(read.step, model.GetSweepStepFrq());
    EXPECT_EQ(read.timestamp, 1765600000123);
    const SweepRecord record = model.GetSweepRecord();
    for (int i = 0; i < 11; ++i) {
        // The frequency each sample was measured at: the one the box was
        // tuned to, within half a tuning step of start + i * step; phases
        // in degrees.
        EXPECT_EQ(read.frequencies[i], record.frequencies[std::size_t(i)]) << i;
        // The tolerance is half of 24e6 / 2^32, about 0.0028 Hz. 24e6 matches RefFrq in the rig's
        // machine settings.
        EXPECT_NEAR(read.frequencies[i], read.start + i * read.step, 24e6 / 4294967296.0 / 2) << i;
        EXPECT_EQ(read.amplitudes[i], model.GetSweepValue(i, 0)) << i;
        // The model keeps phases in radians and the bus sends degrees, so each model value is
        // scaled by 180/pi before the comparison.
        EXPECT_DOUBLE_EQ(read.phases[i], model.GetSweepValue(i, 1) * 180.0 / std::numbers::pi) << i;
    }
    // The same values as the value-by-value read, under both spellings.
    for (const char* name : {"GetFreqSweepReslutAt", "GetFreqSweepResultAt"}) {
        // Index 5 with selector 0, the selector GetSweepValue uses above for amplitude, so both
        // member names must return read.amplitudes[5].
        const QDBusMessage one = rig->Method(QLatin1String(name), {Short(5), Short(0)});
        ASSERT_EQ(one.type(), QDBusMessage::ReplyMessage) << name;
        EXPECT_EQ(one.arguments().front().toDouble(), read.amplitudes[5]) << name;
    }
    // The fit comes with the sweep, and alone.
    const ResonanceFitResult modelFit = model.GetSweepFit();
    EXPECT_EQ(read.fit.value(QStringLiteral("valid")), QVariant(modelFit.valid));
    EXPECT_EQ(read.fit.value(QStringLiteral("resonanceFrq")), QVariant(modelFit.resonanceFrq));
    const QDBusMessage fit = rig->Method(QStringLiteral("GetFitResult"));
    ASSERT_EQ(fit.type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(fit.signature(), QStringLiteral("a{sv}"));
    // The fit map read on its own must equal the one carried in the sweep reply.
    EXPECT_EQ(qdbus_cast<QVariantMap>(fit.arguments().front()), read.fit);
}

TEST_F(AutomationBusTest, TheFitOfASweepAcrossTheResonance)
{
    // The simulated resonance: 155 kHz, Q 250 (half width 310 Hz).
    EXPECT_EQ(rig->Get(QStringLiteral("FitValid")), QVariant(false)) << "nothing recorded yet";
    // 153 to 157 kHz in 50 Hz steps gives 81 samples, reaching 2 kHz, about six and a half
    // half-widths, to each side of 155 kHz.
    RunSweep(*rig, 153000.0, 157000.0, 50.0);
    const ResonanceFitResult expected = rig->Model()->GetSweepFit();
    ASSERT_TRUE(expected.valid) << expected.message;
    EXPECT_EQ(rig->Get(QStringLiteral("FitValid")), QVariant(true));
    EXPECT_EQ(rig->Get(QStringLiteral("FitResonanceFrq")), QVariant(expected.resonanceFrq));
    // The tolerance is f0/(20·Q) = 155000/5000 = 31 Hz, a tenth of the 310 Hz half width.
    EXPECT_NEAR(rig->Get(QStringLiteral("FitResonanceFrq")).toDouble(), 155000.0, 155000.0 / (20 * 250));
    EXPECT_EQ(rig->Get(QStringLiteral("FitQuality")), QVariant(expected.quality));
    EXPECT_EQ(rig->Get(QStringLiteral("FitQualityError")), QVariant(expected.qualityError));
    EXPECT_EQ(rig->Get(QStringLiteral("FitReducedChiSquare")), QVariant(expected.reducedChiSquare));
    const QVariantMap fit =
        qdbus_cast<QVariantMap>(rig->Method(QStringLiteral("GetFitResult")).arguments().value(0));
    EXPECT_EQ(fit.value(QStringLiteral("quality")), QVariant(expected.quality));
    // The outcome travels as a text, not as a number.
    EXPECT_EQ(fit.value(QStringLiteral("outcome")).toString().toStdString(), std::string("Fitted"));
    // samples is sent as an unsigned 32-bit value, so the expected count is cast to uint before
    // comparing.
    EXPECT_EQ(fit.value(QStringLiteral("samples")), QVariant::fromValue(static_cast<uint>(expected.samples)));
}

TEST_F(AutomationBusTest, BothSpellingsAreServedInTheirTypes)
{
    // InstrConnected is served as a 16-bit integer and IsCommunicationUp as a boolean, both from
    // the same connection state.
    EXPECT_EQ(rig->Get(QStringLiteral("InstrConnected")), Short(1));
    EXPECT_EQ(rig->Get(QStringLiteral("IsCommunicationUp")), QVariant(true));
    // Both are read-only in the historical way: a write is taken and ignored.
    EXPECT_EQ(rig->Set(QStringLiteral("IsCommunicationUp"), false).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(rig->Get(QStringLiteral("IsCommunicationUp")), QVariant(true));
    // Closing the port on the model side flips both properties at once.
    rig->Model()->ClosePort();
    EXPECT_EQ(rig->Get(QStringLiteral("InstrConnected")), Short(0));
    EXPECT_EQ(rig->Get(QStringLiteral("IsCommunicationUp")), QVariant(false));
}

// Every member the object lists answers under that name, and the object
// lists every member of the table under every spelling.
TEST_F(AutomationBusTest, IntrospectionListsExactlyWhatIsServed)
{
    // Introspect returns XML describing every interface at the object path.
    const QDBusMessage reply =
        rig->Call(QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    QXmlStreamReader xml(reply.arguments().front().toString());
    QString interface;
    std::set<std::string> listed;
    struct Listed {
        QString name;
        bool property;
        QVariantList args;
    };
    std::vector<Listed> members;
    Listed* method = nullptr;
    // Only start elements are looked at. An interface element sets the current interface, and
    // elements of any other interface are skipped.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString name = xml.attributes().value(QLatin1String("name")).toString();
        if (xml.name() == QLatin1String("interface")) {
            interface = name;
            method = nullptr;
        } else if (interface != QLatin1String(AutomationRig::Interface)) {
            continue;
        } else if (xml.name() == QLatin1String("property") || xml.name() == QLatin1String("method")) {
            members.push_back({name, xml.name() == QLatin1String("property"), {}});
            // `method` points into `members` and may be left dangling when push_back reallocates.
            // It is reassigned right after each push_back, so it only ever refers to the last
            // element.
            method = members.back().property ? nullptr : &members.back();
            listed.insert(name.toStdString());
        } else if (xml.name() == QLatin1String("signal")) {
            // A signal's args are not call inputs, so none of them are collected.
            method = nullptr;
        } else if (xml.name() == QLatin1String("arg") && method != nullptr &&
                   xml.attributes().value(QLatin1String("direction")) == QLatin1String("in")) {
            const auto type = xml.attributes().value(QLatin1String("type"));
            // Each in argument gets a probe of its listed type: "Probe" for a string, a 16-bit
            // zero for n, and 0.0 for any other type.
            method->args.push_back(type == QLatin1String("s")   ? QVariant(QStringLiteral("Probe"))
                                   : type == QLatin1String("n") ? Short(0)
                                                                : QVariant(0.0));
        }
    }
    ASSERT_FALSE(members.empty());
    for (const Listed& m : members) {
        const QDBusMessage answer =
            m.property ? rig->Call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                   {QLatin1String(AutomationRig::Interface), m.name})
                       : rig->Method(m.name, m.args);
        // Called with arguments of the listed types, every member answers;
        // some refuse the probe's values, none is unknown.
        EXPECT_NE(answer.errorName(), QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"))
            << m.name.toStdString();
        EXPECT_NE(answer.errorName(), QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"))
            << m.name.toStdString();
        // A property must return a value, while a method may answer the probe values with an
        // error.
        if (m.property) {
            EXPECT_EQ(answer.type(), QDBusMessage::ReplyMessage) << m.name.toStdString();
        }
    }
    // Checks the other direction: each table member, and its alias where it has one, appears in
    // the listing.
    for (const Table::Member& m : Table::Members()) {
        EXPECT_TRUE(listed.count(std::string(m.name))) << m.name;
        if (!m.alias.empty()) {
            EXPECT_TRUE(listed.count(std::string(m.alias))) << m.alias;
        }
    }
}

}  // namespace
