/*
 * Builds the application icon by painting the same picture at 16, 32 and 48 pixels and adding each
 * to one QIcon.
 */
#include "AppIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

QPixmap Draw(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1f, 0x3a, 0x5f));
    // A dark blue rounded square, inset half a pixel so its antialiased edges stay inside.
    painter.drawRoundedRect(QRectF(0.5, 0.5, s - 1, s - 1), s / 6, s / 6);

    // A resonance peak: Lorentzian around the middle.
    QPainterPath curve;
    const int steps = 48;
    for (int i = 0; i <= steps; ++i) {
        const qreal x = qreal(i) / steps;
        // The peak sits at x 0.5; d is 1 at x 0.58, where y falls to 0.5.
        const qreal d = (x - 0.5) / 0.08;
        const qreal y = 1.0 / (1.0 + d * d);
        // x maps to 10 to 90 % of the width; y 1 maps to 20 % and y 0 to 85 % of the height.
        const QPointF point(s * (0.1 + 0.8 * x), s * (0.85 - 0.65 * y));
        if (i == 0)
            curve.moveTo(point);
        else
            curve.lineTo(point);
    }
    painter.setBrush(Qt::NoBrush);
    // Pen widths scale with the size but never drop below one pixel.
    painter.setPen(QPen(QColor(0xff, 0xd0, 0x40), qMax<qreal>(1.0, s / 14), Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(curve);
    painter.setPen(QPen(QColor(0x9f, 0xc5, 0xe8), qMax<qreal>(1.0, s / 28)));
    painter.drawLine(QPointF(s * 0.1, s * 0.87), QPointF(s * 0.9, s * 0.87));
    return pixmap;
}

}  // namespace

QIcon TarvikAppIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48})
        icon.addPixmap(Draw(size));
    return icon;
}
