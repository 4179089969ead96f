/*
 * Paints a NoiseSpectrum on log-log axes. SetSpectrum stores the spectrum, the low-pass corner and
 * the thermal limit and schedules a repaint. paintEvent derives decade-aligned axis ranges from
 * the data, then draws the grid, the labels, the density curve and the two reference lines. Bin 0
 * is never plotted, and densities that are not positive are skipped.
 */
#include "CSpectrumPlot.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

// Margins to the left of and below the plot area, for the axis numbers and titles.
constexpr int kLeft = 70;
constexpr int kBottom = 36;

}  // namespace

CSpectrumPlot::CSpectrumPlot(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(480, 320);
}

void CSpectrumPlot::SetSpectrum(const NoiseSpectrum& spectrum, double cornerHz, double thermalLimit)
{
    m_spectrum = spectrum;
    m_corner = cornerHz;
    m_thermal = thermalLimit;
    update();
}

void CSpectrumPlot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const QRect plot(kLeft, 8, width() - kLeft - 24, height() - kBottom - 8);
    p.setPen(QColor(190, 190, 190));
    p.drawRect(plot);
    const auto& f = m_spectrum.frequencies;
    const auto& d = m_spectrum.density;
    // With fewer than three bins only a hint is drawn.
    if (f.size() < 3) {
        p.setPen(Qt::black);
        p.drawText(plot, Qt::AlignCenter, tr("No spectrum yet: record a few seconds first."));
        return;
    }
    // Decades that hold the data (the zero frequency cannot be drawn).
    double dLo = INFINITY, dHi = -INFINITY;
    for (std::size_t i = 1; i < d.size(); ++i)
        if (d[i] > 0.0) {
            dLo = std::min(dLo, d[i]);
            dHi = std::max(dHi, d[i]);
        }
    // The thermal limit widens the vertical range, so its line always falls inside the plot.
    if (m_thermal > 0.0) {
        dLo = std::min(dLo, m_thermal);
        dHi = std::max(dHi, m_thermal);
    }
    // The axes run over whole decades: an f[1] of 0.5 Hz and a last bin of 1000 Hz give exponents
    // -1 to 3, that is 0.1 Hz to 1000 Hz.
    const double x0 = std::floor(std::log10(f[1])), x1 = std::ceil(std::log10(f.back()));
    const double y0 = std::floor(std::log10(dLo)), y1 = std::ceil(std::log10(dHi));
    const auto X = [&](double hz) { return plot.left() + (std::log10(hz) - x0) / (x1 - x0) * plot.width(); };
    const auto Y = [&](double v) {
        // Taking the max with 1 keeps at least one decade when dLo and dHi round to the same
        // exponent, which avoids a division by zero.
        return plot.bottom() - (std::log10(v) - y0) / std::max(y1 - y0, 1.0) * plot.height();
    };
    p.setPen(Qt::black);
    // One grid line and one label for each decade exponent.
    for (double e = x0; e <= x1; ++e) {
        const double x = X(std::pow(10.0, e));
        p.setPen(QColor(225, 225, 225));
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        p.setPen(Qt::black);
        p.drawText(QRectF(x - 30, plot.bottom() + 2, 60, 14), Qt::AlignCenter,
                   QString::number(std::pow(10.0, e), 'g'));
    }
    for (double e = y0; e <= y1; ++e) {
        const double y = Y(std::pow(10.0, e));
        p.setPen(QColor(225, 225, 225));
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        p.setPen(Qt::black);
        p.drawText(QRectF(0, y - 7, kLeft - 4, 14), Qt::AlignRight, QString::number(std::pow(10.0, e), 'g'));
    }
    p.drawText(QRect(plot.left(), height() - 18, plot.width(), 16), Qt::AlignCenter, tr("Frequency [Hz]"));
    // The painter is saved before the rotation and restored after it, so later drawing is not
    // rotated.
    p.save();
    p.translate(12, plot.center().y());
    p.rotate(-90);
    p.drawText(QRect(-80, -10, 160, 16), Qt::AlignCenter, tr("Shift noise [Hz/\u221aHz]"));
    p.restore();

    QPainterPath path;
    bool started = false;
    for (std::size_t i = 1; i < f.size(); ++i) {
        // The negated test also drops NaN, which a plain d <= 0 would let through.
        if (!(d[i] > 0.0))
            continue;
        const QPointF point(X(f[i]), Y(d[i]));
        // The first drawable point starts the path and each later point extends it, so skipped
        // bins are bridged by straight segments.
        started ? path.lineTo(point) : path.moveTo(point);
        started = true;
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 170), 1));
    p.drawPath(path);
    // The corner line is drawn only when it lies strictly inside the plotted frequency range.
    if (m_corner > f[1] && m_corner < f.back()) {
        p.setPen(QPen(QColor(200, 120, 0), 1, Qt::DashLine));
        p.drawLine(QPointF(X(m_corner), plot.top()), QPointF(X(m_corner), plot.bottom()));
        p.drawText(QPointF(X(m_corner) + 4, plot.top() + 14), tr("low-pass %1 Hz").arg(m_corner));
    }
    if (m_thermal > 0.0) {
        p.setPen(QPen(QColor(0, 140, 0), 1, Qt::DashLine));
        p.drawLine(QPointF(plot.left(), Y(m_thermal)), QPointF(plot.right(), Y(m_thermal)));
        p.drawText(QPointF(plot.left() + 6, Y(m_thermal) - 4),
                   tr("thermal limit %1 Hz/\u221aHz").arg(m_thermal, 0, 'g', 3));
    }
}
