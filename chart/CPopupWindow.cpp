/*
 * Implements the hover popup, which sizes itself to its text and paints that text centred on a
 * filled background inside a raised three-colour edge. The window lets mouse events pass through
 * to the chart below, so it never takes the hover away from the point under it.
 */
#include "CPopupWindow.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

CPopupWindow::CPopupWindow(QWidget* parent) : CChartWndBase(parent)
{
    SetBkColor(0xC6FFFF);
    SetFont(10, QStringLiteral("Arial"), 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CPopupWindow::SetText(const QString& text)
{
    const QFontMetrics fm(m_font);
    // The extra 8 and 4 pixels are the 4 px side margins and the 2 px top and bottom margins.
    const int w = fm.horizontalAdvance(text) + 8;
    const int h = fm.height() + 4;
    m_text = text;
    resize(w, h);
    update();
}

void CPopupWindow::PaintContent(QPainter& painter)
{
    painter.save();
    const int l = 0, t = 0, r = width(), b = height();
    const QColor bk = ChartColor::ToQColor(m_bkColour);
    painter.fillRect(QRect(l, t, r - l, b - t), bk);
    painter.setFont(m_font);
    painter.setPen(ChartColor::ToQColor(m_textColour));
    // The text box sits 1 px lower, which lets the text clear the light edge drawn at the top.
    painter.drawText(QRect(l, t + 1, r - l, b - t), Qt::AlignCenter | Qt::TextSingleLine, m_text);

    // A raised frame: black outer shadow, darkened inner shadow, white light.
    const QColor dark(std::max(0, bk.red() - 30), std::max(0, bk.green() - 30), std::max(0, bk.blue() - 30));
    // The outer shadow runs along the bottom and right edges.
    painter.setPen(Qt::black);
    painter.drawLine(l, b - 1, r - 1, b - 1);
    painter.drawLine(r - 1, b - 1, r - 1, t);
    // The inner shadow is the background less 30 in each channel, held at 0 or more.
    painter.setPen(dark);
    painter.drawLine(r - 2, t + 1, r - 2, b - 2);
    painter.drawLine(r - 2, b - 2, l, b - 2);
    // The light edge runs down the left side and across the top, one pixel inside.
    painter.setPen(Qt::white);
    painter.drawLine(l + 1, b - 3, l + 1, t + 1);
    painter.drawLine(l + 1, t + 1, r - 2, t + 1);
    painter.restore();
}
