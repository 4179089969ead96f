/*
 * Renders sweep charts for several ranges, q values, sample counts and sizes. For each one it
 * moves the mouse onto the sample nearest the resonance to raise the popup, then checks that the
 * popup and the red curve stay inside their areas. PNG files are written only when
 * CHART_SCREENSHOT_DIR is non-empty.
 */
#include "ChartTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <gtest/gtest.h>

// Writes PNGs of typical sweep charts when CHART_SCREENSHOT_DIR is set, so
// the charts can be looked at; otherwise only checks that rendering works.
TEST(ChartScreenshot, SweepCharts)
{
    struct Case {
        const char* name;
        double start, end, f0, q;
        bool phase;
        int n;
        QSize size;
    };
    const Case cases[] = {
        {"amplitude-100k", 99000, 101000, 100120, 400, false, 1023, {1000, 600}},
        {"phase-100k", 99000, 101000, 100120, 400, true, 1023, {1000, 600}},
        {"amplitude-wide", 800, 2500000, 1.3e6, 8, false, 1023, {1000, 600}},
        {"amplitude-narrow", 300000, 300010, 300004.2, 60000, false, 1001, {420, 260}},
        {"amplitude-small", 31000, 33000, 32768, 30, false, 400, {640, 300}},
        {"phase-tiny", 800, 2500000, 1.3e6, 8, true, 700, {300, 200}},
    };
    const QString dir = qEnvironmentVariable("CHART_SCREENSHOT_DIR");
    for (const Case& c : cases) {
        CFreqChart chart;
        chart.Configure(c.phase ? "Phase" : "Amplitude", c.phase ? QStringLiteral("\u00B0") : "V");
        chart.Init(c.start, c.end, c.n);
        const double a0 = QString(c.name).contains("small") ? 0.0004 : 0.8;
        ChartTest::FeedSweep(chart, c.start, c.end, c.n, c.f0, c.q, c.phase, a0);
        QImage image = chart.RenderToImage(c.size);
        ASSERT_EQ(image.size(), c.size) << c.name;
        // Rest the mouse on the sample nearest the resonance to show its popup.
        const CDataSeries& series = *chart.Chart().Data().Series(0);
        // This is the sample index of f0 on the even sweep grid. For 100120 in 99000..101000 with
        // 1023 samples: 1120 / 2000 × 1022 ≈ 572.3, which rounds to 572. The index is clamped to
        // the valid sample range before use.
        const int nearest = int(std::lround((c.f0 - c.start) / (c.end - c.start) * (c.n - 1)));
        // If Point returns null, the popup checks are skipped.
        if (const CDataPoint* p = series.Point(std::clamp(nearest, 0, c.n - 1))) {
            const QPoint at = p->m_hitRegion.center();
            QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QApplication::sendEvent(&chart.Chart(), &move);
            EXPECT_FALSE(chart.Chart().Popup().isHidden()) << c.name;
            // The chart is rendered again after the move, so the image includes the popup.
            image = chart.RenderToImage(c.size);
            // The popup lies inside the chart and its text inside the popup.
            const QRect popup = chart.Chart().Popup().geometry().translated(chart.Chart().pos());
            EXPECT_TRUE(QRect(QPoint(0, 0), c.size).contains(popup)) << c.name;
            const QFontMetrics metrics(chart.Chart().Popup().ChartFont());
            EXPECT_LE(metrics.horizontalAdvance(chart.Chart().Popup().Text()), popup.width()) << c.name;
        }
        // The curve's red lies inside the plot area, and nowhere outside it.
        const PixelRect p = chart.Chart().PlotRect();
        // The +1 takes in the right and bottom edge pixels. Red within two pixels of the rect
        // still counts as inside, to allow for the width of the drawn line.
        const QRect plot =
            QRect(p.left, p.top, p.Width() + 1, p.Height() + 1).translated(chart.Chart().pos());
        int inside = 0, outside = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (ChartTest::IsReddish(image.pixelColor(x, y)))
                    ++(plot.adjusted(-2, -2, 2, 2).contains(x, y) ? inside : outside);
        // The red pixels inside must number more than half the plot width.
        EXPECT_GT(inside, plot.width() / 2) << c.name;
        EXPECT_EQ(outside, 0) << c.name;
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            EXPECT_TRUE(image.save(dir + "/" + c.name + ".png")) << c.name;
        }
    }
}
