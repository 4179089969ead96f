// One rule set: the same bad values through every front (the bus, a console
// job, the main window's entry fields) are answered with the model's own
// refusal, kind and reason, and change nothing. The cases are shared with
// the Python client's tests (tests/support/RefusalCases.json).
#include "AutomationRig.h"

#include "CAutoDispatchTable.h"
#include "CConsoleJob.h"
#include "CEntryField.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace {

using Table = CAutoDispatchTable;

// Error name for a refused value; a case of kind Busy expects the bus object's BusyError instead.
constexpr const char* InvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";

QJsonArray Cases()
{
    // Falls back to the current folder when the variable is unset.
    const char* source = std::getenv("TARVIK_SOURCE_DIR");
    QFile file(QString::fromUtf8(source != nullptr ? source : ".") +
               QStringLiteral("/tests/support/RefusalCases.json"));
    // If the open fails, the failure is recorded and the parse below yields an empty array, so no
    // case runs.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("cases")).toArray();
}

// JSON holds no NaN: the text "nan" stands for it.
double Number(const QJsonValue& value)
{
    // Any string becomes NaN here; BusValue passes other strings on as text before reaching this.
    return value.isString() ? std::numeric_limits<double>::quiet_NaN() : value.toDouble();
}

// A value of the type the bus member takes.
QVariant BusValue(const QJsonValue& value, Table::Type type)
{
    // A string other than "nan" goes out as text, whatever the member's type; a "nan" for a short
    // member falls through to toInt and sends 0.
    if (value.isString() && value.toString() != QStringLiteral("nan"))
        return value.toString();
    if (type == Table::Type::Short)
        return QVariant::fromValue(static_cast<qint16>(value.toInt()));
    return Number(value);
}

QDBusMessage DriveBus(const AutomationRig& rig, const QJsonObject& bus)
{
    // A case drives either a property write or a method call, never both.
    if (bus.contains(QStringLiteral("property"))) {
        const QString name = bus.value(QStringLiteral("property")).toString();
        const Table::Member* member = Table::FindExact(name.toStdString(), Table::Kind::Property);
        EXPECT_NE(member, nullptr) << name.toStdString();
        return rig.Set(name, BusValue(bus.value(QStringLiteral("value")), member->type));
    }
    const QString name = bus.value(QStringLiteral("method")).toString();
    const Table::Member* member = Table::FindExact(name.toStdString(), Table::Kind::Method);
    EXPECT_NE(member, nullptr) << name.toStdString();
    QVariantList args;
    const QJsonArray values = bus.value(QStringLiteral("args")).toArray();
    for (qsizetype i = 0; i < values.size(); ++i)
        args.push_back(BusValue(values[i], member->params[static_cast<std::size_t>(i)].type));
    return rig.Method(name, args);
}

// Options missing from the JSON keep the Request's defaults; "range" is a two-element array of
// start and end.
CConsoleJob::Request ConsoleRequest(const QJsonObject& console)
{
    CConsoleJob::Request request;
    if (console.contains(QStringLiteral("center")))
        request.center = Number(console.value(QStringLiteral("center")));
    if (console.contains(QStringLiteral("range"))) {
        request.rangeStart = Number(console.value(QStringLiteral("range")).toArray()[0]);
        request.rangeEnd = Number(console.value(QStringLiteral("range")).toArray()[1]);
    }
    if (console.contains(QStringLiteral("step")))
        request.step = Number(console.value(QStringLiteral("step")));
    if (console.contains(QStringLiteral("stepTimeMs")))
        request.stepTimeMs = console.value(QStringLiteral("stepTimeMs")).toInt();
    if (console.contains(QStringLiteral("config")))
        request.config = console.value(QStringLiteral("config")).toString().toStdString();
    return request;
}

// Runs a console job's settings step; its status and what it said.
std::pair<std::optional<int>, std::string> DriveConsole(CTarvik& model, const CConsoleJob::Request& request)
{
    // The job writes to a temporary file, which is read back once the job is gone.
    std::FILE* out = std::tmpfile();
    std::optional<int> status;
    {
        CConsoleJob job(
            model, [](std::function<void()>) {}, request, out, [&status](int s) { status = s; });
        job.Start();
        // No status after Start means the job went past its settings step; the abort ends it
        // before it leaves scope.
        if (!status)
            job.Abort();
    }
    std::fflush(out);
    // At most 4096 bytes of output are read; anything beyond that is cut off.
    std::string text(4096, '\0');
    std::rewind(out);
    text.resize(std::fread(text.data(), 1, text.size(), out));
    std::fclose(out);
    return {status, text};
}

TEST_F(AutomationBusTest, EveryFrontAnswersABadValueWithTheModelsRefusal)
{
    CTarvik& model = *rig->Model();
    CTarvikAppDlg& dialog = *rig->dialog;
    dialog.show();  // keys reach the fields of a shown window
    for (const QJsonValue& entry : Cases()) {
        const QJsonObject c = entry.toObject();
        const std::string what = c.value(QStringLiteral("what")).toString().toStdString();
        const std::string reason = c.value(QStringLiteral("reason")).toString().toStdString();
        const bool busy = c.value(QStringLiteral("kind")).toString() == QStringLiteral("Busy");
        // Each case starts from the same ordered search range, 150000 to 151000 in steps of 100.
        ASSERT_EQ(rig->Method(QStringLiteral("SetSearchRange"), {150000.0, 151000.0, 100.0}).type(),
                  QDBusMessage::ReplyMessage);
        // "busy" asks for a running sweep so that the model refuses with Busy; "kind" above names
        // the refusal the fronts must report.
        if (c.value(QStringLiteral("busy")).toBool()) {
            ASSERT_TRUE(model.StartFreqSweep()) << what;
        }
        // Every front is checked against this snapshot; a refused value must leave all settings
        // equal to it.
        const InstrumentSettings before = model.GetSettings();

        // The bus: the error names the member, then the model's reason.
        const QDBusMessage reply = DriveBus(*rig, c.value(QStringLiteral("bus")).toObject());
        EXPECT_EQ(reply.errorName().toStdString(),
                  busy ? std::string(CAutomationBusObject::BusyError) : std::string(InvalidArgs))
            << what;
        // The message has the form "<name>: <reason>", so finding ": " plus the reason checks the
        // reason's text.
        EXPECT_NE(reply.errorMessage().toStdString().find(": " + reason), std::string::npos)
            << what << ": " << reply.errorMessage().toStdString();
        EXPECT_EQ(model.GetSettings(), before) << what << " (bus)";

        // A console job: the option, then the model's reason; exit status 2.
        if (c.contains(QStringLiteral("console"))) {
            const auto [status, text] =
                DriveConsole(model, ConsoleRequest(c.value(QStringLiteral("console")).toObject()));
            EXPECT_EQ(status, std::optional<int>(CConsoleJob::RefusedStatus)) << what << ": " << text;
            EXPECT_NE(text.find(": " + reason), std::string::npos) << what << ": " << text;
            EXPECT_EQ(model.GetSettings(), before) << what << " (console)";
        }

        // The main window: the field's label, then the model's reason.
        if (c.contains(QStringLiteral("dialog"))) {
            const QJsonObject typed = c.value(QStringLiteral("dialog")).toObject();
            // The field is found by the object name given in the case.
            auto* field = dialog.findChild<CEntryField*>(typed.value(QStringLiteral("field")).toString());
            ASSERT_NE(field, nullptr) << what;
            field->setFocus();
            // Select everything so that the typed text replaces the field's old contents; Return
            // then commits it.
            field->selectAll();
            QTest::keyClicks(field, typed.value(QStringLiteral("text")).toString());
            QTest::keyClick(field, Qt::Key_Return);
            EXPECT_NE(dialog.Message().toStdString().find(": " + reason), std::string::npos)
                << what << ": " << dialog.Message().toStdString();
            EXPECT_EQ(model.GetSettings(), before) << what << " (window)";
        }

        // Ends any sweep a busy case started and waits until the model is idle, so the next case's
        // SetSearchRange is not refused as busy.
        model.AbortFreqSweep();
        ASSERT_TRUE(rig->RunUntil([&] { return !model.IsBusy(); }, 5000)) << what;
    }
}

}  // namespace
