#pragma once

#include "CDataSeries.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

// All series of one chart with the extents over all of them.
class CDataSeriesArray {
public:
    static constexpr double kEmptyMin = std::numeric_limits<double>::max();
    static constexpr double kEmptyMax = -std::numeric_limits<double>::max();

    CDataSeriesArray() = default;
    virtual ~CDataSeriesArray() = default;

    // Maps the time codes to 256 / 512 and keeps the code as time capacity.
    int SetChartType(int type);
    int ChartType() const { return m_chartType; }
    std::uint16_t TimeCapacity() const { return m_timeCapacity; }

    int AddSeries(const QString& name, COLORREF colour);
    // Invalid indexes do nothing.
    void SetSeriesCapacity(int series, int count);
    // A negative or unknown series index does nothing. Returns 0.
    int AddPoint(const CDataPoint& point, int series);
    void Clear();

    int SeriesCount() const { return static_cast<int>(m_series.size()); }
    CDataSeries* Series(int index);
    const CDataSeries* Series(int index) const;

    double XMin() const { return m_xMin; }
    double XMax() const { return m_xMax; }
    double YMin() const { return m_yMin; }
    double YMax() const { return m_yMax; }

    // Bumped whenever series are added or removed, so a renderer knows when
    // it can only append.
    std::uint64_t Generation() const { return m_generation; }

    double m_rotation1 = 100.0;  // used only by the pie kinds
    double m_rotation2 = 5.0;

    // A coordinate replaces the minimum when below min + eps, the maximum
    // when above max - eps; non-finite coordinates are ignored.
    static void Widen(double& min, double& max, double v);

private:
    void RecomputeExtents();

    std::vector<std::unique_ptr<CDataSeries>> m_series;
    std::uint16_t m_timeCapacity = 0;
    int m_chartType = 1;
    double m_xMin = kEmptyMin, m_xMax = kEmptyMax, m_yMin = kEmptyMin, m_yMax = kEmptyMax;
    std::uint64_t m_generation = 0;
};
