#pragma once

#include "CChartWnd.h"
#include "CLegendWnd.h"
#include "CTitleWnd.h"

#include <QImage>
#include <QWidget>
#include <optional>

// A complete chart: the plotting window with its scale and data, two title
// strips and a legend, laid out in the control's client area. It forwards
// the chart window's notifications to the host as signals, offers the
// setters a host needs, and ranges axes automatically from the data.
class CChartCtrl : public QWidget {
    Q_OBJECT
public:
    static constexpr std::uint32_t kAxisX = C2DScale::kAxisX;
    static constexpr std::uint32_t kAxisY = C2DScale::kAxisY;

    // Legend positions.
    enum LegendPosition {
        LegendTop = 0,
        LegendBottom = 1,
        LegendLeft = 2,
        LegendNone = 3,
        LegendRight = 4
    };

    explicit CChartCtrl(QWidget* parent = nullptr);

    // Ranges auto-ranged axes anew, renders and lays out.
    virtual void Refresh();
    // Repaints the cached images; with `erase` also lays out again.
    virtual void Invalidate(bool erase);

    void SetChartType(int type);
    int ChartType() const { return m_chartType; }
    void SetDepth(std::uint8_t depth);
    void SetAngleX(double degrees);
    void SetAngleY(double degrees);

    void SetAxisRange(std::uint32_t axis, double min, double max);
    void SetAxisSteps(std::uint32_t axis, double minor, double major);
    void SetAxisFormat(std::uint32_t axis, const QString& format);
    void SetAxisTitle(std::uint32_t axis, const QString& text);
    void SetAxisStyle(std::uint32_t axis, std::uint32_t style);
    std::uint32_t GetAxisStyle(std::uint32_t axis) const;

    // ---- The view: a zoomed range per axis over what the host set or the
    // automatic range found. SetAxisRange ends the zoom of that axis.
    struct Span {
        double min = 0;
        double max = 0;
        bool operator==(const Span&) const = default;
    };
    // Shows [min, max] of `axis` (values as drawn); a span reaching over the
    // whole home range ends the zoom. Refreshes.
    void ZoomAxis(std::uint32_t axis, double min, double max);
    // Zooms `axis` by `factor` (< 1 in) keeping value `at` in place.
    void ZoomAxisAround(std::uint32_t axis, double at, double factor);
    // Moves the zoomed view by these values (a view that is not zoomed stays).
    void Pan(double dx, double dy);
    void ResetZoom();
    void ResetZoom(std::uint32_t axis);
    bool IsZoomed() const { return m_zoomX.has_value() || m_zoomY.has_value(); }
    std::optional<Span> Zoom(std::uint32_t axis) const { return axis == kAxisY ? m_zoomY : m_zoomX; }
    // The range the axis shows without zoom.
    Span HomeRange(std::uint32_t axis);

    // A vertical marker line at frequency `x` (NaN: none).
    void SetMarker(double x) { m_chart->SetMarkerX(x); }

    // Paints the whole control as vectors (for SVG) at `size`.
    void PaintVector(QPainter& painter, QSize size);

    // Ticks on round values and automatic ranges with 1-2-5 steps.
    void SetNiceTicks(bool on);
    bool NiceTicks() const { return m_niceTicks; }

    void SetScaleColor(COLORREF colour);
    void SetPlotBackground(COLORREF colour);
    void SetBkColorAll(COLORREF colour);

    int GetChartStyle() const { return m_chart->GetChartStyle(); }
    void SetChartStyle(int style);

    void ShowTitle1(bool show);
    void ShowTitle2(bool show);
    void ShowLegend(bool show);
    void SetLegendPosition(int position);
    void SetLegendItemSize(int widthPercent, int heightPercent);

    int AddSeries(const QString& name, COLORREF colour);
    void SetSeriesCapacity(int series, int count);
    // Stores the point; nothing is redrawn until Refresh. Returns 0.
    int AddPoint(const CDataPoint& point, int series);
    void ClearAll();

    CChartWnd& Chart() { return *m_chart; }
    const CChartWnd& Chart() const { return *m_chart; }
    CTitleWnd& Title1() { return *m_title1; }
    CTitleWnd& Title2() { return *m_title2; }
    CLegendWnd& Legend() { return *m_legend; }

    // The children's rectangles of the last layout.
    QRect Title1Rect() const { return m_title1Rect; }
    QRect Title2Rect() const { return m_title2Rect; }
    QRect LegendRect() const { return m_legendRect; }
    QRect ChartRect() const { return m_chartRect; }

    // Lays the children out for the current size.
    void LayOut();

    // Resizes the control to `size`, refreshes it and paints it with all
    // its children (and a visible value popup) into an image. Works off-screen.
    QImage RenderToImage(QSize size);
    // Paints the control as it stands into `painter` (control coordinates).
    void PaintAll(QPainter& painter);

signals:
    // The mouse moved onto a data point: fill *text with the popup text.
    void hoverTextRequested(const CDataPoint& point, QString* text);
    // A data point was double-clicked.
    void pointDoubleClicked(const CDataPoint& point);
    // A right press anywhere on the chart, in the host's client coordinates.
    void rightButtonPressed(QPoint hostPos, Qt::KeyboardModifiers modifiers);
    // A left double-click off the data points, in the host's client coordinates.
    void doubleClicked(QPoint hostPos, Qt::KeyboardModifiers modifiers);
    // The zoom or pan of the view changed (by the mouse or a call).
    void viewChanged();

protected:
    // Supplies the popup text of a point; the default asks the host.
    virtual void OnHoverText(const CDataPoint& point, QString* text);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // The parts LayOut places inside the control's rectangle `r`.
    PixelRect PlaceLegend(const PixelRect& r);
    PixelRect PlaceTitle1(const PixelRect& r, const PixelRect& legend, bool legendShown) const;
    PixelRect PlaceTitle2(const PixelRect& r, const PixelRect& legend, bool legendShown) const;
    PixelRect PlacePlot(const PixelRect& r, const PixelRect& legend, bool legendShown,
                        const PixelRect& title1, const PixelRect& title2) const;
    // Shows or hides a title or the legend and lays the children out again.
    void ShowPart(bool& visible, bool show);
    void ConnectChild(CChartWndBase* child);
    void OnChildPressed(Qt::MouseButton button, QPoint pos, Qt::KeyboardModifiers modifiers);
    void OnChildDoubleClicked(QPoint pos, Qt::KeyboardModifiers modifiers);
    QPoint ToHost(QPoint pos) const;
    void AutoRange(std::uint32_t axis);
    // Puts the zoomed spans (or the home ranges) on the scale.
    void ApplyView();
    std::optional<Span>& ZoomOf(std::uint32_t axis) { return axis == kAxisY ? m_zoomY : m_zoomX; }
    // Chart types drawn without depth: depth and view angles stay as they are.
    bool IsFlat() const;
    void PaintEdge(QPainter& painter) const;

    CTitleWnd* m_title1;
    CTitleWnd* m_title2;
    CLegendWnd* m_legend;
    CChartWnd* m_chart;
    QRect m_title1Rect, m_title2Rect, m_legendRect, m_chartRect;
    int m_chartType = 1;
    bool m_title1Visible = true;
    bool m_title2Visible = true;
    bool m_legendVisible = true;
    int m_legendPosition = LegendBottom;
    bool m_niceTicks = false;
    std::optional<Span> m_zoomX, m_zoomY;
    // The host's fixed range and steps of each axis, put back when the zoom ends.
    Span m_homeX{0, 10}, m_homeY{0, 10};
    Span m_homeStepsX{1, 5}, m_homeStepsY{1, 5};
};
