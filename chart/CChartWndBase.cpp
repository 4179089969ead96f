/*
 * Implements the base chart window. The constructor marks the widget as painting every pixel
 * itself. Font and colour setters raise m_lookRevision and schedule a repaint, so derived windows
 * can tell that their cached images are out of date. Paint events go through the virtual
 * PaintContent. Left and right presses and left double-clicks are sent on as signals with
 * positions mapped into the parent's coordinates.
 */
#include "CChartWndBase.h"

#include <QMouseEvent>
#include <QPainter>

CChartWndBase::CChartWndBase(QWidget* parent) : QWidget(parent)
{
    // The content is always painted completely from cached images.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
}

void CChartWndBase::SetRect(const QRect& rect)
{
    m_rect = rect;
    setGeometry(rect);
    show();
}

int CChartWndBase::SetFont(std::uint8_t pointSize, const QString& face, std::uint8_t style)
{
    QFont font(face);
    font.setPointSizeF(pointSize);
    // Each style bit is tested on its own; for example, style 0x05 gives a bold, underlined,
    // upright font.
    font.setBold(style & 0x01);
    font.setItalic(style & 0x02);
    font.setUnderline(style & 0x04);
    m_font = font;
    // The revision rises on every call, even when the font is the same as before.
    ++m_lookRevision;
    update();
    return 0;
}

COLORREF CChartWndBase::SetTextColor(COLORREF colour)
{
    return ChangeColour(m_textColour, colour);
}

COLORREF CChartWndBase::SetBkColor(COLORREF colour)
{
    return ChangeColour(m_bkColour, colour);
}

COLORREF CChartWndBase::ChangeColour(COLORREF& field, COLORREF colour)
{
    const COLORREF previous = field;
    // Setting the same colour changes neither the revision nor the display, but the old value is
    // still returned.
    if (colour != field) {
        field = colour;
        ++m_lookRevision;
        update();
    }
    return previous;
}

void CChartWndBase::PaintContent(QPainter& painter)
{
    painter.fillRect(QRect(QPoint(0, 0), size()), ChartColor::ToQColor(m_bkColour));
}

void CChartWndBase::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintContent(painter);
}

QPoint CChartWndBase::ToParent(QPoint pos) const
{
    // Without a parent, the position stays in the window's own coordinates.
    return parentWidget() ? mapToParent(pos) : pos;
}

void CChartWndBase::mousePressEvent(QMouseEvent* event)
{
    // Every button is accepted, so no press reaches the parent widget, but only left and right
    // presses emit mousePressed.
    event->accept();
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)
        emit mousePressed(event->button(), ToParent(event->position().toPoint()), event->modifiers());
}

void CChartWndBase::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::LeftButton)
        emit mouseDoubleClicked(ToParent(event->position().toPoint()), event->modifiers());
}
