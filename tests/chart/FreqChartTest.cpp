/*
 * Tests CFreqChart, a chart control that takes the place of a named placeholder widget and is set
 * up as a single-series frequency plot. Each test builds its own chart and calls Configure to set
 * the quantity and unit. Init then resets the sweep's frequency range and series capacity, and
 * AddPoint feeds samples. Finally the test lays out, renders or sends mouse events to the inner
 * CChartWnd. The assertions read results back through Chart(), Scale() and Data(), so they rely on
 * Configure and Init having run first.
 */
#include "ChartTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Short aliases for the axis selectors passed to Scale().Title and GetAxisStyle.
constexpr std::uint32_t X = CChartCtrl::kAxisX;
constexpr std::uint32_t Y = CChartCtrl::kAxisY;

TEST(FreqChart, TakesThePlaceholdersPlace)
{
    QWidget dialog;
    auto* placeholder = new QLabel("Amplitude plot", &dialog);
    placeholder->setObjectName("amplitudePlot");
    placeholder->setGeometry(10, 20, 300, 200);

    // The chart is created without a parent. Once CreateFromPlaceholder succeeds, the chart is a
    // child of the dialog, so the dialog's destructor deletes it and no explicit delete follows.
    auto* chart = new CFreqChart;
    ASSERT_TRUE(chart->CreateFromPlaceholder("amplitudePlot", &dialog, "Amplitude", "V"));
    EXPECT_EQ(chart->parentWidget(), &dialog);
    EXPECT_EQ(chart->geometry(), QRect(10, 20, 300, 200));
    EXPECT_EQ(chart->objectName(), "amplitudePlot");
    // The placeholder label is no longer among the dialog's children, and the chart has taken over
    // its object name, geometry and parent.
    EXPECT_EQ(dialog.findChildren<QLabel*>().size(), 0);
    EXPECT_EQ(dialog.findChild<CFreqChart*>("amplitudePlot"), chart);
}

TEST(FreqChart, MissingPlaceholderFailsAndChangesNothing)
{
    QWidget dialog;
    auto* other = new QLabel("x", &dialog);
    other->setObjectName("phasePlot");
    CFreqChart chart;
    // These calls cover an unknown name, an empty name and a null parent window, and each one must
    // return false.
    EXPECT_FALSE(chart.CreateFromPlaceholder("amplitudePlot", &dialog, "Amplitude", "V"));
    EXPECT_FALSE(chart.CreateFromPlaceholder("", &dialog, "Amplitude", "V"));
    EXPECT_FALSE(chart.CreateFromPlaceholder("phasePlot", nullptr, "Amplitude", "V"));
    EXPECT_EQ(chart.parentWidget(), nullptr);
    // Only the unrelated label remains, so a failed call leaves neither the chart nor anything
    // else behind as a child.
    EXPECT_EQ(dialog.children().size(), 1);
    EXPECT_EQ(dialog.findChild<QLabel*>("phasePlot"), other);
}

TEST(FreqChart, KeepsThePlaceholdersCellInALayout)
{
    QWidget dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* top = new QLabel("Amplitude plot");
    top->setObjectName("amplitudePlot");
    auto* bottom = new QLabel("Phase plot");
    bottom->setObjectName("phasePlot");
    layout->addWidget(top);
    layout->addWidget(bottom);

    auto* phase = new CFreqChart;
    ASSERT_TRUE(phase->CreateFromPlaceholder("phasePlot", &dialog, "Phase", "\u00B0"));
    // The chart sits at index 1, the bottom label's slot, and the count stays at 2, so it replaced
    // that label in place rather than being appended.
    EXPECT_EQ(layout->indexOf(phase), 1);
    EXPECT_EQ(layout->count(), 2);
}

TEST(FreqChart, AppearanceAfterConfiguration)
{
    CFreqChart chart;
    chart.Configure("Amplitude", "V");
    const C2DScale& scale = chart.Chart().Scale();
    // Only the low five bits of the style word are compared.
    EXPECT_EQ(chart.GetChartStyle() & 0x1F, 0x1B);
    EXPECT_EQ(chart.ChartType(), 1);
    EXPECT_EQ(scale.Depth(), 0);
    EXPECT_EQ(scale.Color(), 0x000000u);
    EXPECT_EQ(scale.PlotBackground(), 0xC0C0C0u);
    EXPECT_EQ(chart.Chart().GetBkColor(), 0xFFFFFFu);
    EXPECT_EQ(chart.Title1().GetBkColor(), 0xFFFFFFu);
    EXPECT_EQ(chart.Legend().GetBkColor(), 0xFFFFFFu);
    EXPECT_EQ(scale.Title(X), "Frequency [Hz]");
    EXPECT_EQ(scale.Title(Y), "Amplitude [V]");
    // LayOut needs a size. At 400 by 300, with empty title and legend rects, the chart area is the
    // widget inset by two pixels on each side: 396 = 400 − 2 − 2 and 296 = 300 − 2 − 2.
    chart.resize(400, 300);
    chart.LayOut();
    EXPECT_TRUE(chart.Title1Rect().isEmpty());
    EXPECT_TRUE(chart.Title2Rect().isEmpty());
    EXPECT_TRUE(chart.LegendRect().isEmpty());
    EXPECT_EQ(chart.ChartRect(), QRect(2, 2, 396, 296));

    // An empty unit still leaves the brackets in the Y title.
    chart.SetQuantity("Amplitude", "");
    EXPECT_EQ(scale.Title(Y), "Amplitude []");
}

TEST(FreqChart, InitPreparesAnEmptySweep)
{
    CFreqChart chart;
    chart.Configure("Phase", "\u00B0");
    // This sweep has capacity 2 and holds one point; the second Init must drop that point and size
    // the series for 1023 samples.
    chart.Init(99000, 101000, 2);
    chart.AddPoint(CDataPoint(99500, 10), 0);
    chart.Init(99000, 101000, 1023);  // a second sweep starts empty

    const C2DScale& scale = chart.Chart().Scale();
    const CDataSeriesArray& data = chart.Chart().Data();
    // After two Init calls there is still one series and one legend item, so Init replaces the
    // series instead of adding another.
    ASSERT_EQ(data.SeriesCount(), 1);
    EXPECT_EQ(data.Series(0)->Name(), "Data");
    EXPECT_EQ(data.Series(0)->Color(), 0x0000FFu);
    EXPECT_EQ(data.Series(0)->Count(), 0);
    EXPECT_EQ(data.Series(0)->Capacity(), 1023);
    EXPECT_EQ(chart.Legend().ItemCount(), 1);
    EXPECT_EQ(scale.XMin(), 99000);
    EXPECT_EQ(scale.XMax(), 101000);
    // Bit 0x100 of the axis style is expected to be clear on X and set on Y once Init has run.
    EXPECT_EQ(chart.GetAxisStyle(X) & 0x100, 0u);
    EXPECT_EQ(chart.GetAxisStyle(Y) & 0x100, 0x100u);
    // Not the fixed -90..90 it passed through: the empty automatic range.
    EXPECT_EQ(scale.YMin(), 0);
    EXPECT_EQ(scale.YMax(), 1);
    // For the 2000 Hz span from 99000 to 101000, the expected major X step is 200, a tenth of the
    // span.
    EXPECT_DOUBLE_EQ(scale.XMajorStep(), 200);

    // A range given downwards still runs left to right.
    chart.Init(101000, 99000, 10);
    EXPECT_EQ(scale.XMin(), 99000);
    EXPECT_EQ(scale.XMax(), 101000);

    // Equal ends give an empty frequency axis that still renders.
    chart.Init(100000, 100000, 1);
    chart.AddPoint(CDataPoint(100000, 1), 0);
    // Only the image size is checked here; what matters is that a zero-width frequency range does
    // not stop rendering.
    EXPECT_EQ(chart.RenderToImage({300, 200}).size(), QSize(300, 200));
}

TEST(FreqChart, HoverTexts)
{
    // Each row gives a range, a sample, a unit and the exact popup text. Whole hertz are shown
    // except for the 10 Hz range, which keeps two decimals (300004.24). Y values get two decimals
    // unless they are tiny (0.000412 keeps its digits), and an empty unit adds nothing after the
    // number.
    const struct {
        double start, end, x, y;
        const char* unit;
        const char* text;
    } cases[] = {
        {1000, 2000, 1234.6, 0.5, "V", "(1235Hz, 0.50V)"},
        {1000, 2000, 1234.6, 0.5, "", "(1235Hz, 0.50)"},
        {99000, 101000, 100120.4, -45.678, "\u00B0", "(100120Hz, -45.68\u00B0)"},
        {300000, 300010, 300004.237, 0.8, "V", "(300004.24Hz, 0.80V)"},
        {31000, 33000, 32768, 0.000412, "V", "(32768Hz, 0.000412V)"},
        {31000, 33000, 32768, 0, "V", "(32768Hz, 0.00V)"},
        {800, 2500000, 1300000, 12.5, "V", "(1300000Hz, 12.50V)"},
    };
    for (const auto& c : cases) {
        CFreqChart chart;
        chart.Configure("Amplitude", c.unit);
        chart.Init(c.start, c.end, 10);
        // The expected text is streamed so that a failure names its row.
        EXPECT_EQ(chart.HoverText(CDataPoint(c.x, c.y)), QString(c.text)) << c.text;
    }
}

TEST(FreqChart, AnswersHoverItselfAndPassesDoubleClicksOn)
{
    CFreqChart chart;
    chart.Configure("Amplitude", "V");
    chart.resize(500, 300);
    chart.Init(1000, 2000, 3);
    chart.AddPoint(CDataPoint(1234.6, 0.5), 0);
    chart.AddPoint(CDataPoint(1500, 0.7), 0);
    chart.Refresh();
    // The counters record whether the host's hoverTextRequested slot gets called and which X
    // values double clicks report.
    int hostAsked = 0;
    std::vector<double> clicked;
    QObject::connect(&chart, &CChartCtrl::hoverTextRequested,
                     [&](const CDataPoint&, QString*) { ++hostAsked; });
    QObject::connect(&chart, &CChartCtrl::pointDoubleClicked,
                     [&](const CDataPoint& p) { clicked.push_back(p.m_x); });

    CChartWnd& wnd = chart.Chart();
    // This is the first point's pixel position, mapped through the same scale the chart draws
    // with.
    const QPoint at(wnd.Scale().ValueToX(1234.6), wnd.Scale().ValueToY(0.5));
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&wnd, &move);
    EXPECT_EQ(wnd.Popup().Text(), "(1235Hz, 0.50V)");
    // The chart built the text itself, so the host slot was never consulted.
    EXPECT_EQ(hostAsked, 0);
    // Popup centred 30 pixels below the top of the point's anchor box.
    EXPECT_EQ(wnd.Popup().y(), at.y() - 5 + 30);
    EXPECT_EQ(wnd.Popup().x() + wnd.Popup().width() / 2, at.x());

    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(at), QPointF(), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(&wnd, &dbl);
    // Exactly one double click arrives, and it carries the hovered point's X value of 1234.6.
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked[0], 1234.6);
}

// Renders a resonance and checks a few characteristic pixels.
TEST(FreqChart, RenderSmoke)
{
    CFreqChart chart;
    chart.Configure("Amplitude", "V");
    const double f0 = 100120;
    chart.Init(99000, 101000, 1023);
    // Feeds 1023 resonance samples centred on f0 across the whole range, with 400 passed as q; the
    // false flag is the one the screenshot test sets for phase sweeps.
    ChartTest::FeedSweep(chart, 99000, 101000, 1023, f0, 400, false);
    const QImage image = chart.RenderToImage({1000, 600});
    ASSERT_EQ(image.size(), QSize(1000, 600));

    const CChartWnd& wnd = chart.Chart();
    const QPoint origin = wnd.pos();
    const PixelRect plot = wnd.PlotRect();
    const C2DScale& scale = wnd.Scale();
    // Pixels of the inner window are read relative to its position inside the rendered image.
    auto at = [&](int x, int y) { return image.pixelColor(origin + QPoint(x, y)); };

    EXPECT_EQ(image.pixelColor(0, 300), QColor(160, 160, 160));  // sunken edge
    EXPECT_EQ(at(plot.left - 2, 3), QColor(Qt::white));          // window background
    // Plot background between grid lines, away from the curve (top left).
    const int gx = (scale.ValueToX(99000) + scale.ValueToX(99000 + scale.XLabelStep())) / 2;
    const int gy = (plot.top + scale.ValueToY(scale.YMax() - scale.YLabelStep())) / 2;
    EXPECT_EQ(at(gx, gy), QColor(0xC0, 0xC0, 0xC0));
    // Black axis line and grid.
    EXPECT_EQ(at(gx, plot.bottom), QColor(Qt::black));
    EXPECT_EQ(at(plot.left, gy), QColor(Qt::black));
    EXPECT_EQ(at(scale.ValueToX(100000), gy), QColor(Qt::black));
    // The curve's peak is red and lies inside the plot, below its top edge.
    const double peak = ChartTest::Amplitude(f0, f0, 400, 0.8);
    const QPoint top(scale.ValueToX(f0), scale.ValueToY(peak));
    EXPECT_GT(top.y(), plot.top + 5);
    bool red = false;
    // Two pixels either way are allowed for rounding of the drawn line.
    for (int dy = -2; dy <= 2; ++dy)
        red = red || ChartTest::IsReddish(at(top.x(), top.y() + dy));
    EXPECT_TRUE(red);
    // The X title sits under the labels, centred on the plot.
    bool titleInk = false;
    // Dark ink (lightness below 100) anywhere from 30 pixels under the plot down to the window
    // bottom counts as the X title.
    for (int x = plot.left; x < plot.right; ++x)
        for (int y = plot.bottom + 30; y < wnd.height(); ++y)
            titleInk = titleInk || at(x, y).lightness() < 100;
    EXPECT_TRUE(titleInk);
}

TEST(FreqChart, LiveGrowthAppendsWithoutRedrawingTheScale)
{
    CFreqChart chart;
    chart.Configure("Amplitude", "V");
    chart.resize(800, 500);
    chart.Init(99000, 101000, 1023);
    // Only 600 of the 1023 samples are fed, so the later AddPoint calls still fit within the
    // capacity.
    ChartTest::FeedSweep(chart, 99000, 101000, 600, 100120, 400, false);
    chart.Refresh();
    // A sample inside the current range only adds a segment.
    chart.AddPoint(CDataPoint(101000 * 1.0, 0.4), 0);
    chart.Refresh();
    EXPECT_EQ(chart.Chart().LastRenderKind(), CChartWnd::RenderKind::Append);
    // A sample above the range widens it: everything is drawn again.
    chart.AddPoint(CDataPoint(100999, 5.0), 0);
    chart.Refresh();
    EXPECT_EQ(chart.Chart().LastRenderKind(), CChartWnd::RenderKind::Full);
    EXPECT_GE(chart.Chart().Scale().YMax(), 5.0);
}

}  // namespace
