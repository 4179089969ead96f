/*
 * Owns the series and keeps chart-wide extents. Widen is the single rule for both series and array
 * extents. AddPoint widens in place, while Clear rebuilds through RecomputeExtents. SetChartType
 * turns time codes into type 256 or 512 plus a capacity, which AddSeries then gives each new
 * series. m_generation rises when the series list changes but not when a point is appended.
 */
#include "CDataSeriesArray.h"

#include "AxisMath.h"

#include <cmath>

void CDataSeriesArray::Widen(double& min, double& max, double v)
{
    // NaN and infinities are skipped, so they never become an extent.
    if (!std::isfinite(v))
        return;
    // The two checks are independent, so one value can move both ends. A value up to kEpsilon
    // inside the current bound also replaces it.
    if (v < min + AxisMath::kEpsilon)
        min = v;
    if (v > max - AxisMath::kEpsilon)
        max = v;
}

int CDataSeriesArray::SetChartType(int type)
{
    // For example, code 61 stores capacity 61 with type 256, and code 62 stores capacity 61 with
    // type 512. Any other code is stored as the type, and the capacity stays as it was.
    switch (type) {
    case 16:
    case 31:
    case 61:
    case 121:
    case 301:
    case 601:
        m_timeCapacity = std::uint16_t(type);
        m_chartType = 256;
        break;
    case 17:
    case 32:
    case 62:
    case 122:
    case 302:
    case 602:
        m_timeCapacity = std::uint16_t(type - 1);
        m_chartType = 512;
        break;
    default:
        m_chartType = type;
        break;
    }
    return m_chartType;
}

int CDataSeriesArray::AddSeries(const QString& name, COLORREF colour)
{
    auto& series = m_series.emplace_back(std::make_unique<CDataSeries>(name, colour));
    if ((m_chartType == 256 || m_chartType == 512) && m_timeCapacity > 0)
        series->SetCapacity(m_timeCapacity);
    ++m_generation;
    return SeriesCount() - 1;
}

void CDataSeriesArray::SetSeriesCapacity(int series, int count)
{
    if (CDataSeries* s = Series(series))
        s->SetCapacity(count);
}

int CDataSeriesArray::AddPoint(const CDataPoint& point, int series)
{
    CDataSeries* s = Series(series);
    // A bad series index is ignored and returns 0, the same as success.
    if (!s)
        return 0;
    s->Add(point, series);
    // Widening by the new point equals recomputing over all series with the
    // same rule, and keeps the append constant-time.
    Widen(m_xMin, m_xMax, point.m_x);
    Widen(m_yMin, m_yMax, point.m_y);
    return 0;
}

void CDataSeriesArray::Clear()
{
    m_series.clear();
    ++m_generation;
    // With no series left, this resets the extents to the empty values.
    RecomputeExtents();
}

CDataSeries* CDataSeriesArray::Series(int index)
{
    return index >= 0 && index < SeriesCount() ? m_series[size_t(index)].get() : nullptr;
}

const CDataSeries* CDataSeriesArray::Series(int index) const
{
    return index >= 0 && index < SeriesCount() ? m_series[size_t(index)].get() : nullptr;
}

void CDataSeriesArray::RecomputeExtents()
{
    m_xMin = m_yMin = kEmptyMin;
    m_xMax = m_yMax = kEmptyMax;
    for (const auto& s : m_series) {
        // An empty series still holds the empty values as its extents, so it is skipped.
        if (s->Count() == 0)
            continue;
        Widen(m_xMin, m_xMax, s->XMin());
        Widen(m_xMin, m_xMax, s->XMax());
        Widen(m_yMin, m_yMax, s->YMin());
        Widen(m_yMin, m_yMax, s->YMax());
    }
}
