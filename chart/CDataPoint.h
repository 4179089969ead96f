#pragma once

#include <QRect>
#include <cstdint>

// One sample of a data series. The hit and anchor rectangles belong to the
// last rendering and are never copied with the point.
class CDataPoint {
public:
    CDataPoint() = default;
    CDataPoint(double x, double y) : m_x(x), m_y(y) {}
    CDataPoint(const CDataPoint& other) { CopyValues(other); }
    CDataPoint& operator=(const CDataPoint& other)
    {
        if (this != &other)
            CopyValues(other);
        return *this;
    }
    virtual ~CDataPoint() = default;

    double m_x = 0.0;
    double m_y = 0.0;
    std::uint32_t m_word = 0;
    int m_index = -1;  // index within its series, -1 until added
    int m_seriesIndex = -1;
    std::uint32_t m_user = 0;
    QRect m_hitRegion;  // empty until rendered
    QRect m_anchorRegion;

private:
    void CopyValues(const CDataPoint& other)
    {
        m_x = other.m_x;
        m_y = other.m_y;
        m_word = other.m_word;
        m_index = other.m_index;
        m_seriesIndex = other.m_seriesIndex;
        m_user = other.m_user;
    }
};
