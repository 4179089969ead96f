// The program without a window: where no display opens, as a server on the
// bus that exits when it cannot serve, and as a console job that Ctrl-C
// aborts at any step. Each case runs the real program as a child process
// and waits for what it prints, bounded, never for a fixed time.

#include "CConsoleJob.h"
#include "CDBusAutomationServer.h"
#include "CTarvikAppDlg.h"
#include "ProgramRig.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

// Reads a child's standard output and error as they come.
class Child {
public:
    // The environment is fixed before Start, so each case decides its display and bus variables
    // when it builds the Child.
    explicit Child(const QProcessEnvironment& env) { m_process.setProcessEnvironment(env); }
    ~Child()
    {
        // A child that already ended needs nothing. One still running is killed and reaped, so no
        // program outlives its case while holding a bus name or a file into the next one.
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(StartLimitMs);
    }

    // This reports only whether the process launched within StartLimitMs. Whether the program then
    // did its work is left to Finish and the Wait calls.
    bool Start(const QStringList& args, const QString& program = Program())
    {
        m_process.start(program, args);
        return m_process.waitForStarted(StartLimitMs);
    }
    // Waits until standard output has shown `text` (false at the limit or
    // when the program ended first).
    bool WaitForOutput(const char* text, int limitMs = StartLimitMs)
    {
        // Goes through Out, so whatever the wait reads stays in m_out for later checks by the
        // caller.
        return WaitFor(&Child::Out, text, limitMs);
    }
    // The same for standard error.
    bool WaitForError(const char* text, int limitMs = StartLimitMs)
    {
        return WaitFor(&Child::Err, text, limitMs);
    }
    // The exit status, or none when the program was still running at the limit.
    std::optional<int> Finish(int limitMs = StartLimitMs)
    {
        // A running child gets up to limitMs, and a child that already ended is read at once.
        // Example: Finish(50) on a running program gives none after 50 ms, which the name-race
        // loop below uses as a short poll.
        if (Running() && !m_process.waitForFinished(limitMs))
            return std::nullopt;
        // A child ended by a signal or a crash gives none as well, so it never equals an expected
        // status such as 0 or 3.
        if (m_process.exitStatus() != QProcess::NormalExit)
            return std::nullopt;
        return m_process.exitCode();
    }
    bool Running() const { return m_process.state() != QProcess::NotRunning; }
    // Only to the running child by its id (never 0: that is the whole group).
    void Signal(int signal) const
    {
        const qint64 pid = m_process.processId();
        if (Running() && pid > 0)
            ::kill(static_cast<pid_t>(pid), signal);
    }

    // Each call appends what arrived since the previous call, so the buffer holds everything the
    // child wrote so far and a later search still sees early lines.
    const QByteArray& Out()
    {
        m_out += m_process.readAllStandardOutput();
        return m_out;
    }
    const QByteArray& Err()
    {
        m_err += m_process.readAllStandardError();
        return m_err;
    }

private:
    // channel is Out or Err. Calling it each turn pulls in new bytes before the search.
    bool WaitFor(const QByteArray& (Child::*channel)(), const char* text, int limitMs)
    {
        QElapsedTimer clock;
        clock.start();
        // The text is searched before the end is checked, so a line written just before the
        // program exited still counts.
        while (!(this->*channel)().contains(text)) {
            if (m_process.state() == QProcess::NotRunning || clock.elapsed() > limitMs)
                return false;
            // Each wait lasts at most 100 ms, so the limit is checked at least that often even
            // while the child is silent.
            m_process.waitForReadyRead(100);
        }
        return true;
    }

    QProcess m_process;
    QByteArray m_out;
    QByteArray m_err;
};

class HeadlessProgram : public ProgramRunTest {
protected:
    // No display of any kind, as over SSH.
    static void RemoveDisplay(QProcessEnvironment& env)
    {
        // All three are removed, so the program finds neither an explicit platform nor an X11 or
        // Wayland display.
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QString::fromLatin1(name));
    }

    // The last configuration's value `name` as the program stored it.
    static std::string StoredValue(const ProgramHome& home, const std::string& name)
    {
        // Reads the user configuration file the program wrote in the scratch folder. An empty
        // result means the section or the key was not found.
        const std::string text = ScratchFolder::Read(home.scratch / "user/Zelvorix/tarvik-plus.ini");
        const std::size_t section = text.find("[Instrument Configuration\\Tarvik-LastConfig]");
        if (section == std::string::npos)
            return {};
        // The key is matched only at the start of a line after the section header, so a longer key
        // ending in this name does not match.
        const std::size_t at = text.find("\n" + name + "=", section);
        if (at == std::string::npos)
            return {};
        // Skips the newline and the equals sign. For CenterFrq, at points at the newline, and
        // begin is at + 9 + 2, the first character of the value.
        const std::size_t begin = at + name.size() + 2;
        // With no newline after the value, find gives npos, and substr takes the rest of the file.
        return text.substr(begin, text.find('\n', begin) - begin);
    }

    // A program started with `arguments` on a bus that goes and comes back.
    void LoseTheBusAndServeAgain(const QStringList& arguments);
};

TEST_F(HeadlessProgram, WithoutDisplayOrCalibrationTheProgramServesAndEnds)
{
    struct Case {
        const char* what;
        bool offscreen;
        const char* frontLine;  // on standard error; empty: none expected
    };
    // The first case has no display at all and must print its console notice. The second keeps the
    // environment's platform and checks only that the missing calibration does not stop the
    // program from ending.
    const Case cases[] = {
        {"no display at all: console", false, "Console mode: no display"},
        {"offscreen window: no box to wait on", true, ""},
    };
    for (const Case& c : cases) {
        ProgramHome home;
        // Removing the machine configuration leaves the program without calibration, the state
        // whose message is checked below.
        std::filesystem::remove(home.scratch / "machine/Zelvorix/tarvik-plus.ini");
        if (!c.offscreen)
            RemoveDisplay(home.env);
        PrivateBus bus;
        ASSERT_TRUE(bus.Start(home));
        const QProcessEnvironment env = home.WithBus(bus.Address());

        Child program(env);
        QElapsedTimer clock;
        clock.start();
        // --exit-after 2000 makes the program end by itself, so Finish can expect status 0 and not
        // a signal.
        ASSERT_TRUE(program.Start(
            {QStringLiteral("--simulate"), QStringLiteral("--exit-after"), QStringLiteral("2000")}));
        // An owned bus name shows the server is up. The elapsed time is printed as a figure and is
        // not checked.
        ASSERT_TRUE(bus.WaitForOwner(true)) << c.what << ": " << program.Err().toStdString();
        std::printf("[ figure ] %s: bus name owned %lld ms after the start\n", c.what,
                    static_cast<long long>(clock.elapsed()));
        EXPECT_TRUE(bus.Get("IsConnected").toBool()) << c.what;

        EXPECT_EQ(program.Finish(), std::optional<int>(0)) << c.what;
        const QByteArray errors = program.Err();
        // Only the first 30 bytes of the calibration text are compared, so the check holds even if
        // the rest of the message differs.
        EXPECT_TRUE(errors.contains(QByteArray(CTarvikAppDlg::NoCalibrationText).left(30)))
            << c.what << ": " << errors.toStdString();
        // An empty frontLine skips this check. Otherwise the line must appear exactly once, not
        // repeated.
        if (*c.frontLine != '\0') {
            EXPECT_EQ(errors.count(c.frontLine), 1) << c.what << ": " << errors.toStdString();
        }
    }
}

TEST_F(HeadlessProgram, AServerThatCannotServeEndsAtOnceSayingWhy)
{
    ProgramHome home;
    RemoveDisplay(home.env);
    const QStringList serve{QStringLiteral("--simulate"), QStringLiteral("--serve")};

    // No bus at all.
    Child lonely(home.WithBus(home.NoBus()));
    // With no bus address the server cannot serve. It must end with status 3 and say why once.
    ASSERT_TRUE(lonely.Start(serve));
    EXPECT_EQ(lonely.Finish(), std::optional<int>(3));
    EXPECT_EQ(lonely.Err().count(CDBusAutomationServer::NoBusText), 1) << lonely.Err().toStdString();

    PrivateBus bus;
    ASSERT_TRUE(bus.Start(home));
    const QProcessEnvironment env = home.WithBus(bus.Address());
    Child first(env);
    ASSERT_TRUE(first.Start(serve));
    // The first server must own the name before the second starts, or the second could win the
    // claim.
    ASSERT_TRUE(bus.WaitForOwner(true)) << first.Err().toStdString();

    // The name is taken: a second server ends, the first goes on.
    Child second(env);
    ASSERT_TRUE(second.Start(serve));
    // The second ends with the same status 3, while IsConnected still answers from the first.
    EXPECT_EQ(second.Finish(), std::optional<int>(3));
    EXPECT_EQ(second.Err().count(CDBusAutomationServer::NameTakenText), 1) << second.Err().toStdString();
    EXPECT_TRUE(bus.Get("IsConnected").toBool());
    // So does a window the bus started for a client that the first serves.
    QProcessEnvironment windowEnv = env;
    windowEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    Child window(windowEnv);
    // -Automation with an offscreen platform is a window as the bus would start it for a client.
    // The name is already owned, so it also ends with status 3.
    ASSERT_TRUE(window.Start({QStringLiteral("-Automation"), QStringLiteral("--simulate")}));
    EXPECT_EQ(window.Finish(), std::optional<int>(3));
    EXPECT_EQ(window.Err().count(CDBusAutomationServer::NameTakenText), 1) << window.Err().toStdString();

    // The bus goes away: the server ends too.
    bus.Stop();
    // After the daemon stops, the first server must end with status 3 and report the lost bus
    // exactly once.
    EXPECT_EQ(first.Finish(), std::optional<int>(3));
    EXPECT_EQ(first.Err().count(CDBusAutomationServer::BusLostText), 1) << first.Err().toStdString();
}

// The programs this bus started: the daemon hands each the address it was
// started from (DBUS_STARTER_ADDRESS) and detaches it from itself.
std::vector<int> StartedByBus(const QString& address)
{
    std::vector<int> pids;
    const std::string program = Program().toStdString();
    const std::string starter = "DBUS_STARTER_ADDRESS=" + address.toStdString();
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Only all-digit entries in /proc are processes. Others, such as self, are skipped.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code error;
        // With an error code, a link that cannot be read, such as another user's process, gives an
        // empty path and is skipped instead of throwing.
        if (std::filesystem::read_symlink(entry.path() / "exe", error) != program)
            continue;
        // /proc environ holds the entries separated by NUL bytes.
        const std::string environment = ScratchFolder::Read(entry.path() / "environ");
        // The appended NUL ties the match to the end of an entry, so an address that only begins
        // with this one is not counted.
        if (environment.find(starter + '\0') != std::string::npos)
            pids.push_back(std::stoi(name));
    }
    return pids;
}

TEST_F(HeadlessProgram, AClientAskingWhileTheProgramStartsLeavesNoExtraInstance)
{
    ProgramHome home;
    RemoveDisplay(home.env);
    PrivateBus bus;
    ASSERT_TRUE(bus.Start(home));
    const QProcessEnvironment env = home.WithBus(bus.Address());
    // A first start registers the program with the bus.
    {
        Child first(env);
        // --exit-after 200 lets this first run end on its own with status 0. The block destroys it
        // before the rounds begin.
        ASSERT_TRUE(
            first.Start({QStringLiteral("--serve"), QStringLiteral("--exit-after"), QStringLiteral("200")}));
        ASSERT_EQ(first.Finish(), std::optional<int>(0)) << first.Err().toStdString();
    }
    // Five rounds, because which process wins the name can differ from one round to the next.
    for (int round = 0; round < 5; ++round) {
        Child server(env);
        ASSERT_TRUE(server.Start({QStringLiteral("--serve")}));
        // Asked at once: the bus may start a second instance for it.
        EXPECT_TRUE(bus.Get("IsConnected", StartLimitMs).toBool()) << round;
        // Whichever lost the race for the name ends at once: one instance is left.
        const auto instances = [&] {
            // Counts the instances the bus started, plus ours if it is still running. The round
            // passes when exactly one is left.
            return StartedByBus(bus.Address()).size() + (server.Running() ? 1 : 0);
        };
        QElapsedTimer clock;
        clock.start();
        // Polls in steps of 50 ms for up to StartLimitMs. Finish returns early once ours ends.
        while (instances() != 1 && clock.elapsed() < StartLimitMs)
            server.Finish(50);  // a bounded wait for our instance, if it is the one to go
        EXPECT_EQ(instances(), 1u) << "round " << round;
        // If ours is the one that ended, it lost the race for the name and must have left with
        // status 3.
        if (!server.Running()) {
            EXPECT_EQ(server.Finish(), std::optional<int>(3)) << "round " << round;
        }
        const std::vector<int> extra = StartedByBus(bus.Address());
        std::printf("[ figure ] round %d: the name went to %s\n", round,
                    extra.empty() ? "the started program" : "the one the bus started");
        // Instances the bus started are not Child objects, so no destructor ends them. They get
        // SIGTERM here instead.
        for (int pid : extra)
            ::kill(pid, SIGTERM);  // the bus started it for this test
        // Ours is ended as well, and the round waits until the name is free, so each round starts
        // from an unowned name.
        server.Signal(SIGTERM);
        server.Finish();
        // The failure message shows what remains: ours, the count started by the bus then and now,
        // and the process the bus names as owner.
        ASSERT_TRUE(bus.WaitForOwner(false))
            << "round " << round << ": ours " << server.Running() << ", by the bus " << extra.size()
            << ", now " << StartedByBus(bus.Address()).size() << "; "
            << bus.Bus().interface()->servicePid(QLatin1String(CAutomationBusObject::ServiceName)).value();
    }
}

TEST_F(HeadlessProgram, ExitAfterEndsAWindowThatAClientHolds)
{
    ProgramHome home;
    PrivateBus bus;
    ASSERT_TRUE(bus.Start(home));
    const QProcessEnvironment env = home.WithBus(bus.Address());
    Child window(env);
    ASSERT_TRUE(
        window.Start({QStringLiteral("--simulate"), QStringLiteral("--exit-after"), QStringLiteral("1500")}));
    ASSERT_TRUE(bus.WaitForOwner(true)) << window.Err().toStdString();
    // Attach holds the application. The test checks that --exit-after still ends the window and
    // that the value set here reaches the stored configuration.
    bus.Method("Attach");
    bus.Set("PLLCenterFrq", 151000.0);

    EXPECT_EQ(window.Finish(), std::optional<int>(0)) << window.Err().toStdString();
    // rfind at position 0 is a prefix test, so only the leading 1.51 of the stored text must
    // match.
    EXPECT_EQ(StoredValue(home, "CenterFrq").rfind("1.51", 0), 0u) << StoredValue(home, "CenterFrq");
}

// The window and the console alike.
TEST_F(HeadlessProgram, AWindowThatLosesItsBusSaysSoAndServesAgain)
{
    // Both kinds go through the same helper, and SCOPED_TRACE tells which one failed.
    for (const bool console : {false, true}) {
        SCOPED_TRACE(console ? "console" : "window");
        LoseTheBusAndServeAgain(console
                                    ? QStringList{QStringLiteral("--simulate"), QStringLiteral("--console")}
                                    : QStringList{QStringLiteral("--simulate")});
    }
}

void HeadlessProgram::LoseTheBusAndServeAgain(const QStringList& arguments)
{
    ProgramHome home;
    // A fixed socket path in the scratch folder gives the same address after a restart, so the
    // program can find the new daemon where the old one was.
    const std::string socket = "unix:path=" + (home.scratch / "runtime/bus").string();
    // The optional lets the daemon be destroyed and built again in place while the address stays
    // the same.
    std::optional<PrivateBus> bus;
    bus.emplace();
    ASSERT_TRUE(bus->Start(home, socket));
    const QProcessEnvironment env = home.WithBus(QString::fromStdString(socket));
    Child window(env);
    ASSERT_TRUE(window.Start(arguments));
    ASSERT_TRUE(bus->WaitForOwner(true)) << window.Err().toStdString();

    bus.reset();  // the daemon ends
    // The old socket file is removed so the new daemon can bind the same path.
    std::filesystem::remove(home.scratch / "runtime/bus");
    bus.emplace();
    ASSERT_TRUE(bus->Start(home, socket));
    // The program must claim the name again on the new daemon without being restarted.
    ASSERT_TRUE(bus->WaitForOwner(true)) << window.Err().toStdString();
    EXPECT_TRUE(bus->Get("IsConnected").toBool());
    // The name is owned a moment before the program says it serves again.
    EXPECT_TRUE(window.WaitForError(CDBusAutomationServer::ServingAgainText));
    const QByteArray errors = window.Err();
    // Each message must appear exactly once: one loss and one return.
    EXPECT_EQ(errors.count(CDBusAutomationServer::BusLostText), 1) << errors.toStdString();
    EXPECT_EQ(errors.count(CDBusAutomationServer::ServingAgainText), 1) << errors.toStdString();
    // The program has no --exit-after, so it is ended by SIGTERM, and its status is not checked.
    window.Signal(SIGTERM);
    window.Finish();
}

TEST_F(HeadlessProgram, AServerStartedForAClientEndsWhenItsClientVanishesMidSweep)
{
    ProgramHome home;
    RemoveDisplay(home.env);
    PrivateBus bus;
    ASSERT_TRUE(bus.Start(home));
    const QProcessEnvironment env = home.WithBus(bus.Address());
    Child server(env);
    // -Automation with --serve starts a server as the bus would for a client. Such a server should
    // end when its last client goes.
    ASSERT_TRUE(server.Start({QStringLiteral("-Automation"), QStringLiteral("--serve")}));
    ASSERT_TRUE(bus.WaitForOwner(true)) << server.Err().toStdString();

    // A client of its own connection holds the server and starts a long sweep.
    const QString clientName = QStringLiteral("vanishing-client");
    {
        // A named connection of its own, so disconnecting it below makes this client vanish from
        // the bus in the middle of the sweep.
        QDBusConnection client = QDBusConnection::connectToBus(bus.Address(), clientName);
        const auto call = [&](const char* interface, const char* member, const QVariantList& args = {}) {
            return CallProgram(client, QLatin1String(interface), QLatin1String(member), args);
        };
        ASSERT_EQ(call(CAutomationBusObject::Interface, "Attach").type(), QDBusMessage::ReplyMessage);
        // 140k to 170k in 10 Hz steps of 0.05 s is 3000 steps, about 150 s, so the sweep is still
        // running when the client goes.
        for (const auto& [name, value] :
             {std::pair{"SearchEndFrq", 170000.0}, std::pair{"SearchStartFrq", 140000.0},
              std::pair{"SearchStepFrq", 10.0}, std::pair{"SearchStepTime", 0.05}})
            call("org.freedesktop.DBus.Properties", "Set",
                 {QLatin1String(CAutomationBusObject::Interface), QLatin1String(name),
                  QVariant::fromValue(QDBusVariant(value))});
        const QDBusMessage started = call(CAutomationBusObject::Interface, "FreqSweepStart");
        ASSERT_EQ(started.type(), QDBusMessage::ReplyMessage);
        // FreqSweepStart's first reply argument is true only when the sweep began.
        ASSERT_TRUE(started.arguments().value(0).toBool());
    }
    EXPECT_TRUE(bus.Get("IsFreqSweepMeasuring").toBool());
    QDBusConnection::disconnectFromBus(clientName);

    // Once it sees the client gone, the server ends on its own with status 0.
    EXPECT_EQ(server.Finish(), std::optional<int>(0)) << server.Err().toStdString();
    EXPECT_TRUE(server.Err().contains("last automation client")) << server.Err().toStdString();
    // The sweep was aborted and its settings put back (auto gain is off while one runs).
    EXPECT_EQ(StoredValue(home, "InputAutoGain"), "1");
}

TEST_F(HeadlessProgram, CtrlCAbortsAConsoleJobAtEachStep)
{
    struct Case {
        const char* what;
        QStringList args;
        const char* waitFor;  // the step the job is in when Ctrl-C comes
        bool keepPartial;
    };
    // The shared 140k to 170k range, added to most cases below.
    const QStringList range{QStringLiteral("--range"), QStringLiteral("140k"), QStringLiteral("170k")};
    const Case cases[] = {
        {"before the job begins", {QStringLiteral("--search")}, "Ctrl-C ends.", false},
        // From far below the resonance: about 50 steps of 60 ms before it locks.
        {"coarse search (mode 0)",
         {QStringLiteral("--range"), QStringLiteral("10k"), QStringLiteral("170k"),
          QStringLiteral("--search"), QStringLiteral("--center"), QStringLiteral("150k")},
         "Searching the centre frequency",
         false},
        {"sweep of a search (mode 1)",
         range + QStringList{QStringLiteral("--mode"), QStringLiteral("1"), QStringLiteral("--step"),
                             QStringLiteral("100"), QStringLiteral("--step-time"), QStringLiteral("20ms"),
                             QStringLiteral("--search")},
         "Search (sweep)", false},
        {"bisection of a search (mode 1)",
         range + QStringList{QStringLiteral("--mode"), QStringLiteral("1"), QStringLiteral("--step"),
                             QStringLiteral("3k"), QStringLiteral("--step-time"), QStringLiteral("300ms"),
                             QStringLiteral("--search")},
         "Adjusting the centre frequency", false},
        {"sweep",
         range + QStringList{QStringLiteral("--step"), QStringLiteral("50"), QStringLiteral("--step-time"),
                             QStringLiteral("20ms"), QStringLiteral("--sweep")},
         "Sweep: ", false},
        {"sweep, partial kept",
         range + QStringList{QStringLiteral("--step"), QStringLiteral("50"), QStringLiteral("--step-time"),
                             QStringLiteral("20ms"), QStringLiteral("--keep-partial"),
                             QStringLiteral("--sweep")},
         "Sweep: ", true},
    };
    for (const Case& c : cases) {
        ProgramHome home;
        RemoveDisplay(home.env);
        // No bus address, so the console jobs run without serving.
        home.env = home.WithBus(home.NoBus());
        const QString file = home.Path("sweep.csv");
        // The settings before: a job that only sets them.
        {
            // The setup job stores a centre of 123456 and a step time of 30, so the test can tell
            // whether an abort puts them back.
            Child setup(home.env);
            ASSERT_TRUE(
                setup.Start({QStringLiteral("--simulate"), QStringLiteral("--center"),
                             QStringLiteral("123456"), QStringLiteral("--step-time"), QStringLiteral("30")}));
            ASSERT_EQ(setup.Finish(), std::optional<int>(0)) << setup.Err().toStdString();
        }
        const std::string centre = StoredValue(home, "CenterFrq");
        ASSERT_EQ(centre.rfind("1.23456", 0), 0u) << centre;

        Child job(home.env);
        QStringList args = QStringList{QStringLiteral("--simulate")} + c.args;
        // --sweep takes the file as its value, so the path is appended only when --sweep is the
        // last option.
        if (args.endsWith(QStringLiteral("--sweep")))
            args << file;
        ASSERT_TRUE(job.Start(args));
        // Waits on standard output for the step text, so SIGINT arrives while the job is in that
        // step.
        ASSERT_TRUE(job.WaitForOutput(c.waitFor)) << c.what << ": " << job.Out().toStdString();
        // SIGINT stands in for Ctrl-C and goes only to the job's process.
        job.Signal(SIGINT);
        EXPECT_EQ(job.Finish(), std::optional<int>(CConsoleJob::AbortedStatus))
            << c.what << ": " << job.Out().toStdString() << job.Err().toStdString();

        // Every case changed range, mode or step time for its job. After the abort the stored
        // settings must equal those from the setup job.
        EXPECT_EQ(StoredValue(home, "CenterFrq"), centre) << c.what;
        EXPECT_EQ(StoredValue(home, "OpMode"), "0") << c.what;
        EXPECT_EQ(StoredValue(home, "SearchStepTime"), "30") << c.what;
        EXPECT_EQ(StoredValue(home, "InputAutoGain"), "1") << c.what;
        // A partial file may exist only when --keep-partial was given.
        const bool saved = std::filesystem::exists(file.toStdString());
        EXPECT_EQ(saved, c.keepPartial) << c.what;
        if (saved) {
            const std::string text = ScratchFolder::Read(file.toStdString());
            const auto lines = std::count(text.begin(), text.end(), '\n');
            EXPECT_GT(lines, 0) << c.what;
            // A full sweep from 140k to 170k in 50 Hz steps has 30000 / 50 + 1 = 601 points, so an
            // aborted one must stay below that.
            EXPECT_LT(lines, 601) << c.what;  // 140k to 170k in steps of 50 Hz
        }
    }
}

TEST_F(HeadlessProgram, AConsoleJobRefusesBadOptionsAndPathsBeforeItBegins)
{
    struct Case {
        const char* what;
        QStringList args;
        int status;
        const char* message;  // on standard error or output
    };
    // Each case pairs the exit status the program must return with a piece of its message. The
    // statuses are compared as given.
    const Case cases[] = {
        {"garbage frequency", {QStringLiteral("--center"), QStringLiteral("150kk")}, 105, "not a quantity"},
        {"decimal comma", {QStringLiteral("--step"), QStringLiteral("1,5k")}, 105, "not a quantity"},
        {"fraction of a millisecond",
         {QStringLiteral("--step-time"), QStringLiteral("12.5ms")},
         105,
         "whole number of milliseconds"},
        {"unknown mode",
         {QStringLiteral("--mode"), QStringLiteral("7")},
         2,
         "--mode: \"7\" is not an operating mode"},
        {"no step time",
         {QStringLiteral("--step-time"), QStringLiteral("0")},
         2,
         "--step-time: must be greater than 0 ms"},
        {"inverted range",
         {QStringLiteral("--range"), QStringLiteral("170k"), QStringLiteral("140k")},
         2,
         "--range: the start must lie below the end"},
        {"range beyond the box",
         {QStringLiteral("--range"), QStringLiteral("3M"), QStringLiteral("4M")},
         2,
         "--range: the range lies outside the box's tuning limits"},
        {"centre at 0 Hz",
         {QStringLiteral("--center"), QStringLiteral("0")},
         2,
         "--center: must be greater than 0 Hz"},
        {"one value for a range", {QStringLiteral("--range"), QStringLiteral("140k")}, 114, "--range"},
        {"a prefix of an option", {QStringLiteral("--step-t"), QStringLiteral("20")}, 109, "--step-t"},
        {"a folder as the file", {QStringLiteral("--sweep"), QStringLiteral("/")}, 1, "it is a folder"},
        {"a device as the file",
         {QStringLiteral("--sweep"), QStringLiteral("/dev/null")},
         1,
         "not a regular file"},
        {"a missing folder",
         {QStringLiteral("--sweep"), QStringLiteral("/nonexistent-folder/x.csv")},
         1,
         "does not exist"},
    };
    // One home serves every case, since each should be refused before a job begins.
    ProgramHome home;
    RemoveDisplay(home.env);
    home.env = home.WithBus(home.NoBus());
    for (const Case& c : cases) {
        Child job(home.env);
        ASSERT_TRUE(job.Start(QStringList{QStringLiteral("--simulate")} + c.args));
        EXPECT_EQ(job.Finish(), std::optional<int>(c.status)) << c.what;
        // The message may appear on either stream, so both are searched together.
        const QByteArray text = job.Out() + job.Err();
        EXPECT_TRUE(text.contains(c.message)) << c.what << ": " << text.toStdString();
        // The absence of Sweeping shows that no measurement began.
        EXPECT_FALSE(text.contains("Sweeping")) << c.what;
    }
}

}  // namespace
