/*
 * Renders a chart window through cached images: a scale layer holding the background and the
 * scale, and a transparent series layer over the plot area, both composed into `m_window`, which
 * paint events copy before drawing the marker line and zoom box on top. Render picks the cheapest
 * update: a full rebuild when size, scale revision, look revision or chart type change, a redraw
 * of every series when the data changed otherwise, or drawing only the points appended since the
 * last render. Mouse input drives the hover popup through HitTest and turns drags and wheel turns
 * into box-zoom, pan, rotate and wheel-zoom signals. Pan and zoom requests are left for the
 * receiver to apply.
 */
#include "CChartWnd.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygonF>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

// Curves are drawn a little wider than one pixel and smoothed, so a
// resonance peak stays readable on the grid.
constexpr double kCurveWidth = 1.5;
constexpr double kUnderlayWidth = 3.0;
// One wheel notch zooms in or out by this factor.
constexpr double kWheelFactor = 0.8;

// Picks the stroke by series kind, with flat caps and bevel joins.
QPen CurvePen(const CDataSeries& series)
{
    // A curve beneath the data is wider, so it shows on both sides of them.
    const double width = series.IsUnderlay() ? kUnderlayWidth : kCurveWidth;
    QPen pen(ChartColor::ToQColor(series.Color()), width, series.IsDashed() ? Qt::DashLine : Qt::SolidLine,
             Qt::FlatCap, Qt::BevelJoin);
    // Curves drawn for comparison are thin one-pixel lines: they stay behind
    // the data at a glance, and the rasteriser draws them several times
    // faster than wider strokes.
    if (!series.IsPickable() && !series.IsUnderlay()) {
        // A cosmetic pen stays one device pixel wide whatever transform the painter has.
        pen.setWidthF(1.0);
        pen.setCosmetic(true);
    }
    return pen;
}

// Curves beneath the data first, then curves drawn for comparison, then
// the measured (pickable) data on top.
int DrawingLayer(const CDataSeries& series)
{
    if (series.IsUnderlay())
        return 0;
    return series.IsPickable() ? 2 : 1;
}

// A premultiplied ARGB image starting fully transparent, so composing it over the scale layer only
// covers the pixels where a curve was drawn.
QImage NewLayer(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

}  // namespace

CChartWnd::CChartWnd(QWidget* parent) : CChartWndBase(parent)
{
    // Without tracking, mouseMoveEvent would only arrive while a button is held, and the hover
    // popup would never appear.
    setMouseTracking(true);
    m_popup = new CPopupWindow(this);
    m_popup->hide();
    // The overriding SetFont also passes the font to the scale's labels and y title.
    SetFont(10, QStringLiteral("Arial"), 0);
}

int CChartWnd::SetChartType(int type)
{
    // Keeps the type the data reports back from its own SetChartType, not the requested value.
    m_chartType = m_data.SetChartType(type);
    return m_chartType;
}

int CChartWnd::SetFont(std::uint8_t pointSize, const QString& face, std::uint8_t style)
{
    CChartWndBase::SetFont(pointSize, face, style);
    m_scale.SetLabelFont(m_font);
    m_scale.SetYTitleFont(m_font);  // drawn rotated by the scale
    return 0;
}

void CChartWnd::Render()
{
    const QSize client = size();
    // An empty window drops the cached image, so the next render at a real size takes the full
    // path because the sizes differ.
    if (client.isEmpty()) {
        m_window = QImage();
        m_lastKind = RenderKind::None;
        return;
    }
    // For chart type 2 the x axis is set to run from 0 to one past the longest series, with minor
    // and major steps of 1: a longest series of 7 points gives the range 0 to 8.
    if (m_chartType == 2) {
        int points = 0;
        for (int i = 0; i < m_data.SeriesCount(); ++i)
            points = std::max(points, m_data.Series(i)->Count());
        m_scale.SetRange(C2DScale::kAxisX, 0, points + 1);
        m_scale.SetSteps(C2DScale::kAxisX, 1, 1);
    }

    // Any change in client size, scale revision, look revision or chart type forces the full
    // rebuild below.
    const ScaleKey key{client, m_scale.Revision(), LookRevision(), m_chartType};
    const QRect all(QPoint(0, 0), client);
    // Appending is only possible when the data generation is unchanged, the series count matches
    // and no series has fewer points than were drawn. With 10 points drawn, 12 now means appending
    // 2, while 8 now means redrawing every series.
    bool seriesValid =
        m_dataGeneration == m_data.Generation() && int(m_renderedCounts.size()) == m_data.SeriesCount();
    for (int i = 0; seriesValid && i < m_data.SeriesCount(); ++i)
        seriesValid = m_data.Series(i)->Count() >= m_renderedCounts[size_t(i)];

    // The size check also covers the first render, when `m_window` is still null.
    if (!(key == m_scaleKey) || m_window.size() != client) {
        RenderScaleLayer();
        m_scaleKey = key;
        m_window = QImage(client, QImage::Format_RGB32);
        RenderAllSeries();
        Compose(all);
        m_lastKind = RenderKind::Full;
        m_dirty = all;
    } else if (!seriesValid) {
        RenderAllSeries();
        // Only the series layer changed, so only its rectangle is composed and repainted.
        const QRect area = QRect(m_seriesOrigin, m_seriesLayer.size());
        Compose(area);
        m_lastKind = RenderKind::Series;
        m_dirty = area;
    } else {
        // An empty rectangle means nothing new was drawn, and nothing is composed or repainted.
        m_dirty = AppendSeries();
        if (!m_dirty.isEmpty())
            Compose(m_dirty);
        m_lastKind = RenderKind::Append;
    }
    if (!m_dirty.isEmpty())
        update(m_dirty);
}

void CChartWnd::RenderScaleLayer()
{
    // The scale is drawn inside a 5-pixel margin, and `m_plot` takes that rectangle for the series
    // layer, hit tests and the overlay.
    m_rect = QRect(QPoint(0, 0), size());
    m_scaleLayer = QImage(size(), QImage::Format_RGB32);
    m_scaleLayer.fill(ChartColor::ToQColor(m_bkColour));
    QPainter painter(&m_scaleLayer);
    painter.setPen(ChartColor::ToQColor(m_textColour));
    PixelRect rect{0, 0, width(), height()};
    rect.Deflate(5);
    m_scale.Draw(painter, rect);
    m_plot = rect;
}

void CChartWnd::RenderAllSeries()
{
    // The layer covers the plot area and its right and bottom edge lines.
    m_seriesOrigin = QPoint(m_plot.left, m_plot.top);
    // The +1 includes the right and bottom edge lines. The minimum of 1 keeps the image valid when
    // the plot rectangle is empty.
    const QSize layerSize(std::max(1, m_plot.Width() + 1), std::max(1, m_plot.Height() + 1));
    // A layer of the same size is cleared and reused instead of being allocated again.
    if (m_seriesLayer.size() == layerSize)
        m_seriesLayer.fill(Qt::transparent);
    else
        m_seriesLayer = NewLayer(layerSize);
    // All counts start at zero, so a series that is not drawn, including every series when the
    // plot is empty, counts as having nothing rendered.
    m_renderedCounts.assign(size_t(m_data.SeriesCount()), 0);
    if (m_dataGeneration != m_data.Generation()) {
        // The popup's point belonged to data that is gone.
        HidePopup();
        m_dataGeneration = m_data.Generation();
    }
    if (m_plot.IsEmpty())
        return;
    QPainter painter(&m_seriesLayer);
    painter.translate(-m_seriesOrigin);
    // Three passes put underlays at the bottom, comparison curves in the middle and pickable data
    // on top.
    for (int layer = 0; layer < 3; ++layer) {
        for (int i = 0; i < m_data.SeriesCount(); ++i) {
            CDataSeries& series = *m_data.Series(i);
            if (DrawingLayer(series) != layer)
                continue;
            DrawSeries(painter, series, 0);
            // The count drawn is what AppendSeries later continues from.
            m_renderedCounts[size_t(i)] = series.Count();
        }
    }
}

// Draws only the points each series gained since the last render and returns the union of their
// dirty rectangles. A series with 10 points drawn and 13 now is drawn from 10, and DrawSeries
// reaches back to point 9 to join the curve.
QRect CChartWnd::AppendSeries()
{
    QRect dirty;
    if (m_plot.IsEmpty())
        return dirty;
    QPainter painter(&m_seriesLayer);
    painter.translate(-m_seriesOrigin);
    for (int i = 0; i < m_data.SeriesCount(); ++i) {
        CDataSeries& series = *m_data.Series(i);
        int& rendered = m_renderedCounts[size_t(i)];
        if (series.Count() > rendered)
            dirty |= DrawSeries(painter, series, rendered);
        rendered = series.Count();
    }
    return dirty;
}

// Converts the points from `from` onward to pixels in the series' polyline cache, sets their hit
// and anchor regions, and strokes the finite runs. It returns the touched area in window
// coordinates.
QRect CChartWnd::DrawSeries(QPainter& painter, CDataSeries& series, int from)
{
    const int count = series.Count();
    if (count == 0 || from >= count)
        return {};
    std::vector<QPoint>& line = series.Polyline();
    // Time charts get no hit regions, just as HitTest ignores them.
    const bool regions = !IsTimeChart();
    auto finite = [&](int i) {
        const CDataPoint* p = series.Point(i);
        return std::isfinite(p->m_x) && std::isfinite(DisplayY(p->m_y));
    };
    for (int i = from; i < count; ++i) {
        CDataPoint* p = series.Point(i);
        const QPoint at(m_scale.ValueToX(p->m_x), m_scale.ValueToY(DisplayY(p->m_y)));
        line[size_t(i)] = at;
        if (regions && finite(i)) {
            // Centred on the drawn point, 5 pixels each way.
            p->m_hitRegion = QRect(at.x() - 5, at.y() - 5, 11, 11);
            p->m_anchorRegion = p->m_hitRegion;
        } else {
            // An empty region marks the point as not drawn, and HitTest skips it.
            p->m_hitRegion = p->m_anchorRegion = QRect();
        }
    }

    painter.save();
    painter.setClipRect(QRect(m_seriesOrigin, m_seriesLayer.size()));
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(CurvePen(series));
    // Join onto the last point drawn before; runs break at non-finite points.
    QRect bounds;
    // Starting one point early draws the segment joining the new points to the last point drawn
    // before: `from` 10 starts the run at 9.
    int runStart = std::max(0, from - 1);
    while (runStart < count) {
        // Non-finite points, such as values at or below zero on the dB scale, split the curve into
        // separate runs.
        while (runStart < count && !finite(runStart))
            ++runStart;
        int runEnd = runStart;
        while (runEnd < count && finite(runEnd))
            ++runEnd;
        const int n = runEnd - runStart;
        // A run of one finite point has no segment, so it is drawn as a dot.
        if (n == 1)
            painter.drawPoint(line[size_t(runStart)]);
        else if (n > 1)
            painter.drawPolyline(&line[size_t(runStart)], n);
        for (int i = runStart; i < runEnd; ++i)
            bounds |= QRect(line[size_t(i)], QSize(1, 1));
        runStart = runEnd;
    }
    painter.restore();
    // The 2-pixel margin covers the stroke width and antialiasing around the point pixels, and the
    // result is clipped to the layer.
    return bounds.adjusted(-2, -2, 2, 2) & QRect(m_seriesOrigin, m_seriesLayer.size());
}

// Source mode copies the opaque scale pixels over `area`, replacing what was there. The series
// layer is then alpha-blended only where `area` overlaps it, taken from layer coordinates.
void CChartWnd::Compose(const QRect& area)
{
    QPainter painter(&m_window);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(area.topLeft(), m_scaleLayer, area);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QRect seriesArea = area & QRect(m_seriesOrigin, m_seriesLayer.size());
    if (!seriesArea.isEmpty())
        painter.drawImage(seriesArea.topLeft(), m_seriesLayer, seriesArea.translated(-m_seriesOrigin));
}

// Paints the whole cached image into any painter, falling back to the base painting before
// anything is rendered.
void CChartWnd::PaintContent(QPainter& painter)
{
    if (m_window.isNull()) {
        CChartWndBase::PaintContent(painter);
        return;
    }
    painter.drawImage(0, 0, m_window);
    PaintOverlay(painter);
}

void CChartWnd::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (m_window.isNull()) {
        CChartWndBase::PaintContent(painter);
        return;
    }
    // Only the exposed rectangle is copied from the cache. The overlay is drawn every time, so the
    // marker and zoom box can change without rendering again.
    painter.drawImage(event->rect().topLeft(), m_window, event->rect());
    PaintOverlay(painter);
}

void CChartWnd::PaintOverlay(QPainter& painter) const
{
    // The plot rectangle including its right and bottom edge lines.
    const QRect plot(m_plot.left, m_plot.top, m_plot.Width() + 1, m_plot.Height() + 1);
    if (std::isfinite(m_markerX) && !m_plot.IsEmpty()) {
        // Only the x of the mapped point is used, so 0 stands in for y.
        const double x = m_scale.ValueToPixelF(m_markerX, 0).x();
        if (x >= plot.left() && x < plot.right() + 1) {
            painter.save();
            painter.setPen(QPen(QColor(0, 0, 128), 1, Qt::DashLine));
            // Flooring and adding 0.5 centres the 1-pixel dashed line on a pixel column, so it is
            // not smeared over two.
            painter.drawLine(QPointF(std::floor(x) + 0.5, plot.top()),
                             QPointF(std::floor(x) + 0.5, plot.bottom()));
            painter.restore();
        }
    }
    const QRect box = ZoomBox();
    if (!box.isEmpty()) {
        painter.save();
        painter.setPen(QPen(QColor(0, 0, 0), 1, Qt::DotLine));
        painter.setBrush(QColor(0, 0, 255, 40));
        // Shrinking by one pixel keeps the outline inside the box's own pixels.
        painter.drawRect(box.adjusted(0, 0, -1, -1));
        painter.restore();
    }
}

QRect CChartWnd::ZoomBox() const
{
    if (m_drag != Drag::Box)
        return QRect();
    // Normalised so that a drag toward the top left still gives a positive box.
    return QRect(m_dragStart, m_dragNow).normalized();
}

void CChartWnd::SetMarkerX(double x)
{
    // NaN never compares equal to itself, so two NaN values need their own test to avoid a
    // needless repaint.
    if (m_markerX == x || (std::isnan(m_markerX) && std::isnan(x)))
        return;
    m_markerX = x;
    update();
}

void CChartWnd::SetYScale(YScale scale)
{
    if (m_yScale == scale)
        return;
    m_yScale = scale;
    // Everything is drawn anew: the points move.
    m_scaleKey = ScaleKey{};
}

double CChartWnd::DisplayY(double y) const
{
    if (m_yScale == YScale::Linear)
        return y;
    // Decibels of the value: 10 gives 20 and 0.1 gives -20, while zero and negative values give
    // NaN, which breaks curves and removes hit regions.
    return y > 0 ? 20.0 * std::log10(y) : std::numeric_limits<double>::quiet_NaN();
}

std::pair<double, double> CChartWnd::DisplayYExtent() const
{
    if (m_yScale == YScale::Linear)
        return {m_data.YMin(), m_data.YMax()};
    // log10 keeps the order, but zero and negative values have no place.
    double min = CDataSeriesArray::kEmptyMin;
    // When no point has a finite display value, both starting values are returned unchanged.
    double max = CDataSeriesArray::kEmptyMax;
    for (int s = 0; s < m_data.SeriesCount(); ++s) {
        const CDataSeries& series = *m_data.Series(s);
        for (int i = 0; i < series.Count(); ++i) {
            const double y = DisplayY(series.Point(i)->m_y);
            if (std::isfinite(y)) {
                min = std::min(min, y);
                max = std::max(max, y);
            }
        }
    }
    return {min, max};
}

// Lays out like RenderScaleLayer but for `size`, and draws the curves with unrounded positions
// straight into `painter` without any cache. A lone finite point between gaps has no polyline here
// and is not drawn.
void CChartWnd::PaintVector(QPainter& painter, QSize size)
{
    painter.save();
    painter.fillRect(QRect(QPoint(0, 0), size), ChartColor::ToQColor(m_bkColour));
    painter.setPen(ChartColor::ToQColor(m_textColour));
    PixelRect rect{0, 0, size.width(), size.height()};
    rect.Deflate(5);
    m_scale.Draw(painter, rect);
    painter.setClipRect(QRect(rect.left, rect.top, rect.Width() + 1, rect.Height() + 1));
    painter.setRenderHint(QPainter::Antialiasing, true);
    std::vector<const CDataSeries*> order;
    for (int layer = 0; layer < 3; ++layer)
        for (int s = 0; s < m_data.SeriesCount(); ++s)
            if (DrawingLayer(*m_data.Series(s)) == layer)
                order.push_back(m_data.Series(s));
    for (const CDataSeries* drawn : order) {
        const CDataSeries& series = *drawn;
        painter.setPen(CurvePen(series));
        QPolygonF run;
        auto flush = [&] {
            if (run.size() > 1)
                painter.drawPolyline(run);
            run.clear();
        };
        for (int i = 0; i < series.Count(); ++i) {
            const CDataPoint* p = series.Point(i);
            const double y = DisplayY(p->m_y);
            if (std::isfinite(p->m_x) && std::isfinite(y))
                run << m_scale.ValueToPixelF(p->m_x, y);
            else
                flush();
        }
        flush();
    }
    painter.setClipping(false);
    painter.restore();
    // The scale now maps for `size`: render for the window's own size again.
    m_scaleKey = ScaleKey{};
    Render();
}

void CChartWnd::resizeEvent(QResizeEvent*)
{
    // Re-renders only windows that already have a rendered image of another size.
    if (!m_window.isNull() && m_window.size() != size())
        Render();
}

// Returns the nearest drawn point of a pickable series within kPickRadius of the mouse, searching
// series from last to first. At equal distances the first point found wins, because later ones
// must be strictly nearer.
const CDataPoint* CChartWnd::HitTest(QPoint pos) const
{
    if (IsTimeChart())
        return nullptr;
    // For types 4 and 5 only series 0 is searched, and with no series at all the loop does not
    // run.
    const int lastSeries = (m_chartType == 4 || m_chartType == 5) ? std::min(0, m_data.SeriesCount() - 1)
                                                                  : m_data.SeriesCount() - 1;
    // Drawn positions are truncated: the mouse pixel's centre is compared
    // with where each point lies before truncation.
    const QPointF mouse(pos.x() + 0.5, pos.y() + 0.5);
    const CDataPoint* best = nullptr;
    double bestDistance = kPickRadius * kPickRadius;
    for (int s = lastSeries; s >= 0; --s) {
        const CDataSeries& series = *m_data.Series(s);
        if (!series.IsPickable())
            continue;
        for (int i = 0; i < series.Count(); ++i) {
            // For chart type 513 each pass looks at the series' first point.
            const CDataPoint* p = m_chartType == 513 ? series.Point(0) : series.Point(i);
            if (p->m_hitRegion.isEmpty())
                continue;  // not drawn by the last rendering
            // The distance uses the unrounded position, so the hit region only serves as a
            // drawn-or-not flag.
            const QPointF at = m_scale.ValueToPixelF(p->m_x, DisplayY(p->m_y));
            const QPointF d = at - mouse;
            const double distance = d.x() * d.x() + d.y() * d.y();
            if (distance < bestDistance || (best == nullptr && distance <= bestDistance)) {
                bestDistance = distance;
                best = p;
            }
        }
    }
    return best;
}

void CChartWnd::HidePopup()
{
    m_popup->hide();
    // -1 in both means no point is shown.
    m_popupSeries = m_popupIndex = -1;
}

// Shows the popup for the point under `pos`. The same point only re-shows it, while a new point
// asks the host for its text and places the popup relative to the point's anchor region.
void CChartWnd::UpdatePopup(QPoint pos)
{
    const CDataPoint* point = HitTest(pos);
    if (!point) {
        HidePopup();
        return;
    }
    const bool hadPoint = m_popupSeries >= 0;
    if (point->m_seriesIndex == m_popupSeries && point->m_index == m_popupIndex) {
        m_popup->show();
        return;
    }
    const QRect box = point->m_anchorRegion;
    // This text stays if no receiver fills it in.
    QString text = QStringLiteral("MessageTextHere");
    emit hoverTextRequested(*point, &text);
    m_popup->SetText(text);
    const int w = m_popup->width();
    const int h = m_popup->height();

    int x = 0;
    int y = 0;
    // For types 4 and 5 the popup goes to the left of and above the anchor when the anchor's left
    // and top are at least 1.
    if (m_chartType == 4 || m_chartType == 5) {
        x = box.left() >= 1 ? box.left() - w : -box.left();
        y = box.top() >= 1 ? box.top() - h : -box.top();
    } else {
        const int right = box.left() + box.width();
        const int bottom = box.top() + box.height();
        const int cx = box.left() + box.width() / 2;
        // Bits 1 to 4 of the style, less 18, pick the placement: style 0x16 gives 22 - 18 = 4,
        // putting the popup 25 pixels right of the anchor with its bottom 15 pixels above the
        // anchor's bottom. Any other value centres it on the point.
        switch ((m_chartStyle & 0x1E) - 18) {
        case 0:
            x = right - w - 25;
            y = bottom - h - 15;
            break;
        case 2:
            x = right - w - 25;
            y = box.top() + 15;
            break;
        case 4:
            x = box.left() + 25;
            y = bottom - h - 15;
            break;
        case 6:
            x = box.left() + 25;
            y = box.top() + 15;
            break;
        case 8:
            x = cx - w / 2;
            y = box.top() + 30;
            break;
        case 10:
            x = cx - w / 2;
            y = bottom - h - 15;
            break;
        default:
            x = cx - w / 2;
            y = box.top() + box.height() / 2 - h / 2;
            break;
        }
    }
    // Keep it inside the window with a 10-pixel margin.
    const QRect c(QPoint(0, 0), size());
    if (c.left() > x)
        x = c.left() + 10;
    if (c.top() > y)
        y = c.top() + 10;
    // An overflowing popup is shifted to end 10 pixels inside: with a width of 300, x 250 and w
    // 100, x drops by 60 to 190.
    if (x + w > c.width())
        x -= x + w + 10 - c.width();
    if (y + h > c.height())
        y -= y + h + 10 - c.height();
    m_popup->setGeometry(x, y, w, h);
    // Shown only when it was hidden or had no point, and then raised above its sibling widgets.
    if (!hadPoint || m_popup->isHidden())
        m_popup->show();
    m_popup->raise();
    m_popupSeries = point->m_seriesIndex;
    m_popupIndex = point->m_index;
}

void CChartWnd::mouseMoveEvent(QMouseEvent* event)
{
    if (IsTimeChart())
        return;
    const QPoint pos = event->position().toPoint();
    // A left press becomes a box drag only after a move of more than kDragThreshold in Manhattan
    // distance, so a plain click does not start a zoom box.
    if (m_drag == Drag::Pending && (pos - m_dragStart).manhattanLength() > kDragThreshold)
        m_drag = Drag::Box;
    if (!(m_chartStyle & kStylePopup) || m_drag != Drag::None) {
        HidePopup();
    } else {
        UpdatePopup(pos);
    }
    switch (m_drag) {
    case Drag::Box:
        m_dragNow = pos;
        update();
        break;
    case Drag::Pan:
        if (pos != m_dragNow && !m_plot.IsEmpty()) {
            // Old value minus new value, so the data follows the mouse: a drag to the right gives
            // a negative dx.
            const double dx = m_scale.XToValue(m_dragNow.x()) - m_scale.XToValue(pos.x());
            const double dy = m_scale.YToValue(m_dragNow.y()) - m_scale.YToValue(pos.y());
            m_dragNow = pos;
            emit panRequested(dx, dy);
        }
        break;
    case Drag::Rotate:
        // Rotating ends as soon as Ctrl or the left button is released.
        if (!(event->modifiers() & Qt::ControlModifier) || !(event->buttons() & Qt::LeftButton)) {
            m_drag = Drag::None;
        } else if (width() > 0 && height() > 0) {
            // Angles come from the absolute mouse position, from 0 to 90 degrees across the
            // window: x 200 in a 400-pixel-wide window gives 45.
            const double ax = pos.x() * 90.0 / width();
            const double ay = pos.y() * 90.0 / height();
            // Type 5 keeps its rotation in the data, not the scale.
            if (m_chartType == 5) {
                m_data.m_rotation1 = ax;
                m_data.m_rotation2 = ay;
            } else {
                m_scale.SetAngleX(ax);
                m_scale.SetAngleY(ay);
            }
            emit rotated();
        }
        break;
    default:
        break;
    }
}

void CChartWnd::mousePressEvent(QMouseEvent* event)
{
    CChartWndBase::mousePressEvent(event);
    const QPoint pos = event->position().toPoint();
    const bool left = event->button() == Qt::LeftButton;
    // The order matters: Ctrl with left rotates, even ahead of the time-chart check, except for
    // types 1 and 4. Middle or Shift with left pans, and a plain left press waits to become a box.
    if (left && m_chartType != 1 && m_chartType != 4 && (event->modifiers() & Qt::ControlModifier))
        m_drag = Drag::Rotate;
    else if (IsTimeChart())
        m_drag = Drag::None;
    else if (event->button() == Qt::MiddleButton || (left && (event->modifiers() & Qt::ShiftModifier)))
        m_drag = Drag::Pan;
    else if (left)
        m_drag = Drag::Pending;
    // Start and current position are equal, so a new box starts empty.
    m_dragStart = m_dragNow = pos;
    if (m_drag != Drag::None)
        HidePopup();
}

void CChartWnd::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (m_drag == Drag::Box) {
        const QRect box = ZoomBox();
        m_drag = Drag::None;
        update();
        // A box must be wider and taller than the threshold. QRect's right and bottom are
        // inclusive, hence +1, and the bottom pixel maps to the lower y value because pixel y
        // grows downward.
        if (box.width() > kDragThreshold && box.height() > kDragThreshold && !m_plot.IsEmpty())
            emit boxZoomRequested(m_scale.XToValue(box.left()), m_scale.XToValue(box.right() + 1),
                                  m_scale.YToValue(box.bottom() + 1), m_scale.YToValue(box.top()));
        return;
    }
    // Every other drag ends on release.
    m_drag = Drag::None;
}

void CChartWnd::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    if (delta == 0 || IsTimeChart() || m_plot.IsEmpty()) {
        // An ignored event passes on to the parent widget.
        event->ignore();
        return;
    }
    event->accept();
    const QPointF pos = event->position();
    // One notch forward, a delta of 120, gives 0.8 (zoom in), and one back gives 1.25. The value
    // under the mouse stays in place.
    const double factor = std::pow(kWheelFactor, delta / 120.0);
    if (event->modifiers() & Qt::ControlModifier)
        emit wheelZoomRequested(C2DScale::kAxisY, m_scale.YToValue(pos.y()), factor);
    else
        emit wheelZoomRequested(C2DScale::kAxisX, m_scale.XToValue(pos.x()), factor);
}

void CChartWnd::leaveEvent(QEvent* event)
{
    // The popup belongs to the mouse: it goes when the mouse goes.
    HidePopup();
    CChartWndBase::leaveEvent(event);
}

void CChartWnd::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    if (const CDataPoint* point = HitTest(pos)) {
        // The copy is emitted rather than the stored point.
        const CDataPoint copy = *point;  // stays valid whatever the receiver does
        emit pointDoubleClicked(copy);
    } else {
        // The position is sent in the parent's coordinates.
        emit mouseDoubleClicked(ToParent(pos), event->modifiers());
    }
}
