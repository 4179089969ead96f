// What the bus refuses: values the instrument does not accept, wrong types,
// and changes while a sweep or search runs. Every refusal names the member
// and leaves the value as it was.
#include "AutomationRig.h"

#include "CAutoDispatchTable.h"

#include <cmath>
#include <limits>
#include <string>

namespace {

using Table = CAutoDispatchTable;

// Every property and method refusal below must come back under this standard D-Bus error name.
constexpr const char* InvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";

// Wraps the value as qint16 so the variant carries the 16-bit integer type that short-valued
// members such as StatusCheckRate take; Short(-1) stays -1.
QVariant Short(int value)
{
    return QVariant::fromValue(static_cast<qint16>(value));
}

// One property row: a label for failure output, the member written, the value offered, and a
// fragment the error text must contain.
struct Refusal {
    const char* what;
    const char* name;
    QVariant write;
    const char* reason;  // part of the error text after the member's name
};

TEST_F(AutomationBusTest, NonsenseIsRefusedNamingTheMemberAndTheValueStays)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The default range is 10 kHz to 1 MHz in steps of 1 kHz.
    const Refusal rows[] = {
        {"NaN centre", "PLLCenterFrq", nan, "not a finite number"},
        {"infinite centre", "PLLCenterFrq", inf, "not a finite number"},
        {"NaN offset", "PLLOffsetFrq", nan, "not a finite number"},
        {"infinite phase", "PLLPhaseShift", -inf, "not a finite number"},
        {"NaN step time", "SearchStepTime", nan, "not a finite number"},
        {"zero calibration", "CalibQuartzFrq", 0.0, "greater than 0"},
        {"negative phase calibration", "CalibPhaseCoeff", -4.5, "greater than 0"},
        {"NaN amplitude calibration", "CalibAmplCoeff", nan, "not a finite number"},
        {"huge reference clock", "CalibQuartzFrq", 1e308, "outside 1e+06 to 1e+08 Hz"},
        {"tiny reference clock", "CalibQuartzFrq", 5e-324, "outside"},
        {"huge phase calibration", "CalibPhaseCoeff", 1e6, "outside 0.01 to 100 V"},
        {"tiny amplitude calibration", "CalibAmplCoeff", 1e-9, "outside"},
        {"check rate 0", "StatusCheckRate", Short(0), "status check period"},
        {"check rate below the floor", "StatusCheckRate", Short(49), "status check period"},
        {"negative check rate", "StatusCheckRate", Short(-1), "status check period"},
        {"step 0", "SearchStepFrq", 0.0, "step must be greater than 0"},
        {"negative step", "SearchStepFrq", -5.0, "step must be greater than 0"},
        {"NaN step", "SearchStepFrq", nan, "not a finite number"},
        {"start at the end", "SearchStartFrq", 1e6, "start must lie below the end"},
        {"start above the end", "SearchStartFrq", 2e6, "start must lie below the end"},
        {"end below the start", "SearchEndFrq", 5000.0, "start must lie below the end"},
        {"infinite end", "SearchEndFrq", inf, "not a finite number"},
        {"text for a frequency", "PLLCenterFrq", QStringLiteral("120 kHz"), "Type mismatch"},
        {"text for a flag", "InputAutoGain", QStringLiteral("yes"), "Type mismatch"},
        {"number out of a short's range", "OperatingMode", 70000, "Out of present range"},
    };
    // Each value is read before the write so that, after the refusal, it can be compared with what
    // was there. The text must start with the member name and a colon, as in "PLLCenterFrq: not a
    // finite number".
    for (const Refusal& row : rows) {
        const QString name = QLatin1String(row.name);
        const QVariant before = rig->Get(name);
        const QDBusMessage reply = rig->Set(name, row.write);
        EXPECT_EQ(reply.errorName().toStdString(), InvalidArgs) << row.what;
        EXPECT_TRUE(reply.errorMessage().startsWith(name + QStringLiteral(": ")))
            << row.what << ": " << reply.errorMessage().toStdString();
        EXPECT_TRUE(reply.errorMessage().contains(QLatin1String(row.reason)))
            << row.what << ": " << reply.errorMessage().toStdString();
        EXPECT_EQ(rig->Get(name), before) << row.what;
    }
    // The model never saw them.
    EXPECT_EQ(rig->Model()->GetCheckRate(), 300);
    // Checked on the model itself rather than over the bus: the check rate stays 300 although 0,
    // 49 and -1 were offered, and 24 MHz lies inside the 1e6 to 1e8 Hz range quoted above.
    EXPECT_EQ(rig->Model()->GetRefFrq(), 24000000.0);
    EXPECT_EQ(rig->Model()->GetSearchStepFrq(), 1000.0);
}

// Same shape for methods: the arguments go in order, and the error text starts with the method
// name.
struct MethodRefusal {
    const char* what;
    const char* method;
    QVariantList args;
    const char* reason;
};

TEST_F(AutomationBusTest, MethodsRefuseNonsenseToo)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 150000 to 150000 is an empty range and is refused like a start above the end. 201 characters
    // is one past the 200-character limit for configuration names.
    const MethodRefusal rows[] = {
        {"range start at its end",
         "SetSearchRange",
         {150000.0, 150000.0, 100.0},
         "start must lie below the end"},
        {"range step 0", "SetSearchRange", {150000.0, 160000.0, 0.0}, "step must be greater than 0"},
        {"NaN range", "SetSearchRange", {nan, 160000.0, 100.0}, "not a finite number"},
        {"range of text", "SetSearchRange", {QStringLiteral("a"), 1.0, 1.0}, "Type mismatch"},
        {"over-long configuration name", "LoadConfig", {QString(201, QLatin1Char('x'))}, "longer than 200"},
        {"configuration name with a line break", "SaveConfig", {QStringLiteral("a\nb")}, "control character"},
        {"a number for a name", "LoadConfig", {5}, "Type mismatch"},
        {"an index of text", "GetFreqSweepResultAt", {QStringLiteral("0"), Short(0)}, "Type mismatch"},
    };
    // A snapshot of all settings, compared after the loop, shows that no refused call changed any
    // setting, not just the ones named in the rows.
    const InstrumentSettings before = rig->Model()->GetSettings();
    for (const MethodRefusal& row : rows) {
        const QDBusMessage reply = rig->Method(QLatin1String(row.method), row.args);
        EXPECT_EQ(reply.errorName().toStdString(), InvalidArgs) << row.what;
        EXPECT_TRUE(reply.errorMessage().startsWith(QLatin1String(row.method)))
            << row.what << ": " << reply.errorMessage().toStdString();
        EXPECT_TRUE(reply.errorMessage().contains(QLatin1String(row.reason)))
            << row.what << ": " << reply.errorMessage().toStdString();
    }
    EXPECT_EQ(rig->Model()->GetSettings(), before);
}

TEST_F(AutomationBusTest, LateBoundRefusalsAnswerTheSameErrors)
{
    // Invoke takes the late-bound path with a member number and a put flag. Member 1 answers with
    // the PLLCenterFrq name and the same wording as the property path.
    const QDBusMessage nan =
        rig->Invoke(1, Table::FlagPropertyPut, {std::numeric_limits<double>::quiet_NaN()});
    EXPECT_EQ(nan.errorName().toStdString(), InvalidArgs);
    EXPECT_EQ(nan.errorMessage(), QStringLiteral("PLLCenterFrq: not a finite number"));
    // Member 47 cannot be written, so it answers with the read-only error rather than InvalidArgs.
    const QDBusMessage readOnly = rig->Invoke(47, Table::FlagPropertyPut, {5.0});
    EXPECT_EQ(readOnly.errorName(), QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly"));
}

TEST_F(AutomationBusTest, ARunningSweepRefusesWhatWouldChangeIt)
{
    CTarvik& model = *rig->Model();
    // 150 kHz to 160 kHz in 1 kHz steps gives 11 points, the count checked after the sweep ends.
    ASSERT_EQ(rig->Method(QStringLiteral("SetSearchRange"), {150000.0, 160000.0, 1000.0}).type(),
              QDBusMessage::ReplyMessage);
    // Saves a configuration named Other so that LoadConfig and SaveConfig below name one that
    // exists and are refused only because of the running sweep; the same load succeeds at the end.
    ASSERT_TRUE(model.SaveSettings("Other"));
    // The sweep must be running before the refusals are tried; FreqSweepStart answers true when it
    // starts one.
    ASSERT_TRUE(rig->Method(QStringLiteral("FreqSweepStart")).arguments().value(0).toBool());
    const InstrumentSettings during = model.GetSettings();

    const QString busy = QLatin1String(CAutomationBusObject::BusyError);
    struct BusyCase {
        const char* name;
        QVariant value;
    };
    const BusyCase sets[] = {
        {"PLLCenterFrq", 120000.0},  {"PLLOffsetFrq", 10.0},        {"PLLPhaseShift", 0.5},
        {"OperatingMode", Short(2)}, {"PLLLockRangeSel", Short(1)}, {"InputGainSel", Short(1)},
        {"InputAutoGain", true},     {"OutputGainSel", Short(3)},   {"SearchStartFrq", 140000.0},
        {"TipGuardActive", false},   {"SearchStepTime", 0.5},       {"CalibQuartzFrq", 24000001.0},
    };
    // Each write must fail with the busy error, whose text is the member name followed by the
    // fixed reason.
    for (const BusyCase& c : sets) {
        const QDBusMessage reply = rig->Set(QLatin1String(c.name), c.value);
        EXPECT_EQ(reply.errorName(), busy) << c.name;
        EXPECT_EQ(reply.errorMessage(),
                  QLatin1String(c.name) + QStringLiteral(": a search or sweep is running"))
            << c.name;
    }
    for (const char* method : {"LoadConfig", "SaveConfig"})
        EXPECT_EQ(rig->Method(QLatin1String(method), {QStringLiteral("Other")}).errorName(), busy) << method;
    EXPECT_EQ(rig->Method(QStringLiteral("SetSearchRange"), {1000.0, 2000.0, 10.0}).errorName(), busy);
    // The late-bound put on member 1 is refused while busy, just as the property write is.
    EXPECT_EQ(rig->Invoke(1, Table::FlagPropertyPut, {120000.0}).errorName(), busy);
    EXPECT_EQ(model.GetSettings(), during);

    // What does not touch the measurement still works: reads, the UI
    // flags, the output polarity, the check rate (the model applies it when
    // the sweep ends), a second start (FALSE), the abort.
    EXPECT_EQ(rig->Set(QStringLiteral("ShowSearch"), false).type(), QDBusMessage::ReplyMessage);
    // The check rate is accepted during the sweep, and the model reports 500 at once.
    EXPECT_EQ(rig->Set(QStringLiteral("StatusCheckRate"), Short(500)).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(model.GetCheckRate(), 500);
    EXPECT_EQ(rig->Set(QStringLiteral("OutputPosPolarity"), false).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(rig->Get(QStringLiteral("IsFreqSweepMeasuring")), QVariant(true));
    // A second start while a sweep runs answers false instead of an error.
    EXPECT_EQ(rig->Method(QStringLiteral("FreqSweepStart")).arguments().value(0), QVariant(false));
    // Pumps events until the model is idle, within a limit of 5000; the sweep then holds 11
    // points, 150000, 151000 up to 160000.
    ASSERT_TRUE(rig->RunUntil([&] { return !model.IsBusy(); }, 5000));
    EXPECT_EQ(model.GetSweepCount(), 11u);

    // Afterwards the same calls go through.
    EXPECT_EQ(rig->Set(QStringLiteral("PLLCenterFrq"), 120000.0).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(rig->Method(QStringLiteral("LoadConfig"), {QStringLiteral("Other")}).type(),
              QDBusMessage::ReplyMessage);
}

// SetSearchRange sets start, end and step together. Writing SearchStartFrq 1.5e6 alone would be
// refused, because it lies above the current end.
TEST_F(AutomationBusTest, SearchRangeIsOneChange)
{
    CTarvik& model = *rig->Model();
    // Far above the old range, in one call: no order to get right.
    ASSERT_EQ(rig->Method(QStringLiteral("SetSearchRange"), {1.5e6, 1.6e6, 500.0}).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_EQ(model.GetSearchStartFrq(), 1.5e6);
    EXPECT_EQ(model.GetSearchEndFrq(), 1.6e6);
    EXPECT_EQ(model.GetSearchStepFrq(), 500.0);
    // And back below it; a step too fine for the sample limit is widened
    // once, for the whole range.
    ASSERT_EQ(rig->Method(QStringLiteral("SetSearchRange"), {20000.0, 40000.0, 1.0}).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_EQ(model.GetSearchStartFrq(), 20000.0);
    EXPECT_EQ(model.GetSearchEndFrq(), 40000.0);
    // A 1 Hz step over 20 kHz would need 20000 steps. The widened step must leave more than 1000
    // and at most 1023 steps, so it lies from about 19.55 Hz up to just under 20 Hz.
    EXPECT_LE((40000.0 - 20000.0) / model.GetSearchStepFrq(), 1023.0);
    EXPECT_GT((40000.0 - 20000.0) / model.GetSearchStepFrq(), 1000.0);
}

}  // namespace
