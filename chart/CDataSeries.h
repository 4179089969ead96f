#pragma once

#include "CDataPoint.h"
#include "ChartColor.h"

#include <QPoint>
#include <QString>
#include <vector>

// A named, coloured list of points with the extents of their coordinates and
// a reusable polyline buffer for drawing.
class CDataSeries {
public:
    // The most entries SetCapacity reserves in advance.
    static constexpr int kMaxReserved = 1 << 20;

    CDataSeries(const QString& name, COLORREF colour);
    virtual ~CDataSeries() = default;

    const QString& Name() const { return m_name; }
    COLORREF Color() const { return m_colour; }

    // Curves drawn for comparison (overlays, fitted curves) are not picked
    // by the mouse; dashed ones are drawn with a dash pattern.
    void SetPickable(bool pickable) { m_pickable = pickable; }
    bool IsPickable() const { return m_pickable; }
    void SetDashed(bool dashed) { m_dashed = dashed; }
    bool IsDashed() const { return m_dashed; }
    // Drawn before the other series, so the measured data stay on top.
    void SetUnderlay(bool underlay) { m_underlay = underlay; }
    bool IsUnderlay() const { return m_underlay; }
    int Count() const { return static_cast<int>(m_points.size()); }
    int LastIndex() const { return m_lastIndex; }

    // Out-of-range indexes give null.
    CDataPoint* Point(int index);
    const CDataPoint* Point(int index) const;

    // Appends a copy with the next index and widens the extents.
    void Add(const CDataPoint& point, int seriesIndex);

    // Frees the polyline buffer and makes a new one of `count` entries; the
    // point storage is reserved likewise, so a known sweep never reallocates.
    void SetCapacity(int count);
    int Capacity() const { return static_cast<int>(m_polyline.size()); }

    // The buffer, grown to at least the point count (never smaller).
    std::vector<QPoint>& Polyline();

    double XMin() const { return m_xMin; }
    double XMax() const { return m_xMax; }
    double YMin() const { return m_yMin; }
    double YMax() const { return m_yMax; }

private:
    std::vector<CDataPoint> m_points;
    COLORREF m_colour;
    QString m_name;
    int m_lastIndex = -1;
    double m_xMin, m_xMax, m_yMin, m_yMax;
    std::vector<QPoint> m_polyline;
    bool m_pickable = true;
    bool m_dashed = false;
    bool m_underlay = false;
};
