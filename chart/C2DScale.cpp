/*
 * Implements the chart scale. Setters record ranges, steps, styles, fonts and colours through
 * Store, which bumps the revision only when a value really changes. The value-to-pixel mappings
 * read the current plot rectangle and leave DepthX/DepthY pixels free for the depth offset. Draw
 * copies the caller's rectangle into m_outer and m_plot, and Layout shrinks m_plot for label
 * sides, titles and label rows before it fits the label steps to the shrunk size. Labels, axes,
 * grid and tick marks are then painted inside that plot, and every drawn label is recorded in
 * m_labels. Because the mappings read m_plot, pixel results follow the last Draw.
 */
#include "C2DScale.h"

#include "AxisMath.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Gap passed to SelectLabels when the X labels are drawn.
constexpr int kLabelGap = 10;   // labels closer than this are skipped
// Added to the widest X label when the X label step is fitted; being larger than kLabelGap, labels
// at the fitted step normally clear the skipping rule.
constexpr int kFitMargin = 12;  // fitting keeps labels more than kLabelGap apart

double Radians(double degrees)
{
    // atan(1) is pi/4, so atan(1) x 8 is 2 pi; 90 degrees gives pi/2.
    return std::atan(1.0) * 8 * degrees / 360;
}

// Truncates a pixel coordinate, keeping wild values representable.
int ToPixel(double v)
{
    // A NaN cast to int would be undefined, so it maps to 0; the clamp keeps infinities and huge
    // values inside int range, and the cast then truncates toward zero.
    if (std::isnan(v))
        return 0;
    return static_cast<int>(std::clamp(v, -1e7, 1e7));
}

QRect ToQRect(const PixelRect& r)
{
    return QRect(r.left, r.top, r.Width(), r.Height());
}

// The two ends of an axis's tick marks at `edge`: 5 pixels outward (`outward`
// is +1 or -1 in pixel coordinates) and 5 inward, as the style asks.
std::pair<int, int> TickEnds(std::uint32_t style, int edge, int outward)
{
    // `out` is the end away from the plot; with kTicksOut off it collapses to the edge, so
    // kTicksIn alone draws from the edge inward. Example: bottom edge 300, outward +1, both bits:
    // 305 and 295.
    const int out = (style & C2DScale::kTicksOut) ? edge + 5 * outward : edge;
    const int in = (style & C2DScale::kTicksIn) ? edge - 5 * outward : edge;
    return {out, in};
}

}  // namespace

// Both values are only stored; nothing in this file reads them.
C2DScale::C2DScale(int a, int b) : m_construct1(a), m_construct2(b) {}

void C2DScale::SetRange(std::uint32_t axis, double min, double max)
{
    // X is tested first, so a selector holding both axis bits sets only the X range.
    if (axis & kAxisX) {
        Store(m_xMin, min);
        Store(m_xMax, max);
    } else if (axis & kAxisY) {
        // The previous Y range is copied on every Y call, even when the new values equal the old
        // ones, and outside Store, so this copy never bumps the revision.
        m_prevYMin = m_yMin;
        m_prevYMax = m_yMax;
        Store(m_yMin, min);
        Store(m_yMax, max);
    }
}

void C2DScale::SetSteps(std::uint32_t axis, double minor, double major)
{
    if (axis & kAxisX) {
        // Steps are kept positive whatever the caller passes: -2 becomes 2.
        Store(m_xMinor, std::fabs(minor));
        Store(m_xMajor, std::fabs(major));
    } else if (axis & kAxisY) {
        Store(m_yMinor, std::fabs(minor));
        Store(m_yMajor, std::fabs(major));
    }
}

void C2DScale::SetStyle(std::uint32_t word)
{
    // Each selector bit present stores the whole word, selector bits included, so partial changes
    // need the caller to merge bits first, as GetStyle followed by SetStyle does.
    if (word & kAxisX)
        Store(m_xStyle, word);
    if (word & kAxisY)
        Store(m_yStyle, word);
    if (word & kGeneral) {
        Store(m_generalStyle, word);
        // Whenever a general word with a time bit is stored, the X format is reset to
        // hours:minutes:seconds, replacing any format set before.
        if (m_generalStyle & (kTimeAxis | kTimeAxis2))
            Store(m_xFormat, QStringLiteral("%H:%M:%S"));
    }
}

std::uint32_t C2DScale::GetStyle(std::uint32_t selector) const
{
    // Only an exact selector matches; a combined value such as kAxisX | kAxisY returns 0.
    switch (selector) {
    case kAxisX:
        return m_xStyle;
    case kAxisY:
        return m_yStyle;
    case kGeneral:
        return m_generalStyle;
    default:
        return 0;
    }
}

void C2DScale::SetTitle(std::uint32_t axis, const QString& text)
{
    // Any word with the Y bit picks the Y title; everything else, 0 included, picks X, while
    // Title() and Format() compare with == kAxisY instead.
    Store(axis & kAxisY ? m_yTitle : m_xTitle, text);
}

void C2DScale::SetFormat(std::uint32_t axis, const QString& format)
{
    Store(axis & kAxisY ? m_yFormat : m_xFormat, format);
}

void C2DScale::SetMinYLabelWidth(int pixels)
{
    // Negative widths are stored as 0.
    Store(m_minYLabelWidth, std::max(pixels, 0));
}

void C2DScale::SetColor(COLORREF colour)
{
    Store(m_colour, colour);
}
void C2DScale::SetPlotBackground(COLORREF colour)
{
    Store(m_plotBackground, colour);
}
void C2DScale::SetDepth(std::uint8_t depth)
{
    Store(m_depth, depth);
}
void C2DScale::SetAngleX(double degrees)
{
    Store(m_angleX, degrees);
}
void C2DScale::SetAngleY(double degrees)
{
    Store(m_angleY, degrees);
}
void C2DScale::SetLabelFont(const QFont& font)
{
    Store(m_labelFont, font);
}
void C2DScale::SetYTitleFont(const QFont& font)
{
    Store(m_yTitleFont, font);
}

// Horizontal share of the depth offset: depth 30 at 30 degrees gives sin 30° x 30 = 15 pixels.
double C2DScale::DepthX() const
{
    // Every mapped point asks: flat charts (depth 0) skip the sine.
    return m_depth == 0 ? 0.0 : std::sin(Radians(m_angleX)) * m_depth;
}
double C2DScale::DepthY() const
{
    return m_depth == 0 ? 0.0 : std::sin(Radians(m_angleY)) * m_depth;
}
// Truncated toward zero; these integer offsets shift the back edges in the drawing methods.
int C2DScale::Dx() const
{
    return static_cast<int>(DepthX());
}
int C2DScale::Dy() const
{
    return static_cast<int>(DepthY());
}

int C2DScale::ValueToX(double x) const
{
    const double span = m_xMax - m_xMin;
    // The negated comparison also sends a NaN span to the left edge.
    if (!(std::fabs(span) > 0))
        return m_plot.left;
    // The last DepthX pixels of the width are left for the depth, so xMax lands DepthX left of the
    // right edge. Example: range 0..10, left 100, width 215, depth 15: x = 5 gives 5 x 200/10 =
    // 100, pixel 200.
    return ToPixel((x - m_xMin) * ((m_plot.Width() - DepthX()) / span)) + m_plot.left;
}

double C2DScale::XToValue(double px) const
{
    // Inverse of ValueToX over the same usable width: with the numbers above, pixel 200 gives 0 +
    // 100 x 10/200 = 5.
    const double pixels = m_plot.Width() - DepthX();
    if (!(std::fabs(pixels) > 0))
        return m_xMin;
    return m_xMin + (px - m_plot.left) * ((m_xMax - m_xMin) / pixels);
}

double C2DScale::YToValue(double py) const
{
    const double pixels = m_plot.Height() - DepthY();
    if (!(std::fabs(pixels) > 0))
        return m_yMin;
    // py - bottom is negative above the bottom and (yMin - yMax) is negative too, so values rise
    // upward.
    return m_yMin + (py - m_plot.bottom) * ((m_yMin - m_yMax) / pixels);
}

QPointF C2DScale::ValueToPixelF(double x, double y) const
{
    const double xSpan = m_xMax - m_xMin;
    // Same formulas as ValueToX and ValueToY, without truncation or clamping.
    const double ySpan = m_yMin - m_yMax;
    const double px = std::fabs(xSpan) > 0
                          ? (x - m_xMin) * ((m_plot.Width() - DepthX()) / xSpan) + m_plot.left
                          : m_plot.left;
    const double py = std::fabs(ySpan) > 0
                          ? (y - m_yMin) * ((m_plot.Height() - DepthY()) / ySpan) + m_plot.bottom
                          : m_plot.bottom;
    return {px, py};
}

int C2DScale::ValueToY(double y) const
{
    // The span is min minus max, so with yMax > yMin the factor is negative and larger values go
    // up. Example: 0..10, height 115, DepthY 15: y = 5 gives 5 x 100/-10 = -50, 50 pixels above
    // m_plot.bottom.
    const double span = m_yMin - m_yMax;
    if (!(std::fabs(span) > 0))
        return m_plot.bottom;
    // Unlike ValueToX, the bottom offset is added before ToPixel truncates.
    return ToPixel((y - m_yMin) * ((m_plot.Height() - DepthY()) / span) + m_plot.bottom);
}

QString C2DScale::LabelText(std::uint32_t axis, double value, double step) const
{
    // Any selector without the Y bit is treated as X.
    const bool x = (axis & kAxisY) == 0;
    const QString& format = x ? m_xFormat : m_yFormat;
    // On a time axis the value is read as seconds since the epoch and the X format as a strftime
    // format.
    if (x && TimeAxis())
        return QString::fromStdString(AxisMath::FormatTime(format.toStdString(), value));
    // An empty format takes its decimals from the step, so one value can print differently for
    // different label steps.
    if (format.isEmpty())
        return QString::fromStdString(AxisMath::FormatFixed(value, AxisMath::DecimalsFor(step), true));
    return QString::fromStdString(AxisMath::FormatValue(format.toStdString(), value));
}

std::vector<double> C2DScale::Ticks(std::uint32_t axis, double step) const
{
    // Nice styles put ticks on multiples of the step instead of counting from the minimum.
    if (axis & kAxisY)
        return AxisMath::TickValues(m_yMin, m_yMax, step, Nice());
    return AxisMath::TickValues(m_xMin, m_xMax, step, Nice());
}

void C2DScale::Draw(QPainter& painter, PixelRect& rect)
{
    // Pen and font are set before the early returns and outside save/restore, so they stay on the
    // painter after Draw.
    painter.setPen(QPen(ChartColor::ToQColor(m_colour), 1));
    painter.setFont(m_labelFont);
    // A null rectangle leaves the last layout, m_labels included, untouched and `rect` unchanged.
    if (rect.IsNull())
        return;
    m_outer = rect;
    m_plot = rect;
    m_labels.clear();
    // Without kDrawScale the plot area is the whole rectangle and no labels are recorded.
    if (!(m_generalStyle & kDrawScale))
        return;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Layout must come first: it shrinks m_plot and sets the label widths and steps that the
    // drawing reads.
    Layout(painter);
    if (m_plotBackground != ChartColor::kNone && !m_plot.IsEmpty())
        painter.fillRect(ToQRect(m_plot), ChartColor::ToQColor(m_plotBackground));
    // DrawLabels can still shrink m_plot by 10 pixels when no axis has labels, so axes, grid and
    // ticks are drawn after it.
    DrawLabels(painter);
    DrawAxes(painter);
    DrawGrid(painter);
    DrawTicks(painter);
    painter.restore();
    rect = m_plot;
}

void C2DScale::Layout(QPainter& painter)
{
    const QFontMetrics fm(m_labelFont, painter.device());
    m_labelHeight = fm.height();
    // Sides, titles, rows in this order: ReserveTitles places the bottom X title box on the plot
    // bottom before the label rows take theirs, and FitLabelSteps must see the final size.
    MeasureLabels(fm);
    ReserveLabelSides();
    ReserveTitles(painter, fm);
    ReserveLabelRows();
    FitLabelSteps();
    DrawTitles(painter);
}

void C2DScale::MeasureLabels(const QFontMetrics& fm)
{
    // Widest labels; spaces count as digits so padded formats keep their width.
    // Automatic formats take their decimals from the step, and a fitted
    // 2.5 step needs one more than the requested one: measure both.
    auto widest = [&](std::uint32_t axis, double step) {
        int w = 0;
        const std::vector<double> ticks = Ticks(axis, step);
        auto measure = [&](double labelStep) {
            for (double v : ticks)
                w = std::max(w, fm.horizontalAdvance(QString::fromStdString(
                                    AxisMath::SpacesToZeros(LabelText(axis, v, labelStep).toStdString()))));
        };
        measure(step);
        // An empty format means automatic decimals: with major step 1 the value 3 prints as "3",
        // with a fitted 2.5 step as "3.0", so the wider of both is kept.
        if (Format(axis).isEmpty())
            measure(step * 2.5);
        return std::uint16_t(w);
    };
    m_widestX = widest(kAxisX, m_xMajor);
    m_neededY = widest(kAxisY, m_yMajor);
    // The Y room never falls below the minimum, while m_neededY keeps the measured width.
    m_widestY = std::max(m_neededY, m_minYLabelWidth);
}

void C2DScale::ReserveLabelSides()
{
    const bool xLabels = m_xStyle & kLabels;
    const bool yLabels = m_yStyle & kLabels;
    const bool yLeft = m_yStyle & kBottomOrLeft;
    PixelRect& r = m_plot;
    // With X labels but no Y labels, half the widest X label stays free on both sides, so labels
    // centred on the first and last tick fit.
    if (!yLabels && xLabels) {
        r.left += m_widestX / 2;
        r.right -= m_widestX / 2;
    } else if (yLabels && !yLeft) {
        r.right -= m_widestY + m_labelHeight;
        r.left += m_widestX / 2;
    } else if (yLabels && yLeft) {
        r.left += m_widestY + m_labelHeight;
        r.right -= m_widestX / 2;
    }
}

void C2DScale::ReserveTitles(QPainter& painter, const QFontMetrics& fm)
{
    // Titles take room now; their boxes are centred on the final plot area.
    PixelRect& r = m_plot;
    // Reset on every Draw, so a removed title leaves no room and no stale box.
    m_yTitleRoom = 0;
    m_yTitleBox = QRect();
    if (!m_yTitle.isEmpty()) {
        const QFontMetrics tfm(m_yTitleFont, painter.device());
        // The rotated title's thickness is the font height and its length the text advance.
        const int tw = tfm.height();  // runs vertically
        const int th = tfm.horizontalAdvance(m_yTitle);
        m_yTitleRoom = 2 * tw;
        if (m_yStyle & kBottomOrLeft) {
            // Box tops are 0 for now; DrawTitles centres them on the final plot.
            m_yTitleBox = QRect(m_outer.left + 2, 0, tw, th);
            r.left = r.left + 2 * tw - 7;
        } else {
            r.right -= 2 * tw;
            m_yTitleBox = QRect(m_outer.right - tw - 10, 0, tw, th);
        }
    }
    m_xTitleBox = QRect();
    if (!m_xTitle.isEmpty()) {
        const int th = fm.height();
        const int tw = fm.horizontalAdvance(m_xTitle);
        if (m_xStyle & kBottomOrLeft) {
            // The X title uses the label font. At the bottom its box ends on the plot bottom,
            // still the outer bottom here, and twice its height is taken.
            m_xTitleBox = QRect(0, r.bottom - th, tw, th);
            r.bottom -= 2 * th;
        } else {
            m_xTitleBox = QRect(0, m_outer.top + 5, tw, th);
            r.top += 2 * th;
        }
    }
}

void C2DScale::ReserveLabelRows()
{
    const bool yLabels = m_yStyle & kLabels;
    const int lh = m_labelHeight;
    PixelRect& r = m_plot;
    // Two label heights go to the X label side whether or not X labels are on; with Y labels, one
    // more on the opposite side keeps the outermost Y label, centred on its tick, inside.
    if (m_xStyle & kBottomOrLeft) {
        r.bottom -= 2 * lh;
        if (yLabels)
            r.top += lh;
    } else {
        if (yLabels)
            r.bottom -= lh;
        r.top += 2 * lh;
    }
}

void C2DScale::FitLabelSteps()
{
    // Fit the label steps so labels never crowd.
    const bool time = TimeAxis();
    // The pixel span comes from ValueToX on the shrunk m_plot, so the step fits the final width.
    m_xLabelStep = AxisMath::FitLabelStep(m_xMin, m_xMax, m_xMajor, m_widestX + kFitMargin,
                                          ValueToX(m_xMax) - ValueToX(m_xMin), Nice() && !time);
    // Time steps are fitted by doubling, then rounded up to a multiple of 5: a fitted 12 becomes
    // 15.
    if (time && m_xLabelStep > 0)
        m_xLabelStep = std::ceil(m_xLabelStep / 5) * 5;
    // Y labels need 1.5 label heights each; ValueToY(min) - ValueToY(max) is positive because
    // larger values lie higher.
    m_yLabelStep = AxisMath::FitLabelStep(m_yMin, m_yMax, m_yMajor, m_labelHeight * 1.5,
                                          ValueToY(m_yMin) - ValueToY(m_yMax), Nice());
}

void C2DScale::DrawTitles(QPainter& painter)
{
    const PixelRect& r = m_plot;
    if (!m_yTitleBox.isNull())
        m_yTitleBox.moveTop((r.top + r.bottom) / 2 - m_yTitleBox.height() / 2);
    if (!m_xTitleBox.isNull())
        m_xTitleBox.moveLeft((r.left + r.right) / 2 - m_xTitleBox.width() / 2);

    if (!m_yTitle.isEmpty()) {
        painter.save();
        painter.setFont(m_yTitleFont);
        // Rotate so the text reads bottom to top inside its box.
        painter.translate(m_yTitleBox.left(), m_yTitleBox.bottom() + 1);
        painter.rotate(-90);
        painter.drawText(QRect(0, 0, m_yTitleBox.height(), m_yTitleBox.width()),
                         Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine, m_yTitle);
        painter.restore();
    }
    if (!m_xTitle.isEmpty())
        painter.drawText(m_xTitleBox, Qt::AlignRight | Qt::TextSingleLine, m_xTitle);
}

void C2DScale::DrawLabels(QPainter& painter)
{
    const bool xLabels = m_xStyle & kLabels;
    const bool yLabels = m_yStyle & kLabels;
    const bool xBottom = m_xStyle & kBottomOrLeft;
    const bool yLeft = m_yStyle & kBottomOrLeft;
    const int lh = m_labelHeight;
    PixelRect& r = m_plot;

    // With no labels on either axis, 10 pixels are still taken on the X label side.
    if (!xLabels && !yLabels) {
        if (xBottom)
            r.bottom -= 10;
        else
            r.top += 10;
        return;
    }
    const QFontMetrics fm(m_labelFont, painter.device());

    if (xLabels) {
        // Bottom labels start 3 pixels plus half a label height below the plot, top labels one and
        // a half label heights plus 3 pixels above it.
        const int y = xBottom ? r.bottom + 3 + lh / 2 : r.top - lh * 3 / 2 - 3;
        // Top labels are shifted right by Dx, as the top tick marks in DrawTicks are.
        const int offset = xBottom ? 0 : Dx();
        std::vector<double> values = Ticks(kAxisX, m_xLabelStep);
        std::vector<QString> texts;
        std::vector<AxisMath::Span> spans;
        std::vector<QRect> boxes;
        for (double v : values) {
            QString text = LabelText(kAxisX, v, m_xLabelStep);
            const int w = fm.horizontalAdvance(text);
            const int cx = ValueToX(v) + offset;
            boxes.emplace_back(cx - w / 2, y, w, lh);
            spans.push_back({cx - w / 2, cx - w / 2 + w});
            texts.push_back(std::move(text));
        }
        // Overlapping X labels are dropped from left to right; only those drawn are recorded with
        // their value, text and box.
        const std::vector<bool> drawn = AxisMath::SelectLabels(spans, kLabelGap);
        for (size_t i = 0; i < values.size(); ++i) {
            if (!drawn[i])
                continue;
            painter.drawText(boxes[i], Qt::AlignCenter | Qt::TextSingleLine, texts[i]);
            m_labels.push_back({true, values[i], texts[i], boxes[i]});
        }
    }
    if (yLabels) {
        // Left labels start after the Y title room from the outer left edge, right ones near the
        // plot's right edge; each box is m_widestY wide and right-aligned so the digits line up.
        const int x = yLeft ? m_outer.left - 5 + m_yTitleRoom + lh / 2 - 2 : r.right - 3 + m_widestY / 2;
        // Y labels are not thinned by SelectLabels; their spacing comes from the fitted step
        // alone.
        const int offset = yLeft ? 0 : Dy();
        for (double v : Ticks(kAxisY, m_yLabelStep)) {
            const QString text = LabelText(kAxisY, v, m_yLabelStep);
            const QRect box(x, ValueToY(v) - offset - lh / 2, m_widestY, lh);
            painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, text);
            m_labels.push_back({false, v, text, box});
        }
    }
}

void C2DScale::DrawAxes(QPainter& painter)
{
    const PixelRect& r = m_plot;
    const int dx = Dx();
    const int dy = Dy();
    // Dx and Dy are ints, so the comparison with kEpsilon means > 0. With depth, or X at the
    // bottom, the floor is drawn: the front bottom edge and, with depth, the right side up and the
    // back bottom edge; otherwise just the top edge.
    if (dy > AxisMath::kEpsilon || (m_xStyle & kBottomOrLeft)) {
        const QPoint pts[] = {{r.left, r.bottom},
                              {r.right - dx, r.bottom},
                              {r.right, r.bottom - dy},
                              {r.left + dx, r.bottom - dy}};
        painter.drawPolyline(pts, dy > 0 ? 4 : 2);
    } else {
        painter.drawLine(r.left, r.top, r.right, r.top);
    }
    // With depth the left wall is outlined: front left edge, slant to the back, back edge down,
    // back to the front corner. Flat with Y on the left only the left edge, else the right edge.
    if (dx > AxisMath::kEpsilon || (m_yStyle & kBottomOrLeft)) {
        const QPoint pts[] = {{r.left, r.bottom},
                              {r.left, r.top + dy},
                              {r.left + dx, r.top},
                              {r.left + dx, r.bottom - dy},
                              {r.left, r.bottom}};
        painter.drawPolyline(pts, dx > 0 ? 5 : 2);
    } else {
        painter.drawLine(r.right, r.bottom, r.right, r.top);
    }
}

void C2DScale::DrawGrid(QPainter& painter)
{
    const PixelRect& r = m_plot;
    const int dx = Dx();
    const int dy = Dy();
    if (m_xStyle & (kGridAtLabels | kGridAtMinor)) {
        // The minor grid wins when both grid bits are set.
        const double step = (m_xStyle & kGridAtMinor) ? m_xMinor : m_xLabelStep;
        auto line = [&](double v) {
            const int x = ValueToX(v);
            // From the back top down to the back floor, then slanting to the front bottom; flat
            // charts draw only the vertical part.
            const QPoint pts[] = {{x + dx, r.top}, {x + dx, r.bottom - dy}, {x, r.bottom}};
            painter.drawPolyline(pts, dy > 0 ? 3 : 2);
        };
        for (double v : Ticks(kAxisX, step))
            line(v);
        // A line at xMax is always added, since the ticks may stop short of it; when the last tick
        // is xMax the line is drawn twice.
        line(m_xMax);
    }
    if (m_yStyle & (kGridAtLabels | kGridAtMinor)) {
        const double step = (m_yStyle & kGridAtMinor) ? m_yMinor : m_yLabelStep;
        auto line = [&](double v) {
            const int y = ValueToY(v);
            // From the back right across to the back left, then slanting to the front left edge.
            const QPoint pts[] = {{r.right, y - dy}, {r.left + dx, y - dy}, {r.left, y}};
            painter.drawPolyline(pts, dx > 0 ? 3 : 2);
        };
        const std::vector<double> values = Ticks(kAxisY, step);
        for (double v : values)
            line(v);
        // TickValues gives at least {min}, so back() is valid; the max line is added only when the
        // last tick is not already on its pixel row.
        if (ValueToY(values.back()) != ValueToY(m_yMax))
            line(m_yMax);
    }
}

void C2DScale::DrawTicks(QPainter& painter)
{
    const PixelRect& r = m_plot;
    if (m_xStyle & (kTicksOut | kTicksIn)) {
        const bool bottom = m_xStyle & kBottomOrLeft;
        // Outward is down (+1) for a bottom axis and up (-1) for a top one; for Y it is -1 on the
        // left and +1 on the right.
        const auto [y0, y1] = TickEnds(m_xStyle, bottom ? r.bottom : r.top, bottom ? 1 : -1);
        const int offset = bottom ? 0 : Dx();
        // The minor step is used when kMinorTicks is set, the major step otherwise, and with
        // neither bit one mark still sits at the minimum.
        for (double v : TickValues(kAxisX))
            painter.drawLine(ValueToX(v) + offset, y0, ValueToX(v) + offset, y1);
    }
    if (m_yStyle & (kTicksOut | kTicksIn)) {
        const bool left = m_yStyle & kBottomOrLeft;
        const auto [x0, x1] = TickEnds(m_yStyle, left ? r.left : r.right, left ? -1 : 1);
        const int offset = left ? 0 : Dy();
        for (double v : TickValues(kAxisY))
            painter.drawLine(x0, ValueToY(v) - offset, x1, ValueToY(v) - offset);
    }
}

std::vector<double> C2DScale::TickValues(std::uint32_t axis) const
{
    // Only kAxisX exactly means X; any other selector reads the Y fields.
    const bool x = axis == kAxisX;
    const std::uint32_t style = x ? m_xStyle : m_yStyle;
    if (style & kMinorTicks)
        return Ticks(axis, x ? m_xMinor : m_yMinor);
    if (style & kMajorTicks)
        return Ticks(axis, x ? m_xMajor : m_yMajor);
    return {x ? m_xMin : m_yMin};
}
