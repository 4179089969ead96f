/*
 * Collects one hold time per sweep point and summarizes them. Reset starts a new sweep with its
 * step time, Add appends a point, and Summarize works on a sorted copy, leaving the stored order
 * as added.
 */
#include "CSettleTimes.h"

#include <algorithm>

void CSettleTimes::Reset(double stepTimeMs, unsigned capacity)
{
    m_stepTimeMs = stepTimeMs;
    m_heldMs.clear();
    // The reservation avoids reallocating while the sweep runs; it is not a limit.
    m_heldMs.reserve(capacity);
}

void CSettleTimes::Add(double heldMs)
{
    m_heldMs.push_back(heldMs);
}

CSettleTimes::Summary CSettleTimes::Summarize() const
{
    Summary summary;
    summary.points = static_cast<unsigned>(m_heldMs.size());
    // With no points, every field stays zero.
    if (m_heldMs.empty())
        return summary;
    std::vector<double> sorted = m_heldMs;
    std::sort(sorted.begin(), sorted.end());
    summary.minMs = sorted.front();
    const std::size_t middle = sorted.size() / 2;
    // For 1, 2, 3, 5 the median is (2 + 3) / 2 = 2.5.
    summary.medianMs = sorted.size() % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2.0;
    // With a 10 ms step, 9.94 ms counts as short and 9.96 ms does not.
    summary.shortPoints = static_cast<unsigned>(std::count_if(
        sorted.begin(), sorted.end(), [this](double ms) { return ms < m_stepTimeMs - kToleranceMs; }));
    return summary;
}
