#pragma once

#include "CFreqChart.h"

#include <QColor>
#include <QImage>
#include <cmath>
#include <vector>

// Shared helpers of the chart tests.
namespace ChartTest {

// Amplitude (V) and phase (degrees) of a driven damped oscillator: a
// resonance at f0 with quality factor q and peak amplitude a0.
inline double Amplitude(double f, double f0, double q, double a0)
{
    const double u = f / f0;
    return a0 / q / std::sqrt((1 - u * u) * (1 - u * u) + (u / q) * (u / q));
}

inline double PhaseDegrees(double f, double f0, double q)
{
    const double u = f / f0;
    return -std::atan2(u / q, 1 - u * u) * 180.0 / M_PI + 90.0;
}

// Feeds `n` samples of a sweep from `start` to `end` into the chart.
inline void FeedSweep(CFreqChart& chart, double start, double end, int n, double f0, double q, bool phase,
                      double a0 = 0.8)
{
    for (int i = 0; i < n; ++i) {
        const double f = start + (end - start) * i / std::max(1, n - 1);
        const double y = phase ? PhaseDegrees(f, f0, q) : Amplitude(f, f0, q, a0);
        chart.AddPoint(CDataPoint(f, y), 0);
    }
}

inline bool IsReddish(QColor c)
{
    return c.red() > 150 && c.green() < 120 && c.blue() < 120;
}

}  // namespace ChartTest
