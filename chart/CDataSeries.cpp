/*
 * Holds one series' points. Add copies each point in, stamps it with the series index and a
 * running index, and widens the series extents. SetCapacity and Polyline manage the reusable
 * drawing buffer, which Polyline only ever grows.
 */
#include "CDataSeries.h"

#include "CDataSeriesArray.h"

#include <algorithm>

// The extents start at the array's empty values, the same ones RecomputeExtents uses when there
// are no points.
CDataSeries::CDataSeries(const QString& name, COLORREF colour)
    : m_colour(colour), m_name(name), m_xMin(CDataSeriesArray::kEmptyMin),
      m_xMax(CDataSeriesArray::kEmptyMax), m_yMin(CDataSeriesArray::kEmptyMin),
      m_yMax(CDataSeriesArray::kEmptyMax)
{}

CDataPoint* CDataSeries::Point(int index)
{
    return index >= 0 && index < Count() ? &m_points[size_t(index)] : nullptr;
}

const CDataPoint* CDataSeries::Point(int index) const
{
    return index >= 0 && index < Count() ? &m_points[size_t(index)] : nullptr;
}

void CDataSeries::Add(const CDataPoint& point, int seriesIndex)
{
    CDataPoint& added = m_points.emplace_back(point);
    added.m_seriesIndex = seriesIndex;
    // The counter starts at -1, so the first point gets 0. SetCapacity does not reset it.
    added.m_index = ++m_lastIndex;
    CDataSeriesArray::Widen(m_xMin, m_xMax, point.m_x);
    CDataSeriesArray::Widen(m_yMin, m_yMax, point.m_y);
}

void CDataSeries::SetCapacity(int count)
{
    // Swapping with an empty vector releases the old buffer's memory, which clear() would keep.
    std::vector<QPoint>().swap(m_polyline);
    // The count is a hint from outside; a wild one must not reserve
    // gigabytes up front. Beyond the cap the storage grows as points come.
    count = std::min(count, kMaxReserved);
    if (count > 0) {
        m_polyline.resize(size_t(count));
        m_points.reserve(size_t(count));
    }
}

std::vector<QPoint>& CDataSeries::Polyline()
{
    // A buffer already longer than the point count is left at its size.
    if (m_polyline.size() < m_points.size())
        m_polyline.resize(m_points.size());
    return m_polyline;
}
