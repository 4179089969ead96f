#pragma once

#include <cstdint>
#include <vector>

// How long each point of a sweep was held between writing its frequency
// and the first reading taken there: the shortest, the median and how many
// fell short of the step time asked for. Filled on the sweep thread under
// the model's mutex, read under it.
class CSettleTimes {
public:
    // A point counts as short when held less than the step time by more
    // than this (timer granularity).
    static constexpr double kToleranceMs = 0.05;

    struct Summary {
        unsigned points = 0;  // points with a measured hold time
        unsigned shortPoints = 0;
        double minMs = 0.0;
        double medianMs = 0.0;
    };

    void Reset(double stepTimeMs, unsigned capacity);
    void Add(double heldMs);
    Summary Summarize() const;

private:
    double m_stepTimeMs = 0.0;
    std::vector<double> m_heldMs;
};
