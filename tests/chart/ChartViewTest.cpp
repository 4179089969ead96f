/*
 * View interaction tests for CFreqChart. A fixture fills a 640 x 400 amplitude chart with a
 * 201-sample sweep, spaced 10 Hz apart from 99000 to 101000 Hz, and sends synthetic wheel, mouse
 * and leave events to its plotting window. Zoom state is read back through Zoom(axis), an optional
 * range per axis, and IsZoomed, and each zoom, pan or reset is compared with the scale's current
 * range. Other tests render the whole control to an image or an SVG painter to check the marker,
 * the decibel axis, overlay curves and vector output.
 */
#include "ChartTestSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgGenerator>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr std::uint32_t X = CChartCtrl::kAxisX;
constexpr std::uint32_t Y = CChartCtrl::kAxisY;

// An amplitude chart of a resonance at 100.12 kHz, 640 x 400, driven by
// synthetic mouse events on its plotting window.
class ChartView : public ::testing::Test {
protected:
    void SetUp() override
    {
        chart.Configure("Amplitude", "V");
        chart.resize(640, 400);
        chart.Init(99000, 101000, 201);
        ChartTest::FeedSweep(chart, 99000, 101000, 201, 100120, 400, false);
        // Refresh after feeding, so the scale ranges over the samples before any test reads it.
        chart.Refresh();
        // Counts viewChanged emissions; the wheel test expects exactly one after a single zoom
        // step.
        QObject::connect(&chart, &CChartCtrl::viewChanged, [this] { ++viewChanges; });
    }

    const C2DScale& Scale() const { return chart.Chart().Scale(); }
    QPoint At(double x, double y) const { return {Scale().ValueToX(x), Scale().ValueToY(y)}; }

    void Mouse(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The chart has no host here, so the local position is also passed as the global one.
        QMouseEvent event(type, QPointF(pos), QPointF(pos), button, buttons, modifiers);
        QApplication::sendEvent(&chart.Chart(), &event);
    }
    void Drag(QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        Mouse(QEvent::MouseButtonPress, from, button, button, modifiers);
        // A move to the midpoint comes before the move to the end, so the window sees motion with
        // the button held, as in a real drag.
        Mouse(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, button, modifiers);
        Mouse(QEvent::MouseMove, to, Qt::NoButton, button, modifiers);
        Mouse(QEvent::MouseButtonRelease, to, button, Qt::NoButton, modifiers);
    }
    void Wheel(QPoint pos, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QPointF at(pos);
        // angleDelta is (0, delta); in Qt's units 120 is one wheel notch.
        QWheelEvent event(at, at, QPoint(), QPoint(0, delta), Qt::NoButton, modifiers, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(&chart.Chart(), &event);
    }
    // The value one pixel stands for on X.
    double XPixel() const { return (Scale().XMax() - Scale().XMin()) / chart.Chart().PlotRect().Width(); }

    CFreqChart chart;
    int viewChanges = 0;
};

TEST_F(ChartView, WheelZoomsTheFrequencyAxisAroundTheMouse)
{
    // One notch inward shrinks the 2000 Hz span to 1600 around the mouse and zooms X only; with
    // Ctrl the same notch zooms Y. Four notches outward widen X past the whole sweep, which drops
    // the X zoom and restores 99000..101000.
    const QPoint at = At(100120, 0.5);
    const double spanBefore = Scale().XMax() - Scale().XMin();
    Wheel(at, 120);
    ASSERT_TRUE(chart.Zoom(X).has_value());
    EXPECT_NEAR(Scale().XMax() - Scale().XMin(), spanBefore * 0.8, 1e-6);
    // The frequency under the mouse stays under it.
    EXPECT_NEAR(Scale().ValueToX(100120), at.x(), 1);
    EXPECT_FALSE(chart.Zoom(Y).has_value());
    EXPECT_EQ(viewChanges, 1);

    // Ctrl turns the value axis instead.
    Wheel(at, 120, Qt::ControlModifier);
    EXPECT_TRUE(chart.Zoom(Y).has_value());

    // Out again beyond the whole sweep: no zoom left on X.
    Wheel(at, -120 * 4);
    EXPECT_FALSE(chart.Zoom(X).has_value());
    EXPECT_EQ(Scale().XMin(), 99000);
    EXPECT_EQ(Scale().XMax(), 101000);
}

TEST_F(ChartView, BoxDragZoomsToTheBoxAndAClickDoesNot)
{
    // The box runs from 90 % of the Y maximum at 99800 Hz to 10 % at 100400 Hz. Pixel y grows
    // downwards, so the lower value fromY is read at `to` and the upper value toY at `from`. The X
    // limits may miss by 1.5 pixels' worth of frequency, and the Y limits by 5 % of the box
    // height.
    const QPoint from = At(99800, 0.9 * Scale().YMax());
    const QPoint to = At(100400, 0.1 * Scale().YMax());
    const double fromY = Scale().YToValue(to.y()), toY = Scale().YToValue(from.y());
    // While dragging the box is shown and the popup is not.
    Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(chart.Chart().DragState(), CChartWnd::Drag::Box);
    EXPECT_EQ(chart.Chart().ZoomBox(), QRect(from, to).normalized());
    EXPECT_TRUE(chart.Chart().Popup().isHidden());
    Mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(chart.Chart().DragState(), CChartWnd::Drag::None);

    ASSERT_TRUE(chart.Zoom(X) && chart.Zoom(Y));
    const double pixel = (100400.0 - 99800.0) / (to.x() - from.x());
    EXPECT_NEAR(chart.Zoom(X)->min, 99800, 1.5 * pixel);
    EXPECT_NEAR(chart.Zoom(X)->max, 100400, 1.5 * pixel);
    EXPECT_NEAR(chart.Zoom(Y)->min, fromY, std::fabs(toY - fromY) * 0.05);
    EXPECT_NEAR(chart.Zoom(Y)->max, toY, std::fabs(toY - fromY) * 0.05);
    EXPECT_EQ(Scale().XMin(), chart.Zoom(X)->min);

    // A press and release 3 pixels apart is a click: the view stays.
    const auto zoomed = chart.Zoom(X);
    Drag(At(100000, 0.2), At(100000, 0.2) + QPoint(3, 0));
    EXPECT_EQ(chart.Zoom(X), zoomed);

    chart.ResetZoom();
    EXPECT_FALSE(chart.IsZoomed());
    EXPECT_EQ(Scale().XMin(), 99000);
    EXPECT_EQ(Scale().XMax(), 101000);
}

TEST_F(ChartView, ShiftDragAndMiddleDragPanTheZoomedView)
{
    // Zoom to 99800..100200 first, since panning needs a zoom. Shift + left and middle drags each
    // move 50 pixels to the right, so the X minimum must drop by 50 pixels' worth of frequency,
    // within 2 pixels, and no Y zoom may appear.
    chart.ZoomAxis(X, 99800, 100200);
    for (auto [button, modifiers] :
         {std::pair{Qt::LeftButton, Qt::ShiftModifier}, std::pair{Qt::MiddleButton, Qt::NoModifier}}) {
        const double min = chart.Zoom(X)->min;
        const double pixel = XPixel();
        Drag(At(100000, 0.2), At(100000, 0.2) + QPoint(50, 0), button, modifiers);
        // The curve follows the mouse: the view moves the other way.
        EXPECT_NEAR(chart.Zoom(X)->min, min - 50 * pixel, 2 * pixel);
        EXPECT_FALSE(chart.IsZoomed() && chart.Zoom(Y).has_value());
    }
    // Without zoom there is nothing to pan.
    chart.ResetZoom();
    Drag(At(100000, 0.2), At(100000, 0.2) + QPoint(50, 0), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_FALSE(chart.IsZoomed());
}

TEST_F(ChartView, InitForANewSweepEndsTheZoom)
{
    chart.ZoomAxis(X, 99800, 100200);
    // Init for another frequency range drops the zoom, and the scale then starts at the new
    // sweep's 50000.
    chart.Init(50000, 60000, 10);
    EXPECT_FALSE(chart.IsZoomed());
    EXPECT_EQ(Scale().XMin(), 50000);
}

TEST_F(ChartView, PopupHidesWhenTheMouseLeaves)
{
    // Sample 112 lies at 99000 + 10 * 112 = 100120 Hz, the resonance, so the mouse lands on the
    // highest drawn point and the popup shows.
    const CDataPoint* peak = chart.Chart().Data().Series(0)->Point(112);
    Mouse(QEvent::MouseMove, At(peak->m_x, peak->m_y), Qt::NoButton, Qt::NoButton);
    ASSERT_FALSE(chart.Chart().Popup().isHidden());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&chart.Chart(), &leave);
    EXPECT_TRUE(chart.Chart().Popup().isHidden());
}

TEST_F(ChartView, DecibelAxisShowsTwentyLogTen)
{
    // Decibel mode plots 20 * log10 of each amplitude and adds dB to the unit in the axis title.
    // The loop finds the dB extremes of the raw samples; the axis must contain them and leave less
    // than half the dB span above the maximum. Sample 40 is then looked up at its dB position,
    // which shows that drawing and hit testing use the same transformed value.
    chart.SetDecibel(true);
    EXPECT_EQ(Scale().Title(Y), "Amplitude [dBV]");
    const CDataSeries& series = *chart.Chart().Data().Series(0);
    double maxDb = -1e9, minDb = 1e9;
    for (int i = 0; i < series.Count(); ++i) {
        maxDb = std::max(maxDb, 20 * std::log10(series.Point(i)->m_y));
        minDb = std::min(minDb, 20 * std::log10(series.Point(i)->m_y));
    }
    EXPECT_LE(Scale().YMin(), minDb);
    EXPECT_GE(Scale().YMax(), maxDb);
    EXPECT_LT(Scale().YMax() - maxDb, (maxDb - minDb) * 0.5);
    // The point is drawn where its decibel value lies, and picked there.
    const CDataPoint* p = series.Point(40);
    const QPoint at = At(p->m_x, 20 * std::log10(p->m_y));
    const CDataPoint* hit = chart.Chart().HitTest(at);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->m_index, 40);
    EXPECT_TRUE(chart.HoverText(*p).endsWith("dBV)")) << chart.HoverText(*p).toStdString();

    chart.SetDecibel(false);
    EXPECT_EQ(Scale().Title(Y), "Amplitude [V]");
    EXPECT_GE(Scale().YMin(), 0);
}

TEST_F(ChartView, MarkerLineIsDrawnAtItsFrequency)
{
    // The marker is drawn as a dashed line in colour (0, 0, 128). RenderToImage renders the whole
    // control, so the marker's x in the chart window is mapped into the control and each plot row
    // is offset by the window's y. A NaN marker removes the line, leaving no marker pixels in that
    // column.
    chart.SetMarker(100120);
    const QImage image = chart.RenderToImage({640, 400});
    const int x = chart.Chart().mapTo(&chart, QPoint(Scale().ValueToX(100120), 0)).x();
    const PixelRect plot = chart.Chart().PlotRect();
    int marked = 0;
    for (int y = plot.top; y < plot.bottom; ++y)
        marked += image.pixelColor(x, y + chart.Chart().y()) == QColor(0, 0, 128);
    EXPECT_GT(marked, plot.Height() / 3);  // dashed
    chart.SetMarker(std::nan(""));
    const QImage without = chart.RenderToImage({640, 400});
    marked = 0;
    for (int y = plot.top; y < plot.bottom; ++y)
        marked += without.pixelColor(x, y + chart.Chart().y()) == QColor(0, 0, 128);
    EXPECT_EQ(marked, 0);
}

TEST_F(ChartView, OverlayCurvesHaveALegendAndAreNotPicked)
{
    // An overlay curve from AddCurve, peaking at 100300 Hz with amplitude 0.6, makes the legend
    // show two items. Its sample 130 lies at 99000 + 1300 = 100300 Hz, its peak, yet a hit there
    // may return only nothing or a point of series 0.
    const int overlay = chart.AddCurve("Sweep 1", CFreqChart::kOverlayColours[0]);
    for (int i = 0; i < 201; ++i) {
        const double f = 99000 + 10.0 * i;
        chart.AddPoint(CDataPoint(f, ChartTest::Amplitude(f, 100300, 400, 0.6)), overlay);
    }
    chart.Refresh();
    EXPECT_FALSE(chart.Legend().isHidden());
    EXPECT_FALSE(chart.LegendRect().isEmpty());
    EXPECT_EQ(chart.Legend().ItemCount(), 2);
    const CDataPoint* p = chart.Chart().Data().Series(overlay)->Point(130);
    const CDataPoint* hit = chart.Chart().HitTest(At(p->m_x, p->m_y));
    EXPECT_TRUE(hit == nullptr || hit->m_seriesIndex == 0);
}

TEST_F(ChartView, VectorPaintingWritesTheCurvesAsSvg)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize({640, 400});
    {
        // The painter lives in its own scope because the SVG document is finished only when the
        // painter ends, before the buffer is read.
        QPainter painter(&svg);
        chart.PaintVector(painter, {640, 400});
    }
    const QByteArray text = buffer.data();
    EXPECT_TRUE(text.contains("<svg"));
    EXPECT_TRUE(text.contains("Frequency [Hz]"));
    EXPECT_TRUE(text.contains("#ff0000"));  // the red curve, as a vector path
    // The window renders for its own size again afterwards.
    EXPECT_NE(chart.Chart().HitTest(At(100120, ChartTest::Amplitude(100120, 100120, 400, 0.8))), nullptr);
}

}  // namespace
