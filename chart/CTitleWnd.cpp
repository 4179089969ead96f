/*
 * Implements a title strip showing up to three single-line texts. Each setter stores its text and
 * schedules a repaint. PaintContent asks TextRect where each non-empty text goes, with slot 0 on
 * the left, 1 in the centre and 2 on the right, and draws it there.
 */
#include "CTitleWnd.h"

#include <QFontMetrics>
#include <QPainter>

CTitleWnd::CTitleWnd(QWidget* parent) : CChartWndBase(parent) {}

void CTitleWnd::SetLeftText(const QString& text)
{
    m_left = text;
    update();
}
void CTitleWnd::SetCenterText(const QString& text)
{
    m_center = text;
    update();
}
void CTitleWnd::SetRightText(const QString& text)
{
    m_right = text;
    update();
}

QRect CTitleWnd::TextRect(const QString& text, int slot, QSize size) const
{
    // Empty text gives a null rectangle, and PaintContent skips that slot.
    if (text.isEmpty())
        return {};
    const QFontMetrics fm(m_font);
    const int w = fm.horizontalAdvance(text);
    const int h = fm.height();
    // Centred in the band 5 pixels inside the top and bottom edges.
    const int y = (size.height() - 10 - h) / 2 + 5;
    // Slot 0, or any value other than 1 and 2, gets the 5 px left margin.
    int x = 5;
    if (slot == 1)
        x = (size.width() - w) / 2;
    else if (slot == 2)
        x = size.width() - 5 - w;
    return QRect(x, y, w, h);
}

void CTitleWnd::PaintContent(QPainter& painter)
{
    // m_rect is rebuilt from the current size at every paint.
    m_rect = QRect(QPoint(0, 0), size());
    painter.save();
    painter.setClipRect(m_rect);
    painter.fillRect(m_rect, ChartColor::ToQColor(m_bkColour));
    painter.setFont(m_font);
    painter.setPen(ChartColor::ToQColor(m_textColour));
    const QString* texts[] = {&m_left, &m_center, &m_right};
    for (int slot = 0; slot < 3; ++slot) {
        if (!texts[slot]->isEmpty())
            painter.drawText(TextRect(*texts[slot], slot, size()), Qt::AlignCenter | Qt::TextSingleLine,
                             *texts[slot]);
    }
    painter.restore();
}
