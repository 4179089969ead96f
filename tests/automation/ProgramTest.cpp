// The real program driven over a bus of its own.

#include "CActivationFile.h"
#include "CDBusAutomationServer.h"
#include "ProgramRig.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>

namespace {

class ProgramTest : public ProgramRunTest {
protected:
    // Ends a program run (ours, by its own process object).
    static void End(QProcess& process) { EndProcess(process, 10000); }
};

TEST_F(ProgramTest, LaunchedForAClientTheProgramServesItsModel)
{
    ProgramHome home;
    PrivateBus bus;
    ASSERT_TRUE(bus.Start(home));
    const QProcessEnvironment env = home.WithBus(bus.Address());

    QProcess program;
    program.setProcessEnvironment(env);
    program.start(Program(), {QStringLiteral("-Automation"), QStringLiteral("--simulate")});
    ASSERT_TRUE(program.waitForStarted(StartLimitMs));
    ASSERT_TRUE(bus.WaitForOwner(true)) << program.readAllStandardError().toStdString();

    bus.Method("Attach");
    EXPECT_TRUE(bus.Set("PLLCenterFrq", 150000.0));
    EXPECT_NEAR(bus.Get("PLLCenterFrq").toDouble(), 150000.0, 0.01);
    EXPECT_EQ(bus.Get("InstrConnected"), QVariant::fromValue(qint16(1)));

    // A sweep on the wall clock of the real program: 11 steps of 10 ms.
    EXPECT_TRUE(bus.Set("SearchEndFrq", 160000.0));
    EXPECT_TRUE(bus.Set("SearchStartFrq", 150000.0));
    EXPECT_TRUE(bus.Set("SearchStepFrq", 1000.0));
    EXPECT_TRUE(bus.Set("SearchStepTime", 0.01));
    ASSERT_TRUE(bus.Method("FreqSweepStart").toBool());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bus.Get("IsFreqSweepMeasuring").toBool(); }, StartLimitMs));
    EXPECT_EQ(bus.Get("FreqSweepSamples"), QVariant::fromValue(qint16(11)));
    EXPECT_GT(
        bus.Method("GetFreqSweepReslutAt", {QVariant::fromValue(qint16(5)), QVariant::fromValue(qint16(0))})
            .toDouble(),
        0.0);
    const std::string file = (home.scratch / "sweep.csv").string();
    EXPECT_TRUE(bus.Method("FreqSweepSave", {QString::fromStdString(file)}).toBool());
    const std::string text = ScratchFolder::Read(file);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 11);

    // Hidden, the program goes on serving.
    EXPECT_TRUE(bus.Set("ShowAppWindow", false));
    EXPECT_EQ(bus.Get("ShowAppWindow"), QVariant(false));
    EXPECT_EQ(program.state(), QProcess::Running);

    // Started for a client, the program left its registration alone.
    EXPECT_FALSE(
        std::filesystem::exists(home.scratch / "data/dbus-1/services/com.zelvorix.Tarvikplus.service"));

    // A further start finds the name taken and runs without automation.
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(Program(),
                 {QStringLiteral("--simulate"), QStringLiteral("--exit-after"), QStringLiteral("300")});
    ASSERT_TRUE(second.waitForFinished(StartLimitMs));
    EXPECT_TRUE(second.readAllStandardError().contains(CDBusAutomationServer::NameTakenText));
    EXPECT_TRUE(bus.Get("IsConnected").toBool());

    bus.Method("Release");
    End(program);
}

TEST_F(ProgramTest, OrdinaryStartRegistersAndTheBusStartsTheProgram)
{
    ProgramHome home;
    // The program lives where its path needs quoting.
    const std::filesystem::path copy = home.scratch / "Zelvorix Tools" / "it's" / "tarvik-plus";
    std::filesystem::create_directories(copy.parent_path());
    std::filesystem::copy_file(Program().toStdString(), copy);

    // Ordinary start without a session bus: says so, ends, and registers
    // nothing (the file is written only by an instance that owns the name).
    QProcess first;
    first.setProcessEnvironment(home.WithBus(home.NoBus()));
    first.start(QString::fromStdString(copy.string()),
                {QStringLiteral("--simulate"), QStringLiteral("--exit-after"), QStringLiteral("300")});
    ASSERT_TRUE(first.waitForFinished(StartLimitMs));
    EXPECT_EQ(first.exitCode(), 0);
    const QByteArray errors = first.readAllStandardError();
    EXPECT_EQ(errors.count(CDBusAutomationServer::NoBusText), 1) << errors.toStdString();
    const auto serviceFile = home.scratch / "data/dbus-1/services/com.zelvorix.Tarvikplus.service";
    EXPECT_FALSE(std::filesystem::exists(serviceFile));

    // With a bus: owns the name, registers, ends.
    PrivateBus bus;
    ASSERT_TRUE(bus.Start(home));
    QProcess second;
    second.setProcessEnvironment(home.WithBus(bus.Address()));
    second.start(QString::fromStdString(copy.string()),
                 {QStringLiteral("--simulate"), QStringLiteral("--exit-after"), QStringLiteral("300")});
    ASSERT_TRUE(second.waitForFinished(StartLimitMs));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    ASSERT_TRUE(std::filesystem::exists(serviceFile));
    EXPECT_EQ(ScratchFolder::Read(serviceFile), *CActivationFile::Text(copy.string()));

    // The bus reads the user's registrations and starts the program on demand.
    const QVariant centre = bus.Get("PLLCenterFrq", StartLimitMs);
    EXPECT_GT(centre.toDouble(), 0.0);

    const QDBusReply<uint> pid =
        bus.Bus().interface()->servicePid(QLatin1String(CAutomationBusObject::ServiceName));
    ASSERT_TRUE(pid.isValid());
    std::error_code error;
    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(pid.value()) + "/exe", error), copy);
    // The bus started it for this test; end it by its id.
    ::kill(static_cast<pid_t>(pid.value()), SIGTERM);
    EXPECT_TRUE(bus.WaitForOwner(false));
}

}  // namespace
