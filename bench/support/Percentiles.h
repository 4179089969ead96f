#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

// Sorts `us` (times in microseconds) and reports its median and 99th
// percentile as the counters `prefix`p50_us and `prefix`p99_us.
inline void ReportPercentiles(benchmark::State& state, std::vector<double>& us,
                              const std::string& prefix = "")
{
    if (us.empty())
        return;
    std::sort(us.begin(), us.end());
    const auto at = [&](double q) {
        return us[static_cast<std::size_t>(q * static_cast<double>(us.size() - 1))];
    };
    state.counters[prefix + "p50_us"] = at(0.50);
    state.counters[prefix + "p99_us"] = at(0.99);
}
