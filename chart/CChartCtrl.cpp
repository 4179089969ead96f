/*
 * Implements the chart control, a widget holding a chart, two title strips and a legend that it
 * places by LayOut and whose mouse signals it forwards. Axis settings go to the chart's C2DScale;
 * each axis keeps a home range and steps, set by SetAxisRange and SetAxisSteps or recomputed by
 * AutoRange when kAutoRange is on, plus an optional zoom span. Refresh is the central path: it
 * reapplies each axis style, which reruns AutoRange, then ApplyView lays zoom or home values over
 * the scale, LayOut places the parts and the chart renders. The widget itself paints only
 * background and sunken edge; PaintAll, PaintVector and RenderToImage paint every part into a
 * given painter.
 */
#include "CChartCtrl.h"

#include "AxisMath.h"
#include "PixelRect.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <ctime>
#include <functional>
#include <initializer_list>

namespace {

// Paints a shown part of the control at its place, clipped to it; `inside`
// paints what lies on the part, in the part's own coordinates.
void PaintPart(QPainter& painter, CChartWndBase& part, const std::function<void()>& inside = {})
{
    // Hidden parts and parts without a size are skipped; save/restore keeps the translation and
    // clip from reaching the next part.
    if (part.isHidden() || part.geometry().isEmpty())
        return;
    painter.save();
    painter.translate(part.pos());
    painter.setClipRect(QRect(QPoint(0, 0), part.size()));
    part.PaintContent(painter);
    // The callback runs after the part's content in the same translated, clipped coordinates, so
    // it draws on top.
    if (inside)
        inside();
    painter.restore();
}

QRect ToQRect(const PixelRect& r)
{
    // Empty rectangles become null QRects, so a part that takes no room gets a null geometry.
    if (r.IsEmpty())
        return QRect();
    return QRect(r.left, r.top, r.Width(), r.Height());
}

}  // namespace

CChartCtrl::CChartCtrl(QWidget* parent) : QWidget(parent)
{
    // paintEvent fills the whole background, so Qt need not erase the widget first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The four parts are children of the control, which owns them; they get a geometry only in
    // LayOut.
    m_chart = new CChartWnd(this);
    m_title1 = new CTitleWnd(this);
    m_title2 = new CTitleWnd(this);
    m_legend = new CLegendWnd(this);
    CChartWndBase* children[] = {m_chart, m_title1, m_title2, m_legend};
    for (CChartWndBase* child : children) {
        child->setGeometry(QRect());
        child->SetFont(10, QStringLiteral("Arial"), 0);
        child->SetTextColor(0xFFFFFF);
        child->SetBkColor(0x000000);
        ConnectChild(child);
    }
    m_legend->SetLegendItemSize(20, 10);
    m_legendPosition = LegendBottom;

    // The text is passed by pointer so a connected receiver can fill it in.
    connect(m_chart, &CChartWnd::hoverTextRequested, this,
            [this](const CDataPoint& point, QString* text) { OnHoverText(point, text); });
    connect(m_chart, &CChartWnd::pointDoubleClicked, this, &CChartCtrl::pointDoubleClicked);
    connect(m_chart, &CChartWnd::rotated, this, &CChartCtrl::Refresh);
    // A box zoom sets both zoom spans directly and refreshes, without the home-range comparison
    // ZoomAxis makes.
    connect(m_chart, &CChartWnd::boxZoomRequested, this, [this](double x0, double x1, double y0, double y1) {
        m_zoomX = Span{x0, x1};
        m_zoomY = Span{y0, y1};
        Refresh();
        emit viewChanged();
    });
    connect(m_chart, &CChartWnd::wheelZoomRequested, this, &CChartCtrl::ZoomAxisAround);
    connect(m_chart, &CChartWnd::panRequested, this, &CChartCtrl::Pan);
}

void CChartCtrl::ConnectChild(CChartWndBase* child)
{
    connect(child, &CChartWndBase::mousePressed, this, &CChartCtrl::OnChildPressed);
    connect(child, &CChartWndBase::mouseDoubleClicked, this, &CChartCtrl::OnChildDoubleClicked);
}

QPoint CChartCtrl::ToHost(QPoint pos) const
{
    // Positions are reported in the parent's coordinates when there is a parent, else in the
    // control's own.
    return parentWidget() ? mapToParent(pos) : pos;
}

// Only right presses are passed on; left presses are not forwarded.
void CChartCtrl::OnChildPressed(Qt::MouseButton button, QPoint pos, Qt::KeyboardModifiers modifiers)
{
    // A left press stays inside the chart.
    if (button == Qt::RightButton)
        emit rightButtonPressed(ToHost(pos), modifiers);
}

void CChartCtrl::OnChildDoubleClicked(QPoint pos, Qt::KeyboardModifiers modifiers)
{
    emit doubleClicked(ToHost(pos), modifiers);
}

void CChartCtrl::OnHoverText(const CDataPoint& point, QString* text)
{
    emit hoverTextRequested(point, text);
}

void CChartCtrl::mousePressEvent(QMouseEvent* event)
{
    // Accepted so the press does not go on to the parent; only the right button is reported.
    event->accept();
    if (event->button() == Qt::RightButton)
        emit rightButtonPressed(ToHost(event->position().toPoint()), event->modifiers());
}

void CChartCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    // Only a left double click is reported.
    if (event->button() == Qt::LeftButton)
        emit doubleClicked(ToHost(event->position().toPoint()), event->modifiers());
}

void CChartCtrl::SetChartType(int type)
{
    // m_chartType stays 0 while the scale is set up and takes the stored type only at the end.
    m_chartType = 0;
    C2DScale& scale = m_chart->Scale();
    // Types 2 and 5 get a 50-pixel depth at 50 degrees and a fixed X style word; every other type
    // is drawn flat.
    if (type == 2 || type == 5) {
        scale.SetDepth(50);
        scale.SetAngleX(50.0);
        scale.SetAngleY(50.0);
        scale.SetStyle(kAxisX | 0x1E3);
    } else {
        scale.SetDepth(0);
        scale.SetAngleX(0.0);
        scale.SetAngleY(0.0);
    }
    // General word 1 is kDrawScale; types 4 and 5 get 2, which lacks it, so C2DScale::Draw leaves
    // out the scale for them.
    std::uint32_t general = (type == 4 || type == 5) ? 2 : 1;
    // The chart window returns the type it stored; 256 and 512 turn on the two time-axis bits.
    const int stored = m_chart->SetChartType(type);
    if (stored == 256)
        general |= C2DScale::kTimeAxis;
    else if (stored == 512)
        general |= C2DScale::kTimeAxis2;
    if (m_niceTicks)
        general |= C2DScale::kNiceTicks;
    // The whole general word is replaced, and with a time bit the scale resets the X format to
    // hours:minutes:seconds.
    scale.SetStyle(C2DScale::kGeneral | general);
    m_chartType = stored;
}

bool CChartCtrl::IsFlat() const
{
    // These stored types keep depth and angles fixed; the three setters below ignore calls for
    // them.
    switch (m_chartType) {
    case 256:
    case 512:
    case 1:
    case 513:
    case 3:
    case 4:
        return true;
    default:
        return false;
    }
}

void CChartCtrl::SetDepth(std::uint8_t depth)
{
    if (IsFlat())
        return;
    m_chart->Scale().SetDepth(depth);
    m_chart->update();
}

void CChartCtrl::SetAngleX(double degrees)
{
    if (IsFlat())
        return;
    m_chart->Scale().SetAngleX(degrees);
    m_chart->update();
}

void CChartCtrl::SetAngleY(double degrees)
{
    if (IsFlat())
        return;
    m_chart->Scale().SetAngleY(degrees);
    m_chart->update();
}

void CChartCtrl::SetAxisRange(std::uint32_t axis, double min, double max)
{
    C2DScale& scale = m_chart->Scale();
    // GetStyle(axis) includes the axis bit, so SetStyle gets it back; axis must be exactly kAxisX
    // or kAxisY, since a combined value yields style 0 and nothing changes.
    scale.SetStyle(scale.GetStyle(axis) & ~C2DScale::kAutoRange);
    scale.SetRange(axis, min, max);
    (axis == kAxisY ? m_homeY : m_homeX) = Span{min, max};
    ZoomOf(axis).reset();
    m_chart->update();
}

void CChartCtrl::SetAxisSteps(std::uint32_t axis, double minor, double major)
{
    m_chart->Scale().SetSteps(axis, minor, major);
    (axis == kAxisY ? m_homeStepsY : m_homeStepsX) = Span{minor, major};
}

CChartCtrl::Span CChartCtrl::HomeRange(std::uint32_t axis)
{
    C2DScale& scale = m_chart->Scale();
    // A manual range returns the home set by SetAxisRange.
    if (!(scale.GetStyle(axis) & C2DScale::kAutoRange))
        return axis == kAxisY ? m_homeY : m_homeX;
    // An automatic range is found anew from the data; the shown one stays.
    auto current = [&] {
        return axis == kAxisY ? Span{scale.YMin(), scale.YMax()} : Span{scale.XMin(), scale.XMax()};
    };
    const Span shown = current();
    // AutoRange writes into the scale, so its result is read back and the shown range restored;
    // the steps it set are not restored, and for Y each SetRange also moves the previous Y range.
    AutoRange(axis);
    const Span home = current();
    scale.SetRange(axis, shown.min, shown.max);
    return home;
}

void CChartCtrl::ZoomAxis(std::uint32_t axis, double min, double max)
{
    // Rejects empty or reversed spans and non-finite ends; the negated test also rejects NaN.
    if (!(min < max) || !std::isfinite(min) || !std::isfinite(max))
        return;
    const Span home = HomeRange(axis);
    // A zoom covering the whole home range is dropped: with home 0..100, -5..120 clears the zoom
    // while 10..50 is kept.
    if (min <= home.min && max >= home.max)
        ZoomOf(axis).reset();
    else
        ZoomOf(axis) = Span{min, max};
    Refresh();
    emit viewChanged();
}

void CChartCtrl::ZoomAxisAround(std::uint32_t axis, double at, double factor)
{
    const C2DScale& scale = m_chart->Scale();
    const double min = axis == kAxisY ? scale.YMin() : scale.XMin();
    const double max = axis == kAxisY ? scale.YMax() : scale.XMax();
    // A factor below 1 zooms in, above 1 out; zero, negative or NaN factors and a non-finite
    // centre are ignored.
    if (!(factor > 0) || !std::isfinite(at))
        return;
    // Not below a millionth of the value: the labels stay distinct.
    const double span = max - min;
    // Zooming in stops when the span would fall below 1e-9 of |at| (at least of 1e-12): around at
    // = 1000 the span stays at least 1e-6.
    if (factor < 1 && span * factor < std::max(std::fabs(at), 1e-12) * 1e-9)
        return;
    // `at` keeps its relative place: range 0..100, at 25, factor 0.5 gives 12.5..62.5.
    ZoomAxis(axis, at - (at - min) * factor, at + (max - at) * factor);
}

void CChartCtrl::Pan(double dx, double dy)
{
    // Only zoom spans move, by value units; an axis at its home range stays put.
    if (!IsZoomed())
        return;
    if (m_zoomX)
        m_zoomX = Span{m_zoomX->min + dx, m_zoomX->max + dx};
    if (m_zoomY)
        m_zoomY = Span{m_zoomY->min + dy, m_zoomY->max + dy};
    Refresh();
    emit viewChanged();
}

void CChartCtrl::ResetZoom()
{
    if (!IsZoomed())
        return;
    m_zoomX.reset();
    m_zoomY.reset();
    Refresh();
    emit viewChanged();
}

void CChartCtrl::ResetZoom(std::uint32_t axis)
{
    if (!ZoomOf(axis))
        return;
    ZoomOf(axis).reset();
    Refresh();
    emit viewChanged();
}

void CChartCtrl::ApplyView()
{
    C2DScale& scale = m_chart->Scale();
    for (std::uint32_t axis : {kAxisX, kAxisY}) {
        const std::optional<Span>& zoom = axis == kAxisY ? m_zoomY : m_zoomX;
        if (zoom) {
            // Labels on round values of the zoomed span.
            const double step = AxisMath::NiceStep((zoom->max - zoom->min) / (axis == kAxisY ? 5 : 10));
            scale.SetRange(axis, zoom->min, zoom->max);
            scale.SetSteps(axis, step / 2, step);
        } else if (!(scale.GetStyle(axis) & C2DScale::kAutoRange)) {
            const Span home = axis == kAxisY ? m_homeY : m_homeX;
            const Span steps = axis == kAxisY ? m_homeStepsY : m_homeStepsX;
            scale.SetRange(axis, home.min, home.max);
            scale.SetSteps(axis, steps.min, steps.max);
        }
    }
}

void CChartCtrl::SetAxisFormat(std::uint32_t axis, const QString& format)
{
    m_chart->Scale().SetFormat(axis, format);
}

void CChartCtrl::SetAxisTitle(std::uint32_t axis, const QString& text)
{
    m_chart->Scale().SetTitle(axis, text);
}

void CChartCtrl::SetAxisStyle(std::uint32_t axis, std::uint32_t style)
{
    // SetStyle stores the whole word, so `style` replaces every bit of the axis style rather than
    // adding to it.
    m_chart->Scale().SetStyle(axis | style);
    // An automatic range is recomputed at once from the current data.
    if (style & C2DScale::kAutoRange)
        AutoRange(axis);
}

std::uint32_t CChartCtrl::GetAxisStyle(std::uint32_t axis) const
{
    // Selector bits are stripped so the result can go straight back into SetAxisStyle, as Refresh
    // does.
    return m_chart->Scale().GetStyle(axis) & ~(kAxisX | kAxisY | C2DScale::kGeneral);
}

void CChartCtrl::SetNiceTicks(bool on)
{
    // Remembered for SetChartType and AutoRange, which read this flag rather than the scale's bit.
    m_niceTicks = on;
    C2DScale& scale = m_chart->Scale();
    std::uint32_t general = scale.GetStyle(C2DScale::kGeneral);
    general = on ? general | C2DScale::kNiceTicks : general & ~C2DScale::kNiceTicks;
    scale.SetStyle(C2DScale::kGeneral | general);
}

void CChartCtrl::AutoRange(std::uint32_t axis)
{
    C2DScale& scale = m_chart->Scale();
    const CDataSeriesArray& series = m_chart->Data();
    const std::uint32_t style = scale.GetStyle(axis);
    const bool fromZero = style & C2DScale::kAutoFromZero;
    const double eps = AxisMath::kEpsilon;

    if (axis == kAxisX) {
        double min = series.XMin();
        double max = series.XMax();
        // Time charts take the data extent as it is, with steps 1 and 10; with no data (max below
        // min) both ends become the current time.
        if (m_chartType == 256 || m_chartType == 512) {
            if (max + eps < min)
                min = max = static_cast<double>(std::time(nullptr));
            scale.SetRange(kAxisX, min, max);
            scale.SetSteps(kAxisX, 1, 10);
            return;
        }
        // Of the other types only 1 and 513 get an automatic X range; the rest keep their X range.
        if (m_chartType != 1 && m_chartType != 513)
            return;
        if (fromZero)
            min = 0;
        if (m_niceTicks) {
            // Nice X ranges aim at 8 intervals, the minor step being half the major.
            const AxisMath::Range r = AxisMath::NiceRange(min, max, 8);
            scale.SetRange(kAxisX, r.min, r.max);
            scale.SetSteps(kAxisX, r.step / 2, r.step);
            return;
        }
        // Without nice ticks only the maximum is rounded; the minimum stays at the data minimum or
        // 0.
        max = AxisMath::RoundNice(max, false);
        // No data leaves max below min; 0..1e-10 keeps the span positive.
        if (max + eps < min) {
            min = 0;
            max = 1e-10;
        }
        scale.SetRange(kAxisX, min, max);
        scale.SetSteps(kAxisX, (max - min) / 10, (max - min) / 5);
        return;
    }

    auto [min, max] = m_chart->DisplayYExtent();
    if (fromZero)
        min = 0;
    if (m_niceTicks) {
        // Empty data shows 0..1 rather than a range of no size; a little
        // headroom keeps a peak off the plot's edge (not below zero).
        if (min <= max) {
            // 4% of the span at both ends: data 10..110 gives 6..114, while data 2..102 would
            // reach -2, so its minimum becomes 0.
            const double pad = (max - min) * 0.04;
            max += pad;
            min = (min >= 0 && min - pad < 0) ? 0.0 : min - pad;
        }
        // Five Y intervals are the target; empty data (min > max) is passed on and NiceRange turns
        // it into 0..1.
        const AxisMath::Range r = AxisMath::NiceRange(min, max, 5);
        scale.SetRange(kAxisY, r.min, r.max);
        scale.SetSteps(kAxisY, r.step / 2, r.step);
        return;
    }
    if (max + eps < min) {
        min = 0;
        max = 1e-10;
    }
    // Both ends are rounded outward, and the steps are a tenth and a fifth of the rounded span.
    min = AxisMath::RoundNice(min, true);
    max = AxisMath::RoundNice(max, false);
    scale.SetRange(kAxisY, min, max);
    scale.SetSteps(kAxisY, (max - min) / 10, (max - min) / 5);
}

void CChartCtrl::SetScaleColor(COLORREF colour)
{
    m_chart->Scale().SetColor(colour);
    // The legend's item text follows the scale colour.
    m_legend->SetItemTextColor(colour);
}

void CChartCtrl::SetPlotBackground(COLORREF colour)
{
    m_chart->Scale().SetPlotBackground(colour);
}

void CChartCtrl::SetBkColorAll(COLORREF colour)
{
    m_chart->SetBkColor(colour);
    m_title1->SetBkColor(colour);
    m_title2->SetBkColor(colour);
    m_legend->SetBkColor(colour);
}

void CChartCtrl::SetChartStyle(int style)
{
    m_chart->SetChartStyle(style);
    update();
}

void CChartCtrl::ShowPart(bool& visible, bool show)
{
    // The flag is read by LayOut, which gives a part that is off a null rectangle.
    visible = show;
    LayOut();
}

void CChartCtrl::ShowTitle1(bool show)
{
    ShowPart(m_title1Visible, show);
}

void CChartCtrl::ShowTitle2(bool show)
{
    ShowPart(m_title2Visible, show);
}

void CChartCtrl::ShowLegend(bool show)
{
    ShowPart(m_legendVisible, show);
}

void CChartCtrl::SetLegendPosition(int position)
{
    m_legendPosition = position;
    // Side positions stack legend items vertically; LayOut needs this before it asks for the
    // content size.
    m_legend->SetVertical(position == LegendLeft || position == LegendRight);
    LayOut();
}

void CChartCtrl::SetLegendItemSize(int widthPercent, int heightPercent)
{
    m_legend->SetLegendItemSize(widthPercent, heightPercent);
    LayOut();
}

int CChartCtrl::AddSeries(const QString& name, COLORREF colour)
{
    // The legend item is added next to the series; the index returned is the one the data array
    // gives.
    m_legend->AddItem(name, colour);
    return m_chart->Data().AddSeries(name, colour);
}

void CChartCtrl::SetSeriesCapacity(int series, int count)
{
    m_chart->Data().SetSeriesCapacity(series, count);
}

int CChartCtrl::AddPoint(const CDataPoint& point, int series)
{
    return m_chart->Data().AddPoint(point, series);
}

void CChartCtrl::ClearAll()
{
    m_chart->Data().Clear();
    m_legend->DeleteAll();
}

void CChartCtrl::Refresh()
{
    // Reapplying each axis's own style reruns AutoRange for automatic axes, so they follow new
    // data.
    SetAxisStyle(kAxisX, GetAxisStyle(kAxisX));
    SetAxisStyle(kAxisY, GetAxisStyle(kAxisY));
    // ApplyView runs after the auto ranges, so a zoom or a manual home range wins.
    ApplyView();
    m_title1->update();
    m_title2->update();
    m_legend->update();
    // Laid out before Render, so the chart renders at its current rectangle.
    LayOut();
    m_chart->Render();
}

void CChartCtrl::Invalidate(bool erase)
{
    m_title1->update();
    m_title2->update();
    m_legend->update();
    m_chart->update();
    // Only an erasing invalidate also recomputes the layout.
    if (erase)
        LayOut();
}

void CChartCtrl::LayOut()
{
    PixelRect r{0, 0, width(), height()};
    // The sunken edge PaintEdge draws is two pixels wide, so the parts start inside it.
    if (m_chart->GetChartStyle() & CChartWnd::kStyleSunken)
        r.Deflate(2);
    // A legend at position "none" takes no room (it would otherwise cover
    // the whole control and leave the titles and the plot no space).
    const bool legendShown = m_legendVisible && m_legendPosition != LegendNone;
    // The legend is placed first, since the titles and the plot are placed relative to it.
    const PixelRect legend = legendShown ? PlaceLegend(r) : PixelRect{};
    const PixelRect title1 = m_title1Visible ? PlaceTitle1(r, legend, legendShown) : PixelRect{};
    const PixelRect title2 = m_title2Visible ? PlaceTitle2(r, legend, legendShown) : PixelRect{};
    const PixelRect area = PlacePlot(r, legend, legendShown, title1, title2);

    m_legendRect = ToQRect(legend);
    m_title1Rect = ToQRect(title1);
    m_title2Rect = ToQRect(title2);
    m_chartRect = ToQRect(area);
    m_legend->SetRect(m_legendRect);
    m_title1->SetRect(m_title1Rect);
    m_title2->SetRect(m_title2Rect);
    m_chart->SetRect(m_chartRect);
}

PixelRect CChartCtrl::PlaceLegend(const PixelRect& r)
{
    // Title strips take the top and bottom tenth of the height, so a side legend starts and ends
    // on those lines.
    const int tenth = static_cast<int>(r.Height() * 0.1);
    const int ninth = static_cast<int>(r.Height() * 0.9);
    const int pos = m_legendPosition;
    const bool side = pos == LegendLeft || pos == LegendRight;
    PixelRect legend = r;
    if (side) {
        if (m_title1Visible)
            legend.top += tenth;
        if (m_title2Visible)
            legend.bottom -= tenth;
    }
    m_legend->SetVertical(side);
    // The content size for the space left, plus 20 pixels of padding on each dimension that is not
    // empty.
    QSize content = m_legend->ContentSize(QSize(legend.Width(), legend.Height()));
    if (content.width() > 0)
        content.rwidth() += 20;
    if (content.height() > 0)
        content.rheight() += 20;
    switch (pos) {
    case LegendTop:
        // The legend keeps the full width or height of r and is cut to its content on its own
        // side: a bottom legend with content height 40 (60 with padding) in a 300-pixel r covers
        // its last 60 pixels.
        legend.bottom = r.top + content.height();
        break;
    case LegendBottom:
        legend.top = r.top + r.Height() - content.height();
        break;
    case LegendLeft:
        legend.right = r.left + content.width();
        break;
    case LegendRight:
        legend.left = r.left + r.Width() - content.width();
        break;
    default:
        break;
    }
    // Side legends end on r.top plus 90%, the same integer line PlaceTitle2 gives title 2's top,
    // so the two meet exactly even when the tenth is rounded.
    if (side) {
        if (m_title1Visible)
            legend.top = r.top + tenth;
        if (m_title2Visible)
            legend.bottom = r.top + ninth;
    }
    return legend;
}

PixelRect CChartCtrl::PlaceTitle1(const PixelRect& r, const PixelRect& legend, bool legendShown) const
{
    const int tenth = static_cast<int>(r.Height() * 0.1);
    PixelRect title1 = r;
    // Title 1 is a strip one tenth of the height tall, directly below a top legend or at the top
    // of r.
    if (legendShown && m_legendPosition == LegendTop) {
        title1.top = legend.bottom;
        title1.bottom = title1.top + tenth;
    } else {
        title1.bottom = r.top + tenth;
    }
    return title1;
}

PixelRect CChartCtrl::PlaceTitle2(const PixelRect& r, const PixelRect& legend, bool legendShown) const
{
    PixelRect title2 = r;
    // Title 2 sits directly above a bottom legend; otherwise it starts on the 90% line and runs to
    // the bottom of r.
    if (legendShown && m_legendPosition == LegendBottom) {
        title2.bottom = legend.top;
        title2.top = title2.bottom - static_cast<int>(r.Height() * 0.1);
    } else {
        title2.top = r.top + static_cast<int>(r.Height() * 0.9);
    }
    return title2;
}

PixelRect CChartCtrl::PlacePlot(const PixelRect& r, const PixelRect& legend, bool legendShown,
                                const PixelRect& title1, const PixelRect& title2) const
{
    // The plot takes what remains: the legend's side is cut off, then visible title strips set its
    // top and bottom.
    PixelRect area = r;
    if (legendShown) {
        switch (m_legendPosition) {
        case LegendTop:
            area.top = legend.bottom;
            break;
        case LegendBottom:
            area.bottom = legend.top;
            break;
        case LegendLeft:
            area.left = legend.right;
            break;
        case LegendRight:
            area.right = legend.left;
            break;
        default:
            break;
        }
    }
    if (m_title1Visible)
        area.top = title1.bottom;
    if (m_title2Visible)
        area.bottom = title2.top;
    return area;
}

void CChartCtrl::resizeEvent(QResizeEvent*)
{
    LayOut();
}

void CChartCtrl::PaintEdge(QPainter& painter) const
{
    if (!(m_chart->GetChartStyle() & CChartWnd::kStyleSunken))
        return;
    const int w = width();
    const int h = height();
    // Too small for the two rings.
    if (w < 4 || h < 4)
        return;
    // Outer ring: shadow above and left, highlight below and right; inner
    // ring: dark shadow and light.
    auto ring = [&](int inset, QColor topLeft, QColor bottomRight) {
        // Each ring is one pixel wide and the second lies one pixel in, matching the two pixels
        // LayOut deflates by.
        const int l = inset, t = inset, r = w - 1 - inset, b = h - 1 - inset;
        painter.setPen(topLeft);
        painter.drawLine(l, b - 1, l, t);
        painter.drawLine(l, t, r - 1, t);
        painter.setPen(bottomRight);
        painter.drawLine(l, b, r, b);
        painter.drawLine(r, b, r, t);
    };
    ring(0, QColor(160, 160, 160), QColor(255, 255, 255));
    ring(1, QColor(105, 105, 105), QColor(227, 227, 227));
}

void CChartCtrl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Only background and edge are painted here; the parts are child widgets and paint themselves.
    painter.fillRect(rect(), ChartColor::ToQColor(m_chart->GetBkColor()));
    PaintEdge(painter);
}

void CChartCtrl::PaintAll(QPainter& painter)
{
    painter.save();
    // Paints everything into one painter such as an image's: edge, title and legend strips, then
    // the chart.
    painter.fillRect(rect(), ChartColor::ToQColor(m_chart->GetBkColor()));
    PaintEdge(painter);
    for (CChartWndBase* strip : std::initializer_list<CChartWndBase*>{m_legend, m_title1, m_title2})
        PaintPart(painter, *strip);
    // The popup lies on the chart: painted inside the chart's place and clip.
    PaintPart(painter, *m_chart, [&] { PaintPart(painter, m_chart->Popup()); });
    painter.restore();
}

void CChartCtrl::PaintVector(QPainter& painter, QSize size)
{
    // The control is resized and laid out again only when its size differs from the target.
    if (this->size() != size) {
        resize(size);
        LayOut();
    }
    // ApplyView puts the zoom or home ranges into the scale before the chart paints; no edge is
    // drawn here.
    ApplyView();
    painter.save();
    painter.fillRect(QRect(QPoint(0, 0), size), ChartColor::ToQColor(m_chart->GetBkColor()));
    for (CChartWndBase* strip : std::initializer_list<CChartWndBase*>{m_legend, m_title1, m_title2})
        PaintPart(painter, *strip);
    // The chart paints through its own PaintVector at its place, without the clip PaintPart would
    // set and without the popup.
    painter.translate(m_chart->pos());
    m_chart->PaintVector(painter, m_chart->size());
    painter.restore();
}

QImage CChartCtrl::RenderToImage(QSize size)
{
    resize(size);
    // Refresh re-ranges, lays out and renders the chart at the new size before PaintAll paints it.
    Refresh();
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    PaintAll(painter);
    return image;
}
