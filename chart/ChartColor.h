#pragma once

#include <QColor>
#include <cstdint>

// Colours travel as COLORREF words (0x00BBGGRR) through the chart API and
// become QColor only where painting happens.
using COLORREF = std::uint32_t;

namespace ChartColor {

// A word that is no colour: "do not fill".
inline constexpr COLORREF kNone = 0x1000000;

inline QColor ToQColor(COLORREF c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

inline COLORREF FromQColor(const QColor& c)
{
    return COLORREF(c.red()) | (COLORREF(c.green()) << 8) | (COLORREF(c.blue()) << 16);
}

inline constexpr COLORREF Rgb(int r, int g, int b)
{
    return COLORREF(r & 0xFF) | (COLORREF(g & 0xFF) << 8) | (COLORREF(b & 0xFF) << 16);
}

}  // namespace ChartColor
