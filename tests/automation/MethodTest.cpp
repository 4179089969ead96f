/*
 * Drives the automation bus's methods against a rig that hosts the model on a simulated box with a
 * manual clock: sweep start, abort, read-back and save, the centre search, and saving and loading
 * configurations by name. Each test calls members through rig->Method, Get and Set, then polls
 * rig->RunUntil on the model until a sweep or search has ended before reading results. Answers are
 * checked against the model's own getters and against files written into the rig's scratch store.
 * The helpers send 16-bit arguments and read the boolean first argument most methods reply with.
 */
#include "AutomationRig.h"

#include "NumberText.h"

#include <QFile>

#include <filesystem>
#include <string>

namespace {

QVariant Short(int value)
{
    // Sends a D-Bus int16 rather than an int32, matching the short parameters and properties of
    // the dispatch table.
    return QVariant::fromValue(static_cast<qint16>(value));
}

bool Reply(const QDBusMessage& reply)
{
    // An error reply and a reply without arguments both count as false, so this helper cannot tell
    // a refusal from a failed call.
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().front().toBool();
}

double ResultAt(const AutomationRig& rig, int pos, int value)
{
    const QDBusMessage reply = rig.Method(QStringLiteral("GetFreqSweepReslutAt"), {Short(pos), Short(value)});
    // Even out-of-range indices must get a normal reply; the tests below expect 0.0 for them, not
    // a bus error.
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    // Returns -1.0 only when the reply carries no argument.
    return reply.arguments().isEmpty() ? -1.0 : reply.arguments().front().toDouble();
}

// Sets a sweep of 11 samples across the simulated resonance (155 kHz).
void SetSweepRange(const AutomationRig& rig)
{
    rig.Set(QStringLiteral("SearchEndFrq"), 160000.0);
    rig.Set(QStringLiteral("SearchStartFrq"), 150000.0);
    // Stepping 1 kHz across 150 to 160 kHz gives 10 intervals, so 11 samples counting both ends;
    // FreqSweepSamples is checked against 11.
    rig.Set(QStringLiteral("SearchStepFrq"), 1000.0);
    // 0.02 s is 20 ms per step in the model, so the whole sweep takes about 11 × 20 ms of the
    // manual clock.
    rig.Set(QStringLiteral("SearchStepTime"), 0.02);
}

TEST_F(AutomationBusTest, SweepStartedOverTheBusReadsBackSampleBySample)
{
    SetSweepRange(*rig);
    // ASSERT, because every later check needs a sweep that is running.
    ASSERT_TRUE(Reply(rig->Method(QStringLiteral("FreqSweepStart"))));
    // A sweep sets both the general search flag and the sweep flag.
    EXPECT_EQ(rig->Get(QStringLiteral("IsSearching")), QVariant(true));
    EXPECT_EQ(rig->Get(QStringLiteral("IsFreqSweepMeasuring")), QVariant(true));
    // A second start while one runs is refused, and so are range changes.
    EXPECT_FALSE(Reply(rig->Method(QStringLiteral("FreqSweepStart"))));
    // The reply to this refused write is not checked; the read-back below shows that the start
    // stayed at 150000.
    rig->Set(QStringLiteral("SearchStartFrq"), 140000.0);
    EXPECT_EQ(rig->Get(QStringLiteral("SearchStartFrq")), QVariant(150000.0));

    // Polls the model directly rather than the bus property, up to the rig's limit of 2000.
    ASSERT_TRUE(rig->RunUntil([&] { return !rig->Model()->IsSearching(); }, 2000));
    EXPECT_EQ(rig->Get(QStringLiteral("IsFreqSweepMeasuring")), QVariant(false));
    EXPECT_EQ(rig->Get(QStringLiteral("FreqSweepSamples")), Short(11));
    EXPECT_EQ(rig->Get(QStringLiteral("FreqSweepStartFrq")), QVariant(150000.0));
    EXPECT_EQ(rig->Get(QStringLiteral("FreqSweepEndFrq")), QVariant(160000.0));

    // Every bus value must equal the model's value exactly, so nothing may be lost converting to
    // and from the bus double.
    const CTarvik& model = *rig->Model();
    double peak = 0.0;
    for (int pos = 0; pos < 11; ++pos) {
        for (int value = 0; value < 3; ++value)
            EXPECT_EQ(ResultAt(*rig, pos, value), model.GetSweepValue(pos, value)) << pos << "," << value;
        // Only element 0 feeds the peak; across the resonance at least one sample must be
        // positive.
        peak = std::max(peak, ResultAt(*rig, pos, 0));
    }
    EXPECT_GT(peak, 0.0);

    // Out of range: element 3, the sample count itself, negative indices.
    EXPECT_EQ(ResultAt(*rig, 0, 3), 0.0);
    // Index 11 equals the sample count, one past the last sample.
    EXPECT_EQ(ResultAt(*rig, 11, 0), 0.0);
    EXPECT_EQ(ResultAt(*rig, -1, 0), 0.0);
    EXPECT_EQ(ResultAt(*rig, 0, -1), 0.0);
}

TEST_F(AutomationBusTest, SweepSavesWhereTheUserMayWrite)
{
    // Nothing recorded yet: nothing saved.
    const std::string empty = (rig->store / "empty.csv").string();
    // Before any sweep the save is refused and must not create the file.
    EXPECT_FALSE(Reply(rig->Method(QStringLiteral("FreqSweepSave"), {QString::fromStdString(empty)})));
    EXPECT_FALSE(std::filesystem::exists(empty));

    SetSweepRange(*rig);
    ASSERT_TRUE(Reply(rig->Method(QStringLiteral("FreqSweepStart"))));
    ASSERT_TRUE(rig->RunUntil([&] { return !rig->Model()->IsSearching(); }, 2000));

    // A space and a non-ASCII character check that the path crosses the bus intact.
    const std::string file = (rig->store / "Messung µ.csv").string();
    EXPECT_TRUE(Reply(rig->Method(QStringLiteral("FreqSweepSave"), {QString::fromStdString(file)})));
    const std::string text = ScratchFolder::Read(file);
    // One line per sample, so 11 newlines for the 11 samples.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 11);
    // The frequency the box was tuned to: within a tuning step of the asked one.
    EXPECT_NEAR(NumberText::ParseDouble(text.substr(0, text.find(';'))).value_or(0.0), 150000.0, 0.006)
        << text;

    // A folder that cannot exist (below a plain file) is refused.
    rig->store.Write("plain", "x");
    // A folder cannot be created below the file "plain", so the save has nowhere to write.
    const std::string blocked = (rig->store / "plain" / "sweep.csv").string();
    EXPECT_FALSE(Reply(rig->Method(QStringLiteral("FreqSweepSave"), {QString::fromStdString(blocked)})));
}

TEST_F(AutomationBusTest, SweepAndSearchAbortOverTheBus)
{
    SetSweepRange(*rig);
    ASSERT_TRUE(Reply(rig->Method(QStringLiteral("FreqSweepStart"))));
    // 60 on the manual clock is short of the 11 × 20 ms the sweep needs, so the abort comes
    // mid-sweep.
    rig->clock.Advance(60);
    ASSERT_EQ(rig->Method(QStringLiteral("FreqSweepAbort")).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(rig->Get(QStringLiteral("IsSearching")), QVariant(false));
    // The samples taken before the abort stay recorded, fewer than the 11 of a whole sweep.
    EXPECT_LT(rig->Get(QStringLiteral("FreqSweepSamples")).toInt(), 11);

    // Mode 0: the lock scan runs until aborted.
    ASSERT_TRUE(Reply(rig->Method(QStringLiteral("SearchCenterFrqStart"))));
    EXPECT_EQ(rig->Get(QStringLiteral("IsSearching")), QVariant(true));
    ASSERT_EQ(rig->Method(QStringLiteral("SearchCenterFrqAbort")).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(rig->Get(QStringLiteral("IsSearching")), QVariant(false));

    // Lock-In mode has nothing to search and says so with TRUE.
    rig->Set(QStringLiteral("OperatingMode"), Short(3));
    // The start answers true yet no search begins: IsSearching stays false.
    EXPECT_TRUE(Reply(rig->Method(QStringLiteral("SearchCenterFrqStart"))));
    EXPECT_EQ(rig->Get(QStringLiteral("IsSearching")), QVariant(false));

    // Without the box both starts are refused.
    rig->Set(QStringLiteral("OperatingMode"), Short(0));
    // Mode is set back to 0 first, so the refusals below come from the closed port alone and not
    // from Lock-In.
    rig->Model()->ClosePort();
    EXPECT_FALSE(Reply(rig->Method(QStringLiteral("SearchCenterFrqStart"))));
    EXPECT_FALSE(Reply(rig->Method(QStringLiteral("FreqSweepStart"))));
}

TEST_F(AutomationBusTest, SearchFoundOverTheBusMovesTheCentre)
{
    rig->Set(QStringLiteral("SearchEndFrq"), 170000.0);
    rig->Set(QStringLiteral("SearchStartFrq"), 140000.0);
    ASSERT_TRUE(Reply(rig->Method(QStringLiteral("SearchCenterFrqStart"))));
    // A wider 30 kHz range than the sweep tests, hence the longer limit of 10000.
    ASSERT_TRUE(rig->RunUntil([&] { return !rig->Model()->IsSearchActive(); }, 10000));
    // The search must move the centre to within 200 Hz of the simulated resonance.
    EXPECT_NEAR(rig->Get(QStringLiteral("PLLCenterFrq")).toDouble(), 155000.0, 200.0);
}

// One row: a label for failure messages, the name sent over the bus, and the answer SaveConfig
// must give.
struct ConfigCase {
    const char* what;
    QString name;
    bool saved;  // SaveConfig's answer; a refused name also loads nothing
};

TEST_F(AutomationBusTest, ConfigurationsByNameAndTheLastOne)
{
    CTarvik& model = *rig->Model();

    // An empty name is "Tarvik-LastConfig".
    model.SetCenterFrq(111111.0);
    // The value is read back rather than taken from the literal, since the model may quantise the
    // frequency.
    const double stored = model.GetCenterFrq();
    // Saved directly on the model under the last-config name; the bus then loads it with an empty
    // name.
    ASSERT_TRUE(model.SaveSettings(CTarvik::LastConfigName));
    model.SetCenterFrq(99000.0);
    EXPECT_TRUE(Reply(rig->Method(QStringLiteral("LoadConfig"), {QString()})));
    EXPECT_EQ(model.GetCenterFrq(), stored);

    const ConfigCase cases[] = {
        {"plain name", QStringLiteral("Bench 2"), true},
        {"UTF-8 name", QStringLiteral("Messplatz µ–Ω"), true},
        {"']' would end the section", QStringLiteral("bad]name"), false},
        {"line break", QStringLiteral("two\nlines"), false},
        {"trailing blank", QStringLiteral("blank "), false},
    };
    // For each name: save at 123456, move to 100000, then load. A refused name must also refuse
    // the load and leave 100000 in place.
    for (const ConfigCase& c : cases) {
        model.SetCenterFrq(123456.0);
        const double saved = model.GetCenterFrq();
        EXPECT_EQ(Reply(rig->Method(QStringLiteral("SaveConfig"), {c.name})), c.saved) << c.what;
        model.SetCenterFrq(100000.0);
        const double other = model.GetCenterFrq();
        EXPECT_EQ(Reply(rig->Method(QStringLiteral("LoadConfig"), {c.name})), c.saved) << c.what;
        EXPECT_EQ(model.GetCenterFrq(), c.saved ? saved : other) << c.what;
    }

    // The name reaches the store as UTF-8.
    QFile store(QString::fromStdString((rig->store / "user/Zelvorix/Tarvik plus.ini").string()));
    ASSERT_TRUE(store.open(QIODevice::ReadOnly));
    // The name must appear in the file as its UTF-8 bytes.
    EXPECT_TRUE(store.readAll().contains(QStringLiteral("Messplatz µ–Ω").toUtf8()));
}

TEST_F(AutomationBusTest, SaveConfigReportsAStoreThatRefusesTheWrite)
{
    // The user's store file is a folder: the store takes no write.
    const std::filesystem::path user = rig->store / "user" / "Zelvorix" / "Tarvik plus.ini";
    std::filesystem::remove(user);
    // The store file is replaced by a folder of the same name, so any write to it fails.
    std::filesystem::create_directories(user);
    EXPECT_FALSE(Reply(rig->Method(QStringLiteral("SaveConfig"), {QStringLiteral("Bench")})));
    // The empty name, which stands for the last configuration, is refused as well.
    EXPECT_FALSE(Reply(rig->Method(QStringLiteral("SaveConfig"), {QString()})));
}

}  // namespace
