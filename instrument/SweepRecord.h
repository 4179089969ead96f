#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// One sweep as columns: what a file holds and what is drawn and fitted.
struct SweepRecord {
    std::vector<double> frequencies;  // Hz
    std::vector<double> amplitudes;   // V
    std::vector<double> phases;       // radians

    std::size_t Size() const { return frequencies.size(); }
    bool operator==(const SweepRecord&) const = default;
};

// The "# key = value" lines of a sweep file's header, in file order.
using SweepHeader = std::vector<std::pair<std::string, std::string>>;
