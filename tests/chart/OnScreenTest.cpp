#include "ChartTestSupport.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

// The widgets' own paint events show what the off-screen render shows.
TEST(ChartOnScreen, PaintEventsMatchTheOffscreenRender)
{
    QWidget host;
    host.resize(700, 450);
    auto* chart = new CFreqChart(&host);
    chart->setGeometry(0, 0, 640, 400);
    chart->Configure("Amplitude", "V");
    chart->Init(99000, 101000, 300);
    ChartTest::FeedSweep(*chart, 99000, 101000, 300, 100120, 400, false);
    const QImage offscreen = chart->RenderToImage({640, 400});
    host.show();
    QApplication::processEvents();
    chart->Refresh();
    const QImage shown = chart->grab().toImage().convertToFormat(offscreen.format());
    ASSERT_EQ(shown.size(), offscreen.size());
    int differing = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            differing += shown.pixel(x, y) != offscreen.pixel(x, y);
    EXPECT_EQ(differing, 0);

    // A size change while shown lays out and renders at the new size.
    chart->resize(500, 300);
    QApplication::processEvents();
    EXPECT_EQ(chart->Chart().WindowImage().size(), chart->Chart().size());
    EXPECT_EQ(chart->ChartRect(), QRect(2, 2, 496, 296));
}

// Every chart type and time code renders a few points without trouble.
TEST(ChartOnScreen, EveryChartTypeRenders)
{
    for (int type : {1, 2, 3, 4, 5, 16, 31, 17, 32, 513}) {
        CChartCtrl ctrl;
        ctrl.SetChartType(type);
        const int s = ctrl.AddSeries("s", 0x0000FF);
        const double t0 = 1.7e9;
        for (int i = 0; i < 20; ++i)
            ctrl.AddPoint(CDataPoint(t0 + i, std::sin(i * 0.3)), s);
        ctrl.SetAxisStyle(CChartCtrl::kAxisX, ctrl.GetAxisStyle(CChartCtrl::kAxisX) | 0x100);
        ctrl.SetAxisStyle(CChartCtrl::kAxisY, ctrl.GetAxisStyle(CChartCtrl::kAxisY) | 0x100);
        const QImage image = ctrl.RenderToImage({400, 300});
        EXPECT_EQ(image.size(), QSize(400, 300)) << type;
        // Something is drawn in the series' red on the black background.
        int red = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                red += ChartTest::IsReddish(image.pixelColor(x, y));
        EXPECT_GT(red, 20) << type;
    }
}

}  // namespace
