// Round trips to the real program over a bus: one property read, one
// late-bound Invoke, and the read-out of a full sweep (1023 samples) in one
// GetFreqSweep call and value by value (3 values per sample, one
// GetFreqSweepReslutAt call each). The program runs as
// "tarvik-plus -Automation --simulate" on a private dbus-daemon of the
// session kind, so the numbers include both processes and the daemon, as a
// client sees them. p50/p99 per call are reported as counters (us).
#include "CAutomationBusObject.h"
#include "Percentiles.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Matches the sweep main sets up: (110220 - 100000) / 10 = 1022 steps, so 1023 samples, each of
// which SweepReadOut asks for.
constexpr int SweepSamples = 1023;

// home is declared first, so it is destroyed after both processes and the temporary directory goes
// only once they have stopped.
struct Session {
    QTemporaryDir home;
    QProcess daemon;
    QProcess program;
    QString address;

    // Returns false at the first failing step; the destructor still stops whatever was started.
    bool Start()
    {
        const QString root = home.path();
        QDir().mkpath(root + QStringLiteral("/machine/Zelvorix"));
        QDir().mkpath(root + QStringLiteral("/runtime"));
        QFile calibration(root + QStringLiteral("/machine/Zelvorix/tarvik-plus.ini"));
        if (!calibration.open(QIODevice::WriteOnly))
            return false;
        // The program finds this file because XDG_CONFIG_DIRS below points at the machine
        // directory.
        calibration.write("[Calibration]\nRefFrq=24000000.0\n");
        calibration.close();
        QFile config(root + QStringLiteral("/bus.conf"));
        if (!config.open(QIODevice::WriteOnly))
            return false;
        // A session-type bus listening in the temporary runtime directory, whose policy lets any
        // name be owned and any destination be reached.
        config.write(
            QStringLiteral(
                "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                "<busconfig>\n<type>session</type>\n<listen>unix:dir=%1/runtime</listen>\n"
                "<policy context=\"default\">\n<allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                "<allow eavesdrop=\"true\"/>\n<allow own=\"*\"/>\n</policy>\n</busconfig>\n")
                .arg(root)
                .toUtf8());
        config.close();

        // --print-address=1 makes the daemon write its address as a line on stdout, read next;
        // each wait gives up after 10 s.
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                      QStringLiteral("--print-address=1")});
        if (!daemon.waitForStarted(10000))
            return false;
        while (!daemon.canReadLine())
            if (!daemon.waitForReadyRead(10000))
                return false;
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        if (!Bus().isConnected()) {
            std::fprintf(stderr, "bus %s: %s\n", qPrintable(address),
                         qPrintable(Bus().lastError().message()));
            return false;
        }

        // The program inherits the system environment with an offscreen display, every
        // configuration and data directory moved into the temporary home and the session bus
        // pointed at the private daemon.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/user"));
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), root + QStringLiteral("/machine"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        program.setProcessEnvironment(env);
        // Looked up relative to the benchmark's own directory; canonicalFilePath gives an empty
        // string if the file is not there.
        const QString binary =
            QCoreApplication::applicationDirPath() + QStringLiteral("/../../app/tarvik-plus");
        program.start(QFileInfo(binary).canonicalFilePath(),
                      {QStringLiteral("-Automation"), QStringLiteral("--simulate")});
        if (!program.waitForStarted(10000))
            return false;
        // Polls for the automation service name up to 300 times at 50 ms, about 15 s.
        for (int i = 0; i < 300; ++i) {
            if (Bus()
                    .interface()
                    ->isServiceRegistered(QLatin1String(CAutomationBusObject::ServiceName))
                    .value())
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    ~Session()
    {
        // Drops the named connection, then stops the program before the daemon: terminate, kill
        // after 5 s, then wait up to 5 s more.
        QDBusConnection::disconnectFromBus(QStringLiteral("bench"));
        for (QProcess* p : {&program, &daemon}) {
            p->terminate();
            if (!p->waitForFinished(5000))
                p->kill();
            p->waitForFinished(5000);
        }
    }

    // connectToBus with the same name returns the already open connection, so every call here
    // shares one connection to the private daemon.
    QDBusConnection Bus() const { return QDBusConnection::connectToBus(address, QStringLiteral("bench")); }

    static QDBusMessage Message(const QString& interface, const QString& member, const QVariantList& args)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QLatin1String(CAutomationBusObject::ServiceName), QLatin1String(CAutomationBusObject::ObjectPath),
            interface, member);
        message.setArguments(args);
        return message;
    }
    // Blocks for the reply up to 30 s; Set ignores what comes back.
    QDBusMessage Call(const QString& interface, const QString& member, const QVariantList& args = {}) const
    {
        return Bus().call(Message(interface, member, args), QDBus::Block, 30000);
    }
    // Properties.Set needs the value wrapped as a D-Bus variant.
    void Set(const char* name, const QVariant& value) const
    {
        Call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
             {QLatin1String(CAutomationBusObject::Interface), QLatin1String(name),
              QVariant::fromValue(QDBusVariant(value))});
    }
    // A property read of the automation interface.
    static QDBusMessage PropertyGet(const char* name)
    {
        return Message(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                       {QLatin1String(CAutomationBusObject::Interface), QLatin1String(name)});
    }
    // Also false when the reply has no arguments, so the polling loop in main ends if the call
    // fails.
    bool GetBool(const char* name) const
    {
        const QDBusMessage reply = Bus().call(PropertyGet(name), QDBus::Block, 30000);
        return !reply.arguments().isEmpty() &&
               qvariant_cast<QDBusVariant>(reply.arguments().front()).variant().toBool();
    }
};

std::unique_ptr<Session> g_session;

// Records each call's time and reports p50/p99 in microseconds.
class Percentiles {
public:
    template <class F>
    void Time(F&& call)
    {
        const auto start = std::chrono::steady_clock::now();
        call();
        m_us.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    void Report(benchmark::State& state, const char* prefix = "") { ReportPercentiles(state, m_us, prefix); }

private:
    std::vector<double> m_us;
};

// Each iteration one blocking round trip of `message`; p50/p99 reported.
void TimeRoundTrips(benchmark::State& state, const QDBusMessage& message)
{
    // The caller builds the message once; each iteration times only the blocking call on the
    // shared connection.
    const QDBusConnection bus = g_session->Bus();
    Percentiles times;
    for (auto _ : state)
        times.Time([&] { benchmark::DoNotOptimize(bus.call(message, QDBus::Block)); });
    times.Report(state);
}

void PropertyRead(benchmark::State& state)
{
    TimeRoundTrips(state, Session::PropertyGet("PLLCenterFrq"));
}
BENCHMARK(PropertyRead)->UseRealTime()->Unit(benchmark::kMicrosecond);

void InvokeGet(benchmark::State& state)
{
    // An empty array of variants built through QDBusArgument, so the argument keeps its
    // array-of-variant type though it has no elements.
    QDBusArgument none;
    none.beginArray(QMetaType::fromType<QDBusVariant>());
    none.endArray();
    const QDBusMessage message =
        Session::Message(QLatin1String(CAutomationBusObject::DispatchInterface), QStringLiteral("Invoke"),
                         {1, 2, QVariant::fromValue(none)});
    TimeRoundTrips(state, message);
}
BENCHMARK(InvokeGet)->UseRealTime()->Unit(benchmark::kMicrosecond);

// One read-out of the whole sweep in one call (GetFreqSweep: three arrays
// and the sweep's description).
void SweepBulkRead(benchmark::State& state)
{
    const QDBusConnection bus = g_session->Bus();
    const QDBusMessage message =
        Session::Message(QLatin1String(CAutomationBusObject::Interface), QStringLiteral("GetFreqSweep"), {});
    Percentiles times;
    std::size_t samples = 0;
    for (auto _ : state)
        times.Time([&] {
            const QDBusMessage reply = bus.call(message, QDBus::Block);
            // Argument 5 of the reply is taken as the sample count; with fewer arguments value(5)
            // gives an empty variant and the counter reads 0.
            samples = reply.arguments().value(5).toUInt();
        });
    times.Report(state);
    state.counters["samples"] = static_cast<double>(samples);
}
BENCHMARK(SweepBulkRead)->UseRealTime()->Unit(benchmark::kMillisecond);

// One read-out of the whole sweep, value by value.
void SweepReadOut(benchmark::State& state)
{
    const QDBusConnection bus = g_session->Bus();
    // All 1023 x 3 = 3069 messages are built before timing, so only the calls are timed; the
    // qint16 arguments fix their D-Bus type as 16-bit.
    std::vector<QDBusMessage> messages;
    for (int pos = 0; pos < SweepSamples; ++pos)
        for (int value = 0; value < 3; ++value)
            messages.push_back(Session::Message(
                QLatin1String(CAutomationBusObject::Interface), QStringLiteral("GetFreqSweepReslutAt"),
                {QVariant::fromValue(qint16(pos)), QVariant::fromValue(qint16(value))}));
    Percentiles calls;
    for (auto _ : state)
        for (const QDBusMessage& message : messages)
            calls.Time([&] { benchmark::DoNotOptimize(bus.call(message, QDBus::Block)); });
    calls.Report(state, "call_");
    state.counters["values"] = static_cast<double>(messages.size());
}
// Five iterations give 15345 timed calls for the percentiles.
BENCHMARK(SweepReadOut)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv)
{
    // The Qt application object is created before any process or bus connection is used;
    // benchmark::Initialize removes its own flags from argv.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    g_session = std::make_unique<Session>();
    if (!g_session->Start()) {
        std::fprintf(stderr, "Cannot start dbus-daemon and tarvik-plus.\n");
        // Resetting runs the destructor, which stops whichever process did start.
        g_session.reset();
        return 1;
    }
    // A sweep of 1023 samples at 10 ms per step (about ten seconds).
    g_session->Set("SearchEndFrq", 110220.0);
    g_session->Set("SearchStartFrq", 100000.0);
    g_session->Set("SearchStepFrq", 10.0);
    g_session->Set("SearchStepTime", 0.01);
    g_session->Call(QLatin1String(CAutomationBusObject::Interface), QStringLiteral("FreqSweepStart"));
    // Waits until the sweep has finished, so the benchmarks read a complete sweep.
    while (g_session->GetBool("IsFreqSweepMeasuring"))
        QThread::msleep(100);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_session.reset();
    return 0;
}
