/*
 * Layout, auto-ranging, chart-type and mouse-forwarding checks for CChartCtrl, the control that
 * places title, legend and plotting windows and passes their mouse events on as signals.
 * Table-driven tests set style, titles and legend on a fresh control and compare the resulting
 * rectangles. The auto-range tests add points and then set the 0x100 bit on an axis style, after
 * which the scale holds the computed range and steps. HostFixture puts the control at an offset
 * inside a host widget and records its signals, so each reported coordinate can be checked against
 * the host's frame.
 */
#include "CChartCtrl.h"

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

// Short names for the two axis selectors passed to SetAxisStyle, GetAxisStyle and SetAxisRange
// below.
constexpr std::uint32_t X = CChartCtrl::kAxisX;
constexpr std::uint32_t Y = CChartCtrl::kAxisY;

// One layout row: the control style, which parts are shown, the legend position, and the expected
// title 1, title 2 and chart rectangles. An empty QRect means that part takes no room.
struct LayoutCase {
    const char* name;
    int style;
    bool title1, title2, legend;
    int position;
    QRect t1, t2, chart;
};

TEST(ChartCtrlLayout, RectanglesWithoutLegendItems)
{
    const QRect none;
    // Worked sizes for the 400 x 300 control. With style 24 each shown title is 30 high, so the
    // chart gets 300 - 2 * 30 = 240 rows starting at row 30. With 0x1B everything sits 2 pixels in
    // on each side: width is 400 - 4 = 396, title 1 takes rows 2..30 (29 high), the chart starts
    // at 31 for 237 rows, and title 2 starts at 268 for 30 rows, ending at 298 = 300 - 2. No
    // series is added, so the legend never has items.
    const LayoutCase cases[] = {
        {"titles", 24, true, true, false, 1, {0, 0, 400, 30}, {0, 270, 400, 30}, {0, 30, 400, 240}},
        {"sunken titles", 0x1B, true, true, false, 1, {2, 2, 396, 29}, {2, 268, 396, 30}, {2, 31, 396, 237}},
        {"title 1 only", 24, true, false, false, 1, {0, 0, 400, 30}, none, {0, 30, 400, 270}},
        {"title 2 only", 24, false, true, false, 1, none, {0, 270, 400, 30}, {0, 0, 400, 270}},
        {"bare", 24, false, false, false, 1, none, none, {0, 0, 400, 300}},
        {"sunken bare", 0x1B, false, false, false, 1, none, none, {2, 2, 396, 296}},
        // A legend at position "none" takes no room.
        {"legend none", 24, true, true, true, 3, {0, 0, 400, 30}, {0, 270, 400, 30}, {0, 30, 400, 240}},
        // A legend without items needs no room at any position.
        {"empty legend bottom",
         24,
         true,
         true,
         true,
         1,
         {0, 0, 400, 30},
         {0, 270, 400, 30},
         {0, 30, 400, 240}},
        {"empty legend top", 24, true, true, true, 0, {0, 0, 400, 30}, {0, 270, 400, 30}, {0, 30, 400, 240}},
    };
    // Each row gets a new control, so no setting from an earlier row carries into the next; the
    // rectangles are read right after the setters, with no explicit LayOut call.
    for (const LayoutCase& c : cases) {
        CChartCtrl ctrl;
        ctrl.resize(400, 300);
        ctrl.SetChartStyle(c.style);
        ctrl.ShowTitle1(c.title1);
        ctrl.ShowTitle2(c.title2);
        ctrl.ShowLegend(c.legend);
        ctrl.SetLegendPosition(c.position);
        EXPECT_EQ(ctrl.Title1Rect(), c.t1) << c.name;
        EXPECT_EQ(ctrl.Title2Rect(), c.t2) << c.name;
        EXPECT_EQ(ctrl.ChartRect(), c.chart) << c.name;
        // The chart window's own geometry must match ChartRect; a null expected rectangle is
        // compared against a default-constructed QRect.
        EXPECT_EQ(ctrl.Chart().geometry(), c.chart.isNull() ? QRect() : c.chart) << c.name;
    }
}

// With two series and item size 50, 50 the legend is non-empty at positions 0 (top), 1 (bottom), 2
// (left) and 4 (right), and it must not overlap the titles or the chart.
TEST(ChartCtrlLayout, LegendTakesItsContentPlusMargin)
{
    for (int position : {0, 1, 2, 4}) {
        CChartCtrl ctrl;
        ctrl.resize(600, 400);
        ctrl.SetChartStyle(24);
        ctrl.SetLegendItemSize(50, 50);
        ctrl.AddSeries("Amplitude", 0x0000FF);
        ctrl.AddSeries("Phase", 0xFF0000);
        ctrl.SetLegendPosition(position);
        const QRect legend = ctrl.LegendRect();
        const QRect chart = ctrl.ChartRect();
        const QRect t1 = ctrl.Title1Rect();
        const QRect t2 = ctrl.Title2Rect();
        ASSERT_FALSE(legend.isEmpty()) << position;
        EXPECT_FALSE(legend.intersects(chart)) << position;
        EXPECT_FALSE(t1.intersects(chart)) << position;
        EXPECT_FALSE(t2.intersects(chart)) << position;
        // Each branch checks the legend's outer edge, then checks that the neighbouring part
        // starts on the very next pixel row or column, so no gap is left.
        switch (position) {
        case 0:
            EXPECT_EQ(legend.top(), 0);
            EXPECT_EQ(t1.top(), legend.bottom() + 1);
            EXPECT_EQ(chart.top(), t1.bottom() + 1);
            break;
        case 1:
            EXPECT_EQ(legend.bottom(), 399);
            EXPECT_EQ(t2.bottom(), legend.top() - 1);
            EXPECT_EQ(chart.bottom(), t2.top() - 1);
            break;
        case 2:
            EXPECT_EQ(legend.left(), 0);
            EXPECT_EQ(chart.left(), legend.right() + 1);
            EXPECT_EQ(legend.top(), 40);      // below title 1
            EXPECT_EQ(legend.bottom(), 359);  // above title 2
            break;
        case 4:
            EXPECT_EQ(legend.right(), 599);
            EXPECT_EQ(chart.right(), legend.left() - 1);
            break;
        }
    }
}

// The legend's one long item does not fit in the share of width set by SetLegendItemSize, so the
// legend gets an empty rectangle. With both titles hidden, the chart then takes the whole 600 x
// 400 control.
TEST(ChartCtrlLayout, LegendTooLargeForItsShareTakesNoRoom)
{
    CChartCtrl ctrl;
    ctrl.resize(600, 400);
    ctrl.SetChartStyle(24);
    ctrl.ShowTitle1(false);
    ctrl.ShowTitle2(false);
    ctrl.AddSeries("A rather long series name that needs room", 0x0000FF);
    ctrl.SetLegendItemSize(1, 1);
    EXPECT_TRUE(ctrl.LegendRect().isEmpty());
    EXPECT_EQ(ctrl.ChartRect(), QRect(0, 0, 600, 400));
    ctrl.SetLegendItemSize(500, 500);  // clipped to 100 %
    // WidthPercent reports the clamped value. At the full share the long item fits, so the legend
    // rectangle is no longer empty.
    EXPECT_EQ(ctrl.Legend().WidthPercent(), 100);
    EXPECT_FALSE(ctrl.LegendRect().isEmpty());
}

// A chart of type 1 with one series whose points span the given values.
struct AutoCase {
    const char* name;
    // Each y is paired with x equal to its index. extraStyle is ORed into the Y axis style
    // together with 0x100.
    std::vector<double> ys;
    std::uint32_t extraStyle;
    bool nice;
    double min, max, major;
};

TEST(ChartCtrlAutoRange, YAxisFromTheData)
{
    // Without nice ticks the major step is a fifth of the range: 0.3..0.6 gives 0.06, -50..200
    // gives 50, and -3..-0.3 gives 2.7 / 5 = 0.54. An empty series ranges 0..1e-10, or 0..1 in
    // steps of 0.2 with nice ticks. Nice ticks round the ends to a round step, so 0.37..0.52
    // becomes 0.35..0.55 by 0.05.
    const AutoCase cases[] = {
        {"0.37..0.52", {0.37, 0.45, 0.52}, 0, false, 0.3, 0.6, 0.06},
        {"-45.2..178.3", {-45.2, 178.3}, 0, false, -50, 200, 50},
        {"no points", {}, 0, false, 0, 1e-10, 2e-11},
        {"from zero", {0.37, 0.52}, 0x200, false, 0, 0.6, 0.12},
        {"negative only", {-3, -0.37}, 0, false, -3, -0.3, 0.54},
        {"nice 0.37..0.52", {0.37, 0.52}, 0, true, 0.35, 0.55, 0.05},
        {"nice phase", {-90, 90}, 0, true, -100, 100, 50},
        {"nice peak", {0.09, 0.8}, 0, true, 0, 1, 0.2},
        {"nice no points", {}, 0, true, 0, 1, 0.2},
    };
    for (const AutoCase& c : cases) {
        CChartCtrl ctrl;
        ctrl.SetChartType(1);
        ctrl.SetNiceTicks(c.nice);
        const int s = ctrl.AddSeries("s", 0x0000FF);
        for (size_t i = 0; i < c.ys.size(); ++i)
            ctrl.AddPoint(CDataPoint(double(i), c.ys[i]), s);
        // The 0x100 bit is set only after the points exist, and the range is computed from them at
        // this call, so the scale can be read straight away.
        ctrl.SetAxisStyle(Y, ctrl.GetAxisStyle(Y) | 0x100 | c.extraStyle);
        const C2DScale& scale = ctrl.Chart().Scale();
        EXPECT_NEAR(scale.YMin(), c.min, 1e-12) << c.name;
        EXPECT_NEAR(scale.YMax(), c.max, 1e-12) << c.name;
        EXPECT_NEAR(scale.YMajorStep(), c.major, 1e-12) << c.name;
        // The minor step follows from the major: half of it with nice ticks, otherwise a tenth of
        // the range, e.g. 0.03 for 0.3..0.6.
        EXPECT_NEAR(scale.YMinorStep(), c.nice ? c.major / 2 : (c.max - c.min) / 10, 1e-12) << c.name;
    }
}

TEST(ChartCtrlAutoRange, RefreshRangesAnewAndFixedRangeStopsIt)
{
    CChartCtrl ctrl;
    ctrl.resize(400, 300);
    ctrl.SetChartType(1);
    ctrl.AddSeries("s", 0x0000FF);
    ctrl.AddPoint(CDataPoint(3, 1), 0);
    ctrl.AddPoint(CDataPoint(87, 2), 0);
    ctrl.SetAxisStyle(X, ctrl.GetAxisStyle(X) | 0x100);
    ctrl.SetAxisStyle(Y, ctrl.GetAxisStyle(Y) | 0x100);
    const C2DScale& scale = ctrl.Chart().Scale();
    EXPECT_EQ(scale.XMin(), 3);
    EXPECT_EQ(scale.XMax(), 90);  // rounded up only
    EXPECT_DOUBLE_EQ(scale.XMajorStep(), 87.0 / 5);

    ctrl.AddPoint(CDataPoint(50, 7.5), 0);
    EXPECT_EQ(scale.YMax(), 2);  // nothing until Refresh
    ctrl.Refresh();
    // After Refresh the new maximum 7.5 is rounded up to 8.
    EXPECT_EQ(scale.YMax(), 8);

    ctrl.SetAxisRange(Y, -90, 90);
    EXPECT_EQ(ctrl.GetAxisStyle(Y) & 0x100, 0u);
    ctrl.AddPoint(CDataPoint(60, 500), 0);
    ctrl.Refresh();
    EXPECT_EQ(scale.YMin(), -90);
    EXPECT_EQ(scale.YMax(), 90);
}

// SetChartType stores 31 and 32 as 256 and 512. It gives types 2 and 5 a depth of 50 and the
// others 0, and it sets the low 16 bits of the scale's general style to the listed value.
TEST(ChartCtrl, ChartTypeSetsDepthAndScaleVisibility)
{
    const struct {
        int type, stored;
        std::uint8_t depth;
        std::uint32_t general;
    } cases[] = {{1, 1, 0, 1},  {2, 2, 50, 1},       {4, 4, 0, 2},
                 {5, 5, 50, 2}, {31, 256, 0, 0x101}, {32, 512, 0, 0x201}};
    for (const auto& c : cases) {
        CChartCtrl ctrl;
        ctrl.SetChartType(c.type);
        EXPECT_EQ(ctrl.ChartType(), c.stored) << c.type;
        EXPECT_EQ(ctrl.Chart().ChartType(), c.stored) << c.type;
        EXPECT_EQ(ctrl.Chart().Scale().Depth(), c.depth) << c.type;
        EXPECT_EQ(ctrl.Chart().Scale().GetStyle(C2DScale::kGeneral) & 0xFFFF, c.general) << c.type;
        ctrl.SetDepth(20);  // ignored for line and time charts
        // SetDepth changes the depth only where this is false, so types 2 and 5 end with 20 and
        // the rest keep their own depth.
        const bool ignored = c.stored == 1 || c.stored == 4 || c.stored >= 256;
        EXPECT_EQ(ctrl.Chart().Scale().Depth(), ignored ? c.depth : 20) << c.type;
    }
}

// A chart control inside a host, offset so that host coordinates differ.
class HostFixture : public ::testing::Test {
protected:
    // The host is 800 x 600 and the control sits at (50, 60) in it, so host coordinates differ
    // from control coordinates by that offset. LayOut and Refresh run before any event, so the
    // chart window is at its final position and the point at (50, 50) is drawn and can be
    // double-clicked.
    void SetUp() override
    {
        host.resize(800, 600);
        // The host is the parent and deletes the control along with itself, so the fixture never
        // deletes ctrl.
        ctrl = new CChartCtrl(&host);
        ctrl->setGeometry(50, 60, 400, 300);
        ctrl->SetChartType(1);
        ctrl->SetChartStyle(0x1B);
        ctrl->SetAxisRange(X, 0, 100);
        ctrl->SetAxisRange(Y, 0, 100);
        ctrl->AddSeries("s", 0x0000FF);
        ctrl->AddPoint(CDataPoint(50, 50), 0);
        ctrl->LayOut();
        ctrl->Refresh();
        // Each slot only records what it receives. The hover slot builds its text from the point's
        // x, and HoverTextComesFromTheHost reads that text back from the popup.
        QObject::connect(ctrl, &CChartCtrl::rightButtonPressed,
                         [this](QPoint p, Qt::KeyboardModifiers) { rightPresses.push_back(p); });
        QObject::connect(ctrl, &CChartCtrl::doubleClicked,
                         [this](QPoint p, Qt::KeyboardModifiers) { doubleClicks.push_back(p); });
        QObject::connect(ctrl, &CChartCtrl::pointDoubleClicked,
                         [this](const CDataPoint& p) { pointClicks.push_back(p.m_x); });
        QObject::connect(ctrl, &CChartCtrl::hoverTextRequested,
                         [](const CDataPoint& p, QString* text) { *text = QString("at %1").arg(p.m_x); });
    }

    void Send(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButton button,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The global position comes from mapToGlobal. The held buttons equal the changed button,
        // or are empty for a move without a button.
        QMouseEvent event(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), button,
                          button == Qt::NoButton ? Qt::MouseButtons() : Qt::MouseButtons(button), modifiers);
        QApplication::sendEvent(target, &event);
    }

    // Pixel of the fixture's single data point (50, 50), in the chart window's coordinates.
    QPoint PointPos() const
    {
        const C2DScale& s = ctrl->Chart().Scale();
        return {s.ValueToX(50), s.ValueToY(50)};
    }

    QWidget host;
    CChartCtrl* ctrl = nullptr;
    std::vector<QPoint> rightPresses;
    std::vector<QPoint> doubleClicks;
    std::vector<double> pointClicks;
};

TEST_F(HostFixture, ClicksReachTheHostInItsCoordinates)
{
    CChartWnd* wnd = &ctrl->Chart();
    const QPoint inWnd(10, 12);
    // The chart window sits inside the control, so its local point (10, 12) reaches the host as
    // the control offset (50, 60) plus the window's position plus (10, 12).
    const QPoint inHost = QPoint(50, 60) + wnd->pos() + inWnd;

    Send(wnd, QEvent::MouseButtonPress, inWnd, Qt::RightButton);
    ASSERT_EQ(rightPresses.size(), 1u);
    EXPECT_EQ(rightPresses[0], inHost);

    Send(wnd, QEvent::MouseButtonPress, inWnd, Qt::LeftButton);
    // A left press goes to both the chart window and the control itself; neither press emits
    // rightButtonPressed or doubleClicked.
    Send(ctrl, QEvent::MouseButtonPress, {1, 1}, Qt::LeftButton);
    EXPECT_EQ(rightPresses.size(), 1u);  // a left press never reaches the host
    EXPECT_TRUE(doubleClicks.empty());

    Send(wnd, QEvent::MouseButtonDblClick, inWnd, Qt::LeftButton);
    ASSERT_EQ(doubleClicks.size(), 1u);
    EXPECT_EQ(doubleClicks[0], inHost);

    // A double-click on the drawn point emits pointDoubleClicked with that point instead of
    // doubleClicked.
    Send(wnd, QEvent::MouseButtonDblClick, PointPos(), Qt::LeftButton);
    EXPECT_EQ(doubleClicks.size(), 1u);
    ASSERT_EQ(pointClicks.size(), 1u);
    EXPECT_EQ(pointClicks[0], 50);

    // Once title 1 is shown, its double-clicks are forwarded with the title window's position
    // added. A right press on the control itself at (1, 1) arrives as (51, 61).
    ctrl->ShowTitle1(true);
    CTitleWnd* title = &ctrl->Title1();
    Send(title, QEvent::MouseButtonDblClick, {5, 5}, Qt::LeftButton);
    ASSERT_EQ(doubleClicks.size(), 2u);
    EXPECT_EQ(doubleClicks[1], QPoint(50, 60) + title->pos() + QPoint(5, 5));
    Send(ctrl, QEvent::MouseButtonPress, {1, 1}, Qt::RightButton);
    ASSERT_EQ(rightPresses.size(), 2u);
    EXPECT_EQ(rightPresses[1], QPoint(51, 61));
}

TEST_F(HostFixture, HoverTextComesFromTheHost)
{
    Send(&ctrl->Chart(), QEvent::MouseMove, PointPos(), Qt::NoButton);
    EXPECT_EQ(ctrl->Chart().Popup().Text(), "at 50");
}

// In chart type 2, which has depth, a Ctrl + left drag rotates the view. A move to half the
// window's width sets AngleX to (width / 2) * 90 / width, about 45 degrees after the integer
// halving. The window then renders fully and the popup stays hidden.
TEST_F(HostFixture, RotationDragRefreshesWithNewAngles)
{
    ctrl->SetChartType(2);
    ctrl->Refresh();
    CChartWnd* wnd = &ctrl->Chart();
    Send(wnd, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::ControlModifier);
    QMouseEvent move(QEvent::MouseMove, QPointF(wnd->width() / 2, wnd->height() / 3), QPointF(), Qt::NoButton,
                     Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(wnd, &move);
    EXPECT_DOUBLE_EQ(wnd->Scale().AngleX(), (wnd->width() / 2) * 90.0 / wnd->width());
    EXPECT_EQ(wnd->LastRenderKind(), CChartWnd::RenderKind::Full);
    EXPECT_TRUE(wnd->Popup().isHidden());
}

}  // namespace
