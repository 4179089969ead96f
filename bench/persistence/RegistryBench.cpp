// Cost of one settings read and one write on a store the size the program
// keeps (a configuration of seventeen values plus the other sections).
#include "CRegistry.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const char* const kSection = "Instrument Configuration\\Tarvik-LastConfig";

class StoreFolder {
public:
    StoreFolder()
    {
        std::string pattern = "/tmp/tarvik-bench-XXXXXX";
        m_path = ::mkdtemp(pattern.data()) ? pattern : "/tmp";
        ::setenv("XDG_CONFIG_HOME", (m_path + "/home").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (m_path + "/etc").c_str(), 1);
        CRegistry registry("Zelvorix", "Tarvik bench");
        for (int i = 0; i < 30; ++i)
            registry.SetDouble(kSection, "Value" + std::to_string(i), i * 1.5);
    }
    ~StoreFolder()
    {
        const std::string command = "rm -rf '" + m_path + "'";
        if (m_path != "/tmp")
            (void)!std::system(command.c_str());
    }

private:
    std::string m_path;
};

void BM_GetDoubleFromUserStore(benchmark::State& state)
{
    StoreFolder folder;
    CRegistry registry("Zelvorix", "Tarvik bench");
    for (auto _ : state)
        benchmark::DoNotOptimize(registry.GetDouble(kSection, "Value17", 0.0));
}
BENCHMARK(BM_GetDoubleFromUserStore);

void BM_GetIntFallingBackToMachine(benchmark::State& state)
{
    StoreFolder folder;
    CRegistry registry("Zelvorix", "Tarvik bench");
    for (auto _ : state)
        benchmark::DoNotOptimize(registry.GetInt(kSection, "Missing", -1));
}
BENCHMARK(BM_GetIntFallingBackToMachine);

void BM_SetDoubleDurably(benchmark::State& state)
{
    StoreFolder folder;
    CRegistry registry("Zelvorix", "Tarvik bench");
    double value = 0.0;
    for (auto _ : state)
        benchmark::DoNotOptimize(registry.SetDouble(kSection, "Value3", value += 1.0));
}
BENCHMARK(BM_SetDoubleDurably);

// A whole configuration as the model saves it: seventeen settings and the
// user-interface flags in one batch, one durable replacement of the file.
void BM_SaveWholeConfigurationAsOneBatch(benchmark::State& state)
{
    StoreFolder folder;
    CRegistry registry("Zelvorix", "Tarvik bench");
    double value = 0.0;
    for (auto _ : state) {
        registry.BeginBatch();
        registry.SetInt("User Interface", "ShowSearch", 1);
        registry.SetInt("User Interface", "DisplayReminder", 1);
        for (int i = 0; i < 17; ++i)
            registry.SetDouble(kSection, "Value" + std::to_string(i), value += 1.0);
        benchmark::DoNotOptimize(registry.CommitBatch().userWritten);
    }
}
BENCHMARK(BM_SaveWholeConfigurationAsOneBatch)->Unit(benchmark::kMillisecond);

// The same nineteen values written one by one, as every save did before.
void BM_SaveWholeConfigurationValueByValue(benchmark::State& state)
{
    StoreFolder folder;
    CRegistry registry("Zelvorix", "Tarvik bench");
    double value = 0.0;
    for (auto _ : state) {
        registry.SetInt("User Interface", "ShowSearch", 1);
        registry.SetInt("User Interface", "DisplayReminder", 1);
        for (int i = 0; i < 17; ++i)
            benchmark::DoNotOptimize(registry.SetDouble(kSection, "Value" + std::to_string(i), value += 1.0));
    }
}
BENCHMARK(BM_SaveWholeConfigurationValueByValue)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
