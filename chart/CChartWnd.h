#pragma once

#include "C2DScale.h"
#include "CChartWndBase.h"
#include "CDataSeriesArray.h"
#include "CPopupWindow.h"

#include <QImage>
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

    // The data point under `pos` (client coordinates) by the regions of the
    // last rendering, later series and later points first; null if none.
    const CDataPoint* HitTest(QPoint pos) const;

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

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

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
    void UpdatePopup(QPoint pos);
    // Hides the popup and forgets its point.
    void HidePopup();
    bool IsTimeChart() const { return m_chartType == 256 || m_chartType == 512; }

    CDataSeriesArray m_data;
    C2DScale m_scale{1, 1};
    bool m_dragging = false;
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
