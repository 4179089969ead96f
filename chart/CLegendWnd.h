#pragma once

#include "CChartWndBase.h"
#include "CLegendText.h"

#include <vector>

// The legend: one entry per series, in a row (above or below the plot) or
// a column (left or right of it).
class CLegendWnd : public CChartWndBase {
    Q_OBJECT
public:
    explicit CLegendWnd(QWidget* parent = nullptr);

    void AddItem(const QString& name, COLORREF colour);
    void DeleteAll();
    int ItemCount() const { return static_cast<int>(m_items.size()); }
    void SetItemTextColor(COLORREF colour);
    COLORREF ItemTextColor() const { return m_itemTextColour; }
    // Each percentage is clipped to at most 100.
    void SetLegendItemSize(int widthPercent, int heightPercent);
    int WidthPercent() const { return m_widthPercent; }
    int HeightPercent() const { return m_heightPercent; }
    void SetVertical(bool vertical);

    // The size the entries need inside `available`, with a gap of half an
    // item between items; zero when they would need more than the allowed
    // share of the available width or height.
    QSize ContentSize(QSize available) const;

    void PaintContent(QPainter& painter) override;

private:
    QSize ItemSize(const CLegendText& item) const;

    std::vector<CLegendText> m_items;
    COLORREF m_itemTextColour = 0xFFFFFF;
    int m_widthPercent = 20;
    int m_heightPercent = 10;
    bool m_vertical = false;
};
