#include "ChartTestSupport.h"

#include <QDir>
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
    };
    const QString dir = qEnvironmentVariable("CHART_SCREENSHOT_DIR");
    for (const Case& c : cases) {
        CFreqChart chart;
        chart.Configure(c.phase ? "Phase" : "Amplitude", c.phase ? QStringLiteral("\u00B0") : "V");
        chart.Init(c.start, c.end, std::uint16_t(c.n));
        const double a0 = QString(c.name).contains("small") ? 0.0004 : 0.8;
        ChartTest::FeedSweep(chart, c.start, c.end, c.n, c.f0, c.q, c.phase, a0);
        const QImage image = chart.RenderToImage(c.size);
        ASSERT_EQ(image.size(), c.size) << c.name;
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            EXPECT_TRUE(image.save(dir + "/" + c.name + ".png")) << c.name;
        }
    }
}
