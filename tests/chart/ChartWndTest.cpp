/*
 * Tests of CChartWnd on its own: hit testing, double-click and hover signals, popup placement, and
 * the Full, Append and Series render kinds. The fixture's scale is fixed at 0..100 on both axes,
 * so At() gives the same pixel positions whatever data each test adds. Points become hittable only
 * when Render captures them, so each test adds its data and calls Render before sending events or
 * hit tests.
 */
#include "CChartWnd.h"

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// A chart window with a plain 0..100 x 0..100 scale inside a host widget
// placed at an offset, so coordinate conversions show.
class ChartWndFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.resize(600, 500);
        wnd = new CChartWnd(&host);
        wnd->setGeometry(30, 40, 400, 300);
        C2DScale& s = wnd->Scale();
        // Zero depth and angles, together with fixed ranges and steps, keep the At() positions the
        // same in every test.
        s.SetStyle(C2DScale::kGeneral | C2DScale::kDrawScale);
        s.SetDepth(0);
        s.SetAngleX(0);
        s.SetAngleY(0);
        s.SetColor(0x000000);
        s.SetRange(C2DScale::kAxisX, 0, 100);
        s.SetRange(C2DScale::kAxisY, 0, 100);
        s.SetSteps(C2DScale::kAxisX, 10, 20);
        s.SetSteps(C2DScale::kAxisY, 10, 20);
        wnd->SetChartStyle(0x1B);
        connect();
    }

    void connect()
    {
        // The hover text encodes series and index, so a test can tell which point the popup
        // belongs to; hoverRequests counts how often the window asks.
        QObject::connect(wnd, &CChartWnd::hoverTextRequested, [this](const CDataPoint& p, QString* text) {
            ++hoverRequests;
            *text = QString("p%1/%2").arg(p.m_seriesIndex).arg(p.m_index);
        });
        QObject::connect(wnd, &CChartWnd::pointDoubleClicked,
                         [this](const CDataPoint& p) { clicked.push_back(p); });
        QObject::connect(wnd, &CChartWnd::mouseDoubleClicked,
                         [this](QPoint pos, Qt::KeyboardModifiers) { emptyClicks.push_back(pos); });
    }

    QPoint At(double x, double y) const { return {wnd->Scale().ValueToX(x), wnd->Scale().ValueToY(y)}; }

    void Send(QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::NoButton,
              Qt::MouseButtons buttons = Qt::NoButton)
    {
        // The window is a child at (30, 40) in the host, so the global position comes from
        // mapToGlobal rather than from the local point.
        QMouseEvent event(type, QPointF(pos), QPointF(wnd->mapToGlobal(pos)), button, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(wnd, &event);
    }

    QWidget host;
    CChartWnd* wnd = nullptr;
    int hoverRequests = 0;
    std::vector<CDataPoint> clicked;
    std::vector<QPoint> emptyClicks;
};

TEST_F(ChartWndFixture, HitTestPicksTheNearestPointByTrueDistance)
{
    // Two points 0.5 apart at (20, 20) and (20.5, 20) are picked by pixel distance, not by series
    // order. An offset of (4, 4) is 4 * sqrt(2), about 5.7 pixels, and still hits; (5, 5) is about
    // 7.07 pixels and misses. Series 2 is made unpickable, so its point at (80, 80) is never
    // returned.
    CDataSeriesArray& data = wnd->Data();
    data.AddSeries("a", 0x0000FF);
    data.AddSeries("b", 0x00FF00);
    data.AddPoint(CDataPoint(50, 50), 0);
    data.AddPoint(CDataPoint(50.5, 50), 0);
    data.AddPoint(CDataPoint(20, 20), 0);
    data.AddPoint(CDataPoint(20.5, 20), 0);
    data.AddPoint(CDataPoint(50, 50), 1);
    data.AddSeries("overlay", 0xFF0000);
    data.Series(2)->SetPickable(false);
    data.AddPoint(CDataPoint(80, 80), 2);
    // HitTest only sees points that were present at the last Render.
    wnd->Render();

    const struct {
        QPoint pos;
        int series, index;  // -1: no point
    } cases[] = {
        {At(50, 50), 1, 0},                     // the same place in two series: the later one
        {At(20, 20), 0, 2},                     // the nearer point, although a later one is close
        {At(20.5, 20), 0, 3},                   //
        {At(20, 20) + QPoint(-5, 0), 0, 2},     // 5 pixels off: still picked
        {At(20.5, 20) + QPoint(5, 0), 0, 3},    // on either side
        {At(20.5, 20) + QPoint(4, 4), 0, 3},    // 5.7 pixels diagonally
        {At(20.5, 20) + QPoint(5, 5), -1, -1},  // 7 pixels: too far, though inside a 10-pixel box
        {At(80, 80), -1, -1},                   // an overlay is not picked
        {At(90, 90), -1, -1},
    };
    for (const auto& c : cases) {
        const CDataPoint* p = wnd->HitTest(c.pos);
        if (c.series < 0) {
            EXPECT_EQ(p, nullptr) << c.pos.x() << "," << c.pos.y();
        } else {
            ASSERT_NE(p, nullptr) << c.pos.x() << "," << c.pos.y();
            EXPECT_EQ(p->m_seriesIndex, c.series);
            EXPECT_EQ(p->m_index, c.index);
        }
    }
}

// Samples a few pixels apart: a double-click on a drawn sample picks that
// sample, the first and the last included (a later neighbour within 5
// pixels used to win).
TEST_F(ChartWndFixture, DoubleClickPicksTheSampleUnderTheMouse)
{
    // 100 samples across the 0..100 X range lie only a few pixels apart. The first two, a middle
    // one and the last two are each double-clicked at their own drawn position.
    wnd->Data().AddSeries("a", 0x0000FF);
    for (int i = 0; i < 100; ++i)
        wnd->Data().AddPoint(CDataPoint(i, 50 + 30 * std::sin(i * 0.1)), 0);
    wnd->Render();
    for (int k : {0, 1, 2, 50, 98, 99}) {
        clicked.clear();
        const QPoint at = At(k, 50 + 30 * std::sin(k * 0.1));
        Send(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
        ASSERT_EQ(clicked.size(), 1u) << k;
        EXPECT_EQ(clicked[0].m_index, k);
    }
}

TEST_F(ChartWndFixture, PointsAddedAfterRenderingCannotBeHitYet)
{
    wnd->Data().AddSeries("a", 0x0000FF);
    wnd->Render();
    wnd->Data().AddPoint(CDataPoint(50, 50), 0);
    EXPECT_EQ(wnd->HitTest(At(50, 50)), nullptr);
    wnd->Render();
    EXPECT_NE(wnd->HitTest(At(50, 50)), nullptr);
}

TEST_F(ChartWndFixture, TimeChartsHaveNoHits)
{
    // Type 31 is stored as 256; even after Render, the point at (50, 50) gives no hit in this
    // chart type.
    wnd->SetChartType(31);
    EXPECT_EQ(wnd->ChartType(), 256);
    wnd->Data().AddSeries("a", 0x0000FF);
    wnd->Data().AddPoint(CDataPoint(50, 50), 0);
    wnd->Render();
    EXPECT_EQ(wnd->HitTest(At(50, 50)), nullptr);
}

TEST_F(ChartWndFixture, HoverAsksForTheTextOncePerPoint)
{
    wnd->Data().AddSeries("a", 0x0000FF);
    wnd->Data().AddPoint(CDataPoint(30, 30), 0);
    wnd->Data().AddPoint(CDataPoint(60, 60), 0);
    wnd->Render();

    Send(QEvent::MouseMove, At(30, 30));
    // A second move 2 and 1 pixels off still finds the same point and reuses its text, so the
    // count stays 1.
    Send(QEvent::MouseMove, At(30, 30) + QPoint(2, 1));
    EXPECT_EQ(hoverRequests, 1);
    EXPECT_FALSE(wnd->Popup().isHidden());
    EXPECT_EQ(wnd->Popup().Text(), "p0/0");

    Send(QEvent::MouseMove, At(60, 60));
    EXPECT_EQ(hoverRequests, 2);
    EXPECT_EQ(wnd->Popup().Text(), "p0/1");

    // At (80, 10) there is no point, so the popup hides, and returning to (60, 60) counts as a new
    // hover.
    Send(QEvent::MouseMove, At(80, 10));
    EXPECT_TRUE(wnd->Popup().isHidden());
    Send(QEvent::MouseMove, At(60, 60));
    EXPECT_EQ(hoverRequests, 3);  // left and came back: asked again

    // New data: the same indexes are other points, so the text is asked anew.
    wnd->Data().Clear();
    wnd->Data().AddSeries("b", 0x00FF00);
    wnd->Data().AddPoint(CDataPoint(60, 60), 0);
    wnd->Data().AddPoint(CDataPoint(30, 30), 0);
    // Rendering the new data hides the popup. The point at (30, 30) now has index 1, which the
    // requested text shows.
    wnd->Render();
    EXPECT_TRUE(wnd->Popup().isHidden());
    Send(QEvent::MouseMove, At(30, 30));
    EXPECT_EQ(hoverRequests, 4);
    EXPECT_EQ(wnd->Popup().Text(), "p0/1");

    wnd->SetChartStyle(0x0B);  // popup off
    // With this style the move neither shows the popup nor asks the host for text.
    Send(QEvent::MouseMove, At(30, 30));
    EXPECT_TRUE(wnd->Popup().isHidden());
    EXPECT_EQ(hoverRequests, 4);
}

TEST_F(ChartWndFixture, PopupStaysInsideTheWindow)
{
    // Points at the corners and edge midpoints of the data range put the popup against each window
    // edge, and it must stay inside the bounds the checks allow. The move to (1, 1) after each
    // point makes the next point a fresh hover.
    wnd->Data().AddSeries("a", 0x0000FF);
    for (double v : {0.0, 50.0, 100.0})
        for (double w : {0.0, 100.0})
            wnd->Data().AddPoint(CDataPoint(v, w), 0);
    wnd->Render();
    for (double v : {0.0, 50.0, 100.0}) {
        for (double w : {0.0, 100.0}) {
            Send(QEvent::MouseMove, At(v, w));
            const QRect popup = wnd->Popup().geometry();
            ASSERT_FALSE(wnd->Popup().isHidden());
            EXPECT_GE(popup.left(), 0) << v << "," << w;
            EXPECT_GE(popup.top(), 0) << v << "," << w;
            EXPECT_LE(popup.left() + popup.width(), wnd->width() - 10 + 1) << v << "," << w;
            EXPECT_LE(popup.top() + popup.height(), wnd->height() - 10 + 1) << v << "," << w;
            Send(QEvent::MouseMove, {1, 1});
        }
    }
}

TEST_F(ChartWndFixture, DoubleClickReportsThePointOrTheEmptySpot)
{
    wnd->Data().AddSeries("a", 0x0000FF);
    wnd->Data().AddPoint(CDataPoint(40, 70), 0);
    wnd->Render();

    Send(QEvent::MouseButtonDblClick, At(40, 70), Qt::LeftButton, Qt::LeftButton);
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked[0].m_x, 40);
    EXPECT_EQ(clicked[0].m_y, 70);
    EXPECT_TRUE(emptyClicks.empty());

    // (100, 20) in the window plus the window's offset (30, 40) gives (130, 60). No point lies
    // there, so mouseDoubleClicked fires instead of pointDoubleClicked.
    Send(QEvent::MouseButtonDblClick, {100, 20}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(clicked.size(), 1u);
    ASSERT_EQ(emptyClicks.size(), 1u);
    EXPECT_EQ(emptyClicks[0], QPoint(130, 60));  // in the host's coordinates
}

TEST_F(ChartWndFixture, AppendingRedrawsOnlyTheNewSegment)
{
    // The grey plot background is the colour checked at the end, after the series layer is redrawn
    // without points.
    wnd->Scale().SetPlotBackground(0xC0C0C0);
    wnd->Data().AddSeries("a", 0x0000FF);
    for (int i = 0; i <= 50; ++i)
        wnd->Data().AddPoint(CDataPoint(i, 50 + 40 * std::sin(i / 5.0)), 0);
    wnd->Render();
    EXPECT_EQ(wnd->LastRenderKind(), CChartWnd::RenderKind::Full);

    // Adding one point to a rendered series gives an Append render whose dirty rectangle contains
    // the new point and is less than 30 pixels wide.
    wnd->Data().AddPoint(CDataPoint(51, 10), 0);
    wnd->Render();
    EXPECT_EQ(wnd->LastRenderKind(), CChartWnd::RenderKind::Append);
    const QRect dirty = wnd->LastDirtyRect();
    EXPECT_TRUE(dirty.contains(At(51, 10)));
    EXPECT_LT(dirty.width(), 30);
    const QImage incremental = wnd->WindowImage();

    // The same picture as a complete rendering (a title change forces one),
    // up to the smoothing where the new segment joins the old line.
    wnd->Scale().SetTitle(C2DScale::kAxisX, "x");
    // Setting and then clearing the title leaves the scale as it was but still makes the next
    // Render a Full one, which gives a reference image of the same data.
    wnd->Scale().SetTitle(C2DScale::kAxisX, "");
    wnd->Render();
    EXPECT_EQ(wnd->LastRenderKind(), CChartWnd::RenderKind::Full);
    const QImage full = wnd->WindowImage();
    ASSERT_EQ(full.size(), incremental.size());
    // Pixels may differ only inside the dirty rectangle, with at most 8 of them, each by at most
    // 80 in green plus blue; red is not compared.
    int differing = 0;
    for (int y = 0; y < full.height(); ++y) {
        for (int x = 0; x < full.width(); ++x) {
            if (full.pixel(x, y) == incremental.pixel(x, y))
                continue;
            ++differing;
            EXPECT_TRUE(dirty.contains(x, y)) << x << "," << y;
            const QColor a = full.pixelColor(x, y);
            const QColor b = incremental.pixelColor(x, y);
            EXPECT_LE(std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()), 80);
        }
    }
    EXPECT_LE(differing, 8);

    // New series or cleared data redraw the series layer only.
    wnd->Data().Clear();
    wnd->Data().AddSeries("b", 0x00FF00);
    wnd->Render();
    EXPECT_EQ(wnd->LastRenderKind(), CChartWnd::RenderKind::Series);
    const PixelRect plot = wnd->PlotRect();
    EXPECT_EQ(wnd->WindowImage().pixelColor(At(25, 50) + QPoint(0, 0)), QColor(0xC0, 0xC0, 0xC0))
        << plot.left;
}

TEST_F(ChartWndFixture, NonFinitePointsBreakTheLine)
{
    wnd->Data().AddSeries("a", 0x0000FF);
    // The NaN point at x = 50 splits the line. A straight segment from (10, 10) to (90, 10) would
    // cross (50, 10), which must stay white, and nothing is hit near x = 50.
    wnd->Data().AddPoint(CDataPoint(10, 10), 0);
    wnd->Data().AddPoint(CDataPoint(50, std::nan("")), 0);
    wnd->Data().AddPoint(CDataPoint(90, 10), 0);
    wnd->Render();
    EXPECT_EQ(wnd->WindowImage().pixelColor(At(50, 10)), QColor(Qt::white));
    EXPECT_EQ(wnd->HitTest(At(50, 0)), nullptr);
}

TEST_F(ChartWndFixture, EmptyWindowRendersNothing)
{
    // A zero-sized window gives a null image and RenderKind::None.
    wnd->setGeometry(0, 0, 0, 0);
    wnd->Render();
    EXPECT_TRUE(wnd->WindowImage().isNull());
    EXPECT_EQ(wnd->LastRenderKind(), CChartWnd::RenderKind::None);
}

}  // namespace
