#pragma once

#include "C2DScale.h"
#include "CChartWndBase.h"
#include "CDataSeriesArray.h"
#include "CPopupWindow.h"

#include <QImage>
#include <limits>
#include <utility>
#include <vector>

// The plotting window: the scale and all data of a chart. Rendering goes
// into layered off-screen images (background with scale and grid, then the
// series) composed into the window image that paint events copy. When only
// points were appended and the scale did not change, only the new segments
// are drawn and only their area is composed again.
class CChartWnd : public CChartWndBase {
    Q_OBJECT
public:
    static constexpr int kStyleSunken = 0x01;
    static constexpr int kStylePopup = 0x10;

    enum class RenderKind {
        None,
        Full,
        Series,
        Append
    };

    // How the Y values are drawn: as they are, or in decibels (20 log10).
    enum class YScale {
        Linear,
        Decibel
    };

    // What a left or middle drag does at the moment.
    enum class Drag {
        None,
        Pending,  // pressed, not moved far enough to tell
        Box,      // a zoom box is being dragged out
        Pan,      // the view follows the mouse (Shift or middle button)
        Rotate    // the view angles follow the mouse (Ctrl, 3-D kinds)
    };

    // A point is picked when the mouse is at most this far from where it
    // is drawn, by true distance; the nearest wins.
    static constexpr double kPickRadius = 6.0;
    // A drag shorter than this is a click.
    static constexpr int kDragThreshold = 4;

    explicit CChartWnd(QWidget* parent = nullptr);

    void Render();
    // Maps time codes like the data array; returns the stored type.
    int SetChartType(int type);
    int ChartType() const { return m_chartType; }
    int SetFont(std::uint8_t pointSize, const QString& face, std::uint8_t style) override;

    int GetChartStyle() const { return m_chartStyle; }
    void SetChartStyle(int style) { m_chartStyle = style; }

    C2DScale& Scale() { return m_scale; }
    const C2DScale& Scale() const { return m_scale; }
    CDataSeriesArray& Data() { return m_data; }
    const CDataSeriesArray& Data() const { return m_data; }

    // The pickable data point drawn nearest to `pos` (client coordinates)
    // within kPickRadius, by the positions of the last rendering; on equal
    // distance the later series. Null if none.
    const CDataPoint* HitTest(QPoint pos) const;

    void SetYScale(YScale scale);
    YScale GetYScale() const { return m_yScale; }
    // A value as drawn on the Y axis; in decibels NaN at or below zero.
    double DisplayY(double y) const;
    // The smallest and largest drawn Y over all series (min > max: none).
    std::pair<double, double> DisplayYExtent() const;

    // A vertical marker line at `x` (NaN: none), drawn over the curves.
    void SetMarkerX(double x);
    double MarkerX() const { return m_markerX; }

    Drag DragState() const { return m_drag; }
    // The zoom box being dragged out (empty when none).
    QRect ZoomBox() const;

    // Paints scale and curves straight into `painter` at `size`, without
    // the cached images: for vector output.
    void PaintVector(QPainter& painter, QSize size);

    const QImage& WindowImage() const { return m_window; }
    PixelRect PlotRect() const { return m_plot; }
    RenderKind LastRenderKind() const { return m_lastKind; }
    QRect LastDirtyRect() const { return m_dirty; }
    CPopupWindow& Popup() { return *m_popup; }
    const CPopupWindow& Popup() const { return *m_popup; }

    void PaintContent(QPainter& painter) override;

signals:
    // The mouse moved onto another data point; the receiver may replace
    // *text (preset to "MessageTextHere") with the popup text.
    void hoverTextRequested(const CDataPoint& point, QString* text);
    // A data point was double-clicked.
    void pointDoubleClicked(const CDataPoint& point);
    // The view angles changed during a rotation drag.
    void rotated();
    // A box was dragged out with the left button: its corners in values as
    // drawn (x0 < x1, y0 < y1).
    void boxZoomRequested(double x0, double x1, double y0, double y1);
    // The wheel turned over value `at` of `axis`; factor < 1 zooms in.
    void wheelZoomRequested(std::uint32_t axis, double at, double factor);
    // A pan drag moved the view by these values.
    void panRequested(double dx, double dy);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct ScaleKey {
        QSize size;
        std::uint64_t scaleRevision = 0;
        std::uint64_t lookRevision = 0;
        int chartType = 0;
        bool operator==(const ScaleKey&) const = default;
    };

    void RenderScaleLayer();
    void RenderAllSeries();
    QRect AppendSeries();
    QRect DrawSeries(QPainter& painter, CDataSeries& series, int from);
    void Compose(const QRect& area);
    // The marker line and the zoom box, over the window image.
    void PaintOverlay(QPainter& painter) const;
    void UpdatePopup(QPoint pos);
    // Hides the popup and forgets its point.
    void HidePopup();
    bool IsTimeChart() const { return m_chartType == 256 || m_chartType == 512; }

    CDataSeriesArray m_data;
    C2DScale m_scale{1, 1};
    Drag m_drag = Drag::None;
    QPoint m_dragStart;
    QPoint m_dragNow;
    YScale m_yScale = YScale::Linear;
    double m_markerX = std::numeric_limits<double>::quiet_NaN();
    int m_chartStyle = 24;
    int m_chartType = 1;
    CPopupWindow* m_popup;
    int m_popupSeries = -1;  // the point whose text the popup shows
    int m_popupIndex = -1;

    QImage m_scaleLayer;    // opaque: background, titles, labels, axes, grid, ticks
    QImage m_seriesLayer;   // the curves, transparent elsewhere; plot-sized
    QPoint m_seriesOrigin;  // where the series layer sits in the window
    QImage m_window;        // opaque; what paint events copy
    PixelRect m_plot;
    ScaleKey m_scaleKey;
    std::uint64_t m_dataGeneration = ~0ull;
    std::vector<int> m_renderedCounts;
    RenderKind m_lastKind = RenderKind::None;
    QRect m_dirty;
};
