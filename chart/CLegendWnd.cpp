/*
 * Holds the legend entries and paints them as colour swatches with names, in a row or a column.
 * Setters that change the look call update() to repaint; SetLegendItemSize only stores the shares
 * that ContentSize tests against. ContentSize adds up the sizes from ItemSize with half-item gaps,
 * and PaintContent steps by the same amounts to centre the block.
 */
#include "CLegendWnd.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace {
constexpr int kSwatch = 16;
constexpr int kSwatchGap = 4;
}  // namespace

CLegendWnd::CLegendWnd(QWidget* parent) : CChartWndBase(parent) {}

void CLegendWnd::AddItem(const QString& name, COLORREF colour)
{
    m_items.push_back({name, colour});
    update();
}

void CLegendWnd::DeleteAll()
{
    m_items.clear();
    update();
}

void CLegendWnd::SetItemTextColor(COLORREF colour)
{
    m_itemTextColour = colour;
    update();
}

void CLegendWnd::SetLegendItemSize(int widthPercent, int heightPercent)
{
    // Values above 100 become 100; smaller values, including negative ones, are stored as given.
    m_widthPercent = std::min(widthPercent, 100);
    m_heightPercent = std::min(heightPercent, 100);
}

void CLegendWnd::SetVertical(bool vertical)
{
    m_vertical = vertical;
    update();
}

QSize CLegendWnd::ItemSize(const CLegendText& item) const
{
    const QFontMetrics fm(m_font);
    // Text 60 px wide with a font 14 px high gives 80 x 16, since the swatch sets the minimum
    // height.
    return {kSwatch + kSwatchGap + fm.horizontalAdvance(item.text), std::max(kSwatch, fm.height())};
}

QSize CLegendWnd::ContentSize(QSize available) const
{
    if (m_items.empty())
        return {0, 0};
    int w = 0;
    int h = 0;
    for (size_t i = 0; i < m_items.size(); ++i) {
        const QSize s = ItemSize(m_items[i]);
        if (m_vertical) {
            w = std::max(w, s.width());
            // Three items 16 px high take 16 + 24 + 24 = 64 px; each gap is half the height of the
            // item that follows it.
            h += s.height() + (i ? s.height() / 2 : 0);
        } else {
            w += s.width() + (i ? s.width() / 2 : 0);
            h = std::max(h, s.height());
        }
    }
    // The test works in percent without dividing: a 200 px row in 800 px at 20 % fails, because
    // 20000 > 16000.
    if (w * 100 > available.width() * m_widthPercent || h * 100 > available.height() * m_heightPercent)
        return {0, 0};
    return {w, h};
}

void CLegendWnd::PaintContent(QPainter& painter)
{
    painter.save();
    const QRect all(QPoint(0, 0), size());
    painter.setClipRect(all);
    painter.fillRect(all, ChartColor::ToQColor(m_bkColour));
    painter.setFont(m_font);
    // The huge available size keeps the share test from blanking the content here; a block wider
    // than the window gets a negative start and is clipped.
    const QSize content = ContentSize(QSize(1 << 20, 1 << 20));
    int x = (width() - content.width()) / 2;
    int y = (height() - content.height()) / 2;
    for (const CLegendText& item : m_items) {
        const QSize s = ItemSize(item);
        painter.fillRect(QRect(x, y + (s.height() - kSwatch) / 2, kSwatch, kSwatch),
                         ChartColor::ToQColor(item.colour));
        painter.setPen(ChartColor::ToQColor(m_itemTextColour));
        painter.drawText(QRect(x + kSwatch + kSwatchGap, y, s.width() - kSwatch - kSwatchGap, s.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, item.text);
        // The 3/2 step equals the item plus the half-item gap that ContentSize counts.
        if (m_vertical)
            y += s.height() * 3 / 2;
        else
            x += s.width() * 3 / 2;
    }
    painter.restore();
}
