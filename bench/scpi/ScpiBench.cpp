// SCPI benchmarks. Round trips run against the real program
// (tarvik-plus --simulate --console --scpi) in a scratch home without a
// session bus, beside a bare TCP echo process measured in the same run; the fuzz
// runs in process on a manual clock.

#include "ScpiClient.h"
#include "ScpiFuzzLines.h"

#include "ScpiRig.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace {

// A bare echo on loopback in a process of its own, as the program is.
class EchoServer {
public:
    // Binding to port 0 on loopback lets the kernel pick a free port, read back with getsockname
    // before forking; the child inherits the listening socket.
    EchoServer()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t size = sizeof address;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
        ::listen(m_listen, 1);
        m_pid = ::fork();
        // The child serves a single connection. It accepts once and turns off Nagle so short
        // replies leave at once. It echoes each received chunk until the peer closes or recv
        // fails, then leaves through _exit so no cleanup of the parent runs in the child.
        if (m_pid == 0) {
            const int fd = ::accept(m_listen, nullptr, nullptr);
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            char buffer[65536];
            for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
                ::send(fd, buffer, static_cast<std::size_t>(got), MSG_NOSIGNAL);
            ::_exit(0);
        }
    }
    // Closes the parent's copy of the listening socket, then terminates and reaps the child so no
    // zombie remains.
    ~EchoServer()
    {
        ::close(m_listen);
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    std::uint16_t Port() const { return m_port; }

private:
    int m_listen = -1;
    std::uint16_t m_port = 0;
    pid_t m_pid = -1;
};

// The program serving SCPI on a free port.
class Program {
public:
    // Builds a scratch home with a machine-level settings file holding the calibration reference
    // frequency, then spawns the program with stdout and stderr sent to /dev/null.
    Program()
    {
        char pattern[] = "/tmp/bench-scpi-XXXXXX";
        m_home = ::mkdtemp(pattern);
        std::filesystem::create_directories(m_home + "/machine/Zelvorix");
        std::FILE* ini = std::fopen((m_home + "/machine/Zelvorix/tarvik-plus.ini").c_str(), "w");
        std::fputs("[Calibration]\nRefFrq=24000000.0\n", ini);
        std::fclose(ini);
        m_port = FreePort();
        // The program path is found relative to this benchmark's own executable through
        // /proc/self/exe.
        const std::string program =
            (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "../../app/tarvik-plus")
                .string();
        const std::string listen = "127.0.0.1:" + std::to_string(m_port);
        // The environment is replaced, not extended: only these five variables reach the program,
        // pointing its config and data into the scratch home and setting the simulated box's f0
        // and q.
        std::vector<std::string> env{
            "XDG_CONFIG_HOME=" + m_home + "/user", "XDG_CONFIG_DIRS=" + m_home + "/machine",
            "XDG_DATA_HOME=" + m_home + "/data", "TARVIK_SIM=f0=150000,q=300", "PATH=/usr/bin:/bin"};
        std::vector<char*> envp;
        // The char pointers point into env and args, which are not resized afterwards and outlive
        // the spawn call.
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> args{program, "--simulate", "--console", "--scpi", listen};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // On spawn failure the pid stays -1, so Connect returns null at once and the destructor
        // skips kill and waitpid.
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        std::filesystem::remove_all(m_home);
    }
    // A client once the program listens (within 20 s).
    pid_t Pid() const { return m_pid; }
    std::uint16_t Port() const { return m_port; }
    // The program's resident memory, kB.
    double RssKb() const
    {
        // Scans for the VmRSS line, where atof reads the number after the label and stops at the
        // unit; it returns 0 when the status file cannot be opened.
        std::FILE* status = std::fopen(("/proc/" + std::to_string(m_pid) + "/status").c_str(), "r");
        if (status == nullptr)
            return 0;
        char line[256];
        double kb = 0;
        while (std::fgets(line, sizeof line, status) != nullptr)
            if (std::strncmp(line, "VmRSS:", 6) == 0)
                kb = std::atof(line + 6);
        std::fclose(status);
        return kb;
    }
    // Up to 400 attempts 50 ms apart, about 20 s, with a fresh client each time; returns null if
    // the program was never spawned or never accepts.
    std::unique_ptr<ScpiClient> Connect() const
    {
        for (int i = 0; i < 400 && m_pid > 0; ++i) {
            auto client = std::make_unique<ScpiClient>(m_port);
            if (client->Connected())
                return client;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return nullptr;
    }

private:
    static std::uint16_t FreePort()
    {
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t size = sizeof address;
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
        ::close(probe);
        return ntohs(address.sin_port);
    }
    std::string m_home;
    std::uint16_t m_port = 0;
    pid_t m_pid = -1;
};

// Points at the program only while main runs the benchmarks, and is null before and after.
Program* g_program = nullptr;

void BM_EchoRoundTrip(benchmark::State& state)
{
    // Each run starts a new echo process; the client connects once, and each iteration is one
    // request and its echo.
    EchoServer echo;
    ScpiClient client(echo.Port());
    for (auto _ : state)
        benchmark::DoNotOptimize(client.Ask("FREQ:CENT?"));
}
// Real time, because the cost is waiting on another process rather than CPU time in this one.
BENCHMARK(BM_EchoRoundTrip)->UseRealTime()->MinTime(2.0);

void BM_QueryRoundTrip(benchmark::State& state)
{
    const auto client = g_program->Connect();
    if (!client) {
        state.SkipWithError("the program does not serve SCPI");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(client->Ask("FREQ:CENT?"));
}
BENCHMARK(BM_QueryRoundTrip)->UseRealTime()->MinTime(2.0);

// SWEep:DATA? of a 1023-sample sweep (recorded first: about 10 s).
void BM_SweepDataRoundTrip(benchmark::State& state)
{
    const auto client = g_program->Connect();
    if (!client) {
        state.SkipWithError("the program does not serve SCPI");
        return;
    }
    // A sweep is recorded only if the program does not already hold 1023 samples; 100 kHz to 202.2
    // kHz in 100 Hz steps is 1023 points, and *OPC? waits until the sweep completes.
    if (client->Ask("SWE:COUN?") != "1023") {
        client->Send("FREQ:RANG 100 kHz,202.2 kHz,100 Hz;:SWE:DWEL 10 MS;:SWE\n");
        client->Ask("*OPC?");
    }
    const std::string count = client->Ask("SWE:COUN?");
    std::size_t bytes = 0;
    for (auto _ : state)
        bytes = client->Ask("SWE:DATA?").size();
    // The count is the program's text answer, converted with stod, which throws on a non-numeric
    // reply.
    state.counters["samples"] = std::stod(count);
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SweepDataRoundTrip)->UseRealTime()->Unit(benchmark::kMillisecond);

// A query made in process: parse, tree, table call, answer; no socket.
void BM_QueryInProcess(benchmark::State& state)
{
    ScpiRig rig;
    for (auto _ : state) {
        // Parsing sits inside the loop, so each iteration covers parse plus dispatch of the first
        // command.
        const ScpiProgram program = CScpiParser::Parse("FREQ:CENT?");
        std::vector<std::string> answers;
        rig.dispatcher.Execute(rig.a, program.commands.front(), answers);
        benchmark::DoNotOptimize(answers);
    }
}
BENCHMARK(BM_QueryInProcess);

// The same answer made in process: table call and block, no socket.
void BM_SweepDataInProcess(benchmark::State& state)
{
    ScpiRig rig;
    rig.Run("FREQ:RANG 100 kHz,202.2 kHz,100 Hz;:SWE:DWEL 10 MS;:SWE");
    // The sweep is driven to completion before timing, so the loop measures only the table call
    // and block for the stored data.
    rig.RunUntilIdle(60000);
    const ScpiCommand command = CScpiParser::Parse("SWE:DATA?").commands.front();
    for (auto _ : state) {
        std::vector<std::string> answers;
        rig.dispatcher.Execute(rig.a, command, answers);
        benchmark::DoNotOptimize(answers);
    }
    state.counters["samples"] = rig.model.GetSweepCount();
}
BENCHMARK(BM_SweepDataInProcess)->Unit(benchmark::kMillisecond);

// 10^5 random and mutated lines: a line that does not parse must change
// nothing (counted as violations; none expected).
void BM_Fuzz(benchmark::State& state)
{
    // Accumulated across iterations; with Iterations(1) they are the totals of a single pass.
    double malformed = 0;
    double violations = 0;
    for (auto _ : state) {
        ScpiRig rig;
        // The fixed seed makes the same line sequence on every run.
        ScpiFuzzLines lines(7);
        for (int i = 0; i < 100000; ++i) {
            const std::string line = lines.Next();
            // Settings are captured before each line so that a malformed line can be checked for
            // any change it made.
            const InstrumentSettings before = rig.model.GetSettings();
            const bool parsed = CScpiParser::Parse(line).error == 0;
            rig.Run(line);
            if (!parsed) {
                ++malformed;
                // A malformed line counts as one violation if the settings after it differ from
                // those before.
                violations += rig.model.GetSettings() == before ? 0 : 1;
            }
            // A line that leaves the session waiting is driven to idle and its pending answers
            // completed, so the next line starts from a session that is not waiting.
            if (rig.a.Waiting() != CScpiSession::Wait::None) {
                rig.RunUntilIdle(200000);
                std::vector<std::string> answers;
                rig.dispatcher.Complete(rig.a, answers);
            }
            // Moves the manual clock forward by 5 between lines, so time-dependent state advances
            // across the sequence.
            rig.clock.Advance(5);
        }
    }
    state.counters["malformed"] = malformed;
    state.counters["violations"] = violations;
}
BENCHMARK(BM_Fuzz)->Iterations(1)->Unit(benchmark::kMillisecond);

// Many clients querying beside sweeps: 20 clients at about 100 queries/s
// each while a sweep is recorded every 15 s, for SCPI_SOAK_S seconds
// (default 60). Counts wrong answers, queued errors, sweeps that are short
// or off their frequency grid, and the growth of the program's memory.
void BM_ManyClientsBesideSweeps(benchmark::State& state)
{
    const char* soak = std::getenv("SCPI_SOAK_S");
    // A non-numeric value makes atof return 0, which ends the soak loop at once.
    const double seconds = soak != nullptr ? std::atof(soak) : 60.0;
    double wrong = 0, errors = 0, sweeps = 0, torn = 0, queries = 0, rssStart = 0, rssEnd = 0;
    for (auto _ : state) {
        const auto control = g_program->Connect();
        if (!control) {
            state.SkipWithError("the program does not serve SCPI");
            return;
        }
        // A 145 to 155 kHz range in 100 Hz steps is 101 points, the count the sweep check below
        // expects.
        control->Ask("*RST;FREQ:RANG 145 kHz,155 kHz,100 Hz;:SWE:DWEL 10 MS;*OPC?");
        std::atomic<bool> stop{false};
        std::atomic<long> wrongCount{0}, errorCount{0}, queryCount{0};
        std::vector<std::thread> clients;
        // All 20 threads update the shared counters at once, which is why these are atomics; each
        // thread has its own connection.
        for (int c = 0; c < 20; ++c)
            clients.emplace_back([&] {
                ScpiClient client(g_program->Port());
                while (!stop) {
                    const std::string answer = client.Ask("FREQ:CENT?");
                    ++queryCount;
                    // An answer is wrong if empty or if it holds any character other than digits,
                    // '.', 'E', '+' and '-'.
                    if (answer.empty() || answer.find_first_not_of("0123456789.E+-") != std::string::npos)
                        ++wrongCount;
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                // After the stop flag, each client reads the error queue once, and any reply other
                // than the no-error answer counts that client.
                if (client.Ask("SYST:ERR?") != "0,\"No error\"")
                    ++errorCount;
            });
        // Two seconds let all clients connect before the first memory reading.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        rssStart = g_program->RssKb();
        const auto end = std::chrono::steady_clock::now() +
                         std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                             std::chrono::duration<double>(seconds));
        while (std::chrono::steady_clock::now() < end) {
            // Each round has a 15 s slot: a sweep and its data read come first, then the thread
            // sleeps to the slot's end or the soak's end, whichever is sooner.
            const auto next = std::chrono::steady_clock::now() + std::chrono::seconds(15);
            control->Ask("SWE;*OPC?");
            const std::string block = control->Ask("SWE:DATA?");
            ++sweeps;
            // Definite-length block header is '#', one digit n, then n length digits, so it spans
            // 2 + n bytes, e.g. "#41234" gives n = 4 and a 6-byte header.
            const std::size_t header = block.size() > 2 ? 2 + static_cast<std::size_t>(block[1] - '0') : 0;
            // The bytes after the header are read as doubles; a reply no longer than its header
            // gives none.
            std::vector<double> values((block.size() - std::min(block.size(), header)) / sizeof(double));
            std::memcpy(values.data(), block.data() + header, values.size() * sizeof(double));
            // A whole sweep is 101 triples whose first value must be 145000 + 100·i Hz within 0.01
            // Hz, e.g. point 50 at 150000 Hz.
            bool ok = values.size() == 101 * 3;
            for (std::size_t i = 0; ok && i < 101; ++i)
                ok = std::abs(values[i * 3] - (145000.0 + 100.0 * static_cast<double>(i))) < 0.01;
            torn += ok ? 0 : 1;
            std::this_thread::sleep_until(std::min(next, end));
        }
        rssEnd = g_program->RssKb();
        stop = true;
        for (std::thread& client : clients)
            client.join();
        wrong = static_cast<double>(wrongCount);
        errors = static_cast<double>(errorCount);
        queries = static_cast<double>(queryCount);
    }
    state.counters["queries"] = queries;
    state.counters["wrong"] = wrong;
    state.counters["clients_with_errors"] = errors;
    state.counters["sweeps"] = sweeps;
    state.counters["torn_sweeps"] = torn;
    // Growth from the reading after the clients settled to the reading at the end of the soak.
    state.counters["rss_growth_kB"] = rssEnd - rssStart;
}
BENCHMARK(BM_ManyClientsBesideSweeps)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv)
{
    // The Qt application object exists for the whole run, before the program is spawned and any
    // rig is built.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The program is spawned once and shared by every benchmark that talks to it; its destructor
    // stops it after the runs.
    Program program;
    g_program = &program;
    benchmark::RunSpecifiedBenchmarks();
    // Cleared before the program object is destroyed at the end of main.
    g_program = nullptr;
    benchmark::Shutdown();
    return 0;
}
