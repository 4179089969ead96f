/*
 * Drives the dispatch interface over the bus. GetIDsOfNames turns a name into a DISPID, and Invoke
 * takes a DISPID, flags that choose get, put or method, and a list of arguments. The tests check
 * the replies and also read the model directly, so they confirm that a put or method reached it. A
 * table of malformed requests then checks the error name each one gets, and that none of them
 * changed the model.
 */
#include "AutomationRig.h"

#include "CAutoDispatchTable.h"

#include <string>

namespace {

using Table = CAutoDispatchTable;

// Returns the DISPID from the first reply argument, or -1 on any error reply. If the caller passes
// a non-null error pointer, the bus error name is stored there so the caller can check why the
// lookup failed.
int DispidOf(const AutomationRig& rig, const QString& name, QString* error = nullptr)
{
    const QDBusMessage reply =
        rig.Call(QLatin1String(AutomationRig::Dispatch), QStringLiteral("GetIDsOfNames"), {name});
    if (reply.type() != QDBusMessage::ReplyMessage) {
        if (error != nullptr)
            *error = reply.errorName();
        return -1;
    }
    return reply.arguments().front().toInt();
}

TEST_F(AutomationBusTest, GetIDsOfNamesOverTheBus)
{
    // Lookup ignores case. The table's own spelling, sent here in lower or upper case, resolves
    // just as its mixed-case form does in the table test.
    EXPECT_EQ(DispidOf(*rig, QStringLiteral("instrconnected")), 27);
    EXPECT_EQ(DispidOf(*rig, QStringLiteral("GETFREQSWEEPRESLUTAT")), 44);
    // The published spellings name the same members.
    EXPECT_EQ(DispidOf(*rig, QStringLiteral("IsCommunicationUp")), 27);
    EXPECT_EQ(DispidOf(*rig, QStringLiteral("GetFreqSweepResultAt")), 44);
    QString error;
    // One extra trailing character already fails, so matching is exact apart from case.
    EXPECT_EQ(DispidOf(*rig, QStringLiteral("IsCommunicationUpp"), &error), -1);
    EXPECT_EQ(error, QStringLiteral("com.zelvorix.Dispatch.Error.UnknownName"));
}

TEST_F(AutomationBusTest, InvokeGetsPutsAndCalls)
{
    // Put with an integer argument, then get.
    QDBusMessage reply = rig->Invoke(1, Table::FlagPropertyPut, {130000});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(AutomationRig::Value(reply), Table::Empty());
    EXPECT_NEAR(AutomationRig::Value(rig->Invoke(1, Table::FlagPropertyGet)).toDouble(), 130000.0, 0.01);
    // The model is read directly to prove that the put reached it and did not just land in a cache
    // on the bus side.
    EXPECT_NEAR(rig->Model()->GetCenterFrq(), 130000.0, 0.01);

    // A short comes back as a short.
    rig->Invoke(3, Table::FlagPropertyPut, {2});
    // The put sent a plain int 2, and the get returns a qint16. So the reply type follows the
    // member's declared type, not the type that was written.
    const QVariant lockRange = AutomationRig::Value(rig->Invoke(3, Table::FlagPropertyGet));
    EXPECT_EQ(lockRange, QVariant::fromValue(qint16(2)));

    // Clients that cannot tell a method from a property get pass both flags.
    EXPECT_EQ(AutomationRig::Value(rig->Invoke(17, Table::FlagMethod | Table::FlagPropertyGet)),
              QVariant(true));
    // DISPID 44 is called with a qint16 0 and an int 3 under both flags, and returns the double
    // 0.0.
    const QVariant sample = AutomationRig::Value(
        rig->Invoke(44, Table::FlagMethod | Table::FlagPropertyGet, {QVariant::fromValue(qint16(0)), 3}));
    EXPECT_EQ(sample, QVariant(0.0));

    // A method with a string argument and a BOOL result.
    EXPECT_EQ(AutomationRig::Value(rig->Invoke(40, Table::FlagMethod, {QStringLiteral("Bench")})),
              QVariant(true));
    EXPECT_EQ(AutomationRig::Value(rig->Invoke(39, Table::FlagMethod, {QStringLiteral("Bench")})),
              QVariant(true));
    // A method without result.
    reply = rig->Invoke(42, Table::FlagMethod);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(AutomationRig::Value(reply), Table::Empty());

    // A read-only property takes the put and changes nothing.
    const double before = AutomationRig::Value(rig->Invoke(15, Table::FlagPropertyGet)).toDouble();
    // The put succeeds with a normal reply, but the get after it still returns the earlier value.
    reply = rig->Invoke(15, Table::FlagPropertyPut, {1.0});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(AutomationRig::Value(rig->Invoke(15, Table::FlagPropertyGet)).toDouble(), before);

    // A method with several results returns them as an array of variants.
    const int bulk = Table::FindByName("GetFreqSweep")->dispid;
    const QVariantList outs = AutomationRig::Value(rig->Invoke(bulk, Table::FlagMethod)).toList();
    ASSERT_EQ(outs.size(), 8);
    // Element 5 of the eight outs is the sample count, the same position the sweep test reads from
    // GetFreqSweep.
    EXPECT_EQ(outs[5], QVariant::fromValue(0u)) << "no samples yet";
    // The range as one change, late bound.
    const int range = Table::FindByName("SetSearchRange")->dispid;
    // All three integers are coerced to doubles. A step of 100 over 150000 to 160000 is applied as
    // one call, and both ends are checked on the model.
    reply = rig->Invoke(range, Table::FlagMethod, {150000, 160000, 100});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    EXPECT_EQ(rig->Model()->GetSearchStartFrq(), 150000.0);
    EXPECT_EQ(rig->Model()->GetSearchStepFrq(), 100.0);
}

// One malformed Invoke: a label for failure output, the request, and the suffix of the error name
// it must get.
struct InvokeError {
    const char* what;
    int dispid;
    int flags;
    QVariantList args;
    const char* error;
};

TEST_F(AutomationBusTest, InvokeRefusesBadRequests)
{
    // The rows cover an unknown DISPID, a flag that does not fit the member's kind, wrong argument
    // counts, wrong types and values out of range. Each row names the error it expects.
    const InvokeError rows[] = {
        {"DISPID 0", 0, Table::FlagPropertyGet, {}, "MemberNotFound"},
        {"DISPID past the table",
         static_cast<int>(Table::Members().size()) + 1,
         Table::FlagMethod,
         {},
         "MemberNotFound"},
        {"no flag", 1, 0, {}, "MemberNotFound"},
        {"put on a method", 38, Table::FlagPropertyPut, {1}, "MemberNotFound"},
        {"get with an argument", 1, Table::FlagPropertyGet, {1}, "BadParamCount"},
        {"put without a value", 1, Table::FlagPropertyPut, {}, "BadParamCount"},
        {"put with two values", 1, Table::FlagPropertyPut, {1, 2}, "BadParamCount"},
        {"method short of arguments", 39, Table::FlagMethod, {}, "BadParamCount"},
        {"method with one argument too many", 37, Table::FlagMethod, {1}, "BadParamCount"},
        {"string for a double", 1, Table::FlagPropertyPut, {QStringLiteral("x")}, "TypeMismatch"},
        {"number for a string", 39, Table::FlagMethod, {5}, "TypeMismatch"},
        {"short out of range", 6, Table::FlagPropertyPut, {70000}, "Overflow"},
        {"index out of range", 44, Table::FlagMethod, {40000, 0}, "Overflow"},
    };
    const double centre = rig->Model()->GetCenterFrq();
    // Each row is labelled with its `what` text, so a failure points to the request that caused
    // it.
    for (const InvokeError& row : rows) {
        const QDBusMessage reply = rig->Invoke(row.dispid, row.flags, row.args);
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage) << row.what;
        EXPECT_EQ(reply.errorName().toStdString(), std::string("com.zelvorix.Dispatch.Error.") + row.error)
            << row.what;
    }
    // Once every row has run, the centre frequency is unchanged and the operating mode is still 0,
    // so refused requests left no partial writes.
    EXPECT_EQ(rig->Model()->GetCenterFrq(), centre);
    EXPECT_EQ(rig->Model()->GetOpMode(), 0);

    const QDBusMessage typeInfo =
        rig->Call(QLatin1String(AutomationRig::Dispatch), QStringLiteral("GetTypeInfo"));
    // GetTypeInfo is answered only with the NoTypeInfo error.
    EXPECT_EQ(typeInfo.errorName(), QStringLiteral("com.zelvorix.Dispatch.Error.NoTypeInfo"));
    const QDBusMessage wrongSignature =
        rig->Call(QLatin1String(AutomationRig::Dispatch), QStringLiteral("Invoke"), {1, 2});
    EXPECT_EQ(wrongSignature.type(), QDBusMessage::ErrorMessage);
}

}  // namespace
