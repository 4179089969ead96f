/*
 * Tests C2DScale on its own by drawing it with a QPainter into a white image, then reading back
 * the plot rectangle, the value-to-pixel mapping, the drawn label boxes and pixels. ScaleFixture
 * sets up a flat black scale with a fixed font. Each test then sets ranges, steps, formats and
 * styles and calls Draw. Draw is what fills PlotRect, Labels and the label steps, so the tests
 * read those only after a Draw. The last test draws nothing and checks what the setters store.
 */
#include "C2DScale.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Axis selectors; G addresses the general style word, which holds flags such as kDrawScale and
// kNiceTicks.
constexpr std::uint32_t X = C2DScale::kAxisX;
constexpr std::uint32_t Y = C2DScale::kAxisY;
constexpr std::uint32_t G = C2DScale::kGeneral;

// A scale drawn black on white into an image of the given size.
class ScaleFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Depth and both angles are zero, so the axes get no oblique offset unless a test sets
        // one.
        scale.SetStyle(G | C2DScale::kDrawScale);
        scale.SetColor(0x000000);
        scale.SetDepth(0);
        scale.SetAngleX(0);
        scale.SetAngleY(0);
        QFont font("DejaVu Sans");
        font.setPointSize(10);
        scale.SetLabelFont(font);
        scale.SetYTitleFont(font);
    }

    PixelRect Draw(QSize size)
    {
        image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        // The rect has a five-pixel margin on each side. The tests compare the returned rect with
        // PlotRect, so Draw is expected to shrink it to the plot area.
        PixelRect rect{5, 5, size.width() - 5, size.height() - 5};
        scale.Draw(painter, rect);
        return rect;
    }

    // Keeps the labels of one axis from the last Draw, in the order the scale produced them.
    std::vector<C2DScale::DrawnLabel> Labels(bool xAxis) const
    {
        std::vector<C2DScale::DrawnLabel> out;
        for (const auto& l : scale.Labels())
            if (l.xAxis == xAxis)
                out.push_back(l);
        return out;
    }

    C2DScale scale;
    QImage image;
};

TEST_F(ScaleFixture, MapsRangeEndsToPlotEdges)
{
    scale.SetRange(X, 100, 200);
    scale.SetRange(Y, -1, 1);
    const PixelRect plot = Draw({400, 300});
    EXPECT_EQ(plot, scale.PlotRect());
    EXPECT_EQ(scale.ValueToX(100), plot.left);
    EXPECT_EQ(scale.ValueToX(200), plot.right);
    // 150 is the midpoint of 100..200, so it maps to the left edge plus half the width.
    EXPECT_EQ(scale.ValueToX(150), plot.left + plot.Width() / 2);
    EXPECT_EQ(scale.ValueToY(-1), plot.bottom);
    EXPECT_EQ(scale.ValueToY(1), plot.top);
    EXPECT_LT(scale.ValueToY(0.5), scale.ValueToY(0));  // larger values lie higher
}

TEST_F(ScaleFixture, DepthShortensTheAxesByTheObliqueOffset)
{
    scale.SetDepth(30);
    scale.SetAngleX(30);
    scale.SetAngleY(30);
    scale.SetRange(X, 0, 10);
    scale.SetRange(Y, 0, 10);
    const PixelRect plot = Draw({400, 300});
    // sin(30 degrees) x 30 = 15 pixels.
    EXPECT_EQ(scale.ValueToX(10), plot.left + static_cast<int>(plot.Width() - 15.0));
    // Y is measured up from the bottom, so the value 10 lands 15 pixels below the plot top.
    EXPECT_EQ(scale.ValueToY(10), static_cast<int>(plot.bottom - (plot.Height() - 15.0)));
}

TEST_F(ScaleFixture, DegenerateRangesStayFinite)
{
    // The cases cover equal ends, zero, negative and reversed steps, and a 1e-9 step over a 1e12
    // range. Each must still draw, keep its labels bounded and map the minimum to a finite pixel.
    const struct {
        double min, max, minor, major;
    } cases[] = {{5, 5, 0, 0},    {5, 5, 1, 1},  {0, 10, 0, 0},
                 {0, 10, -1, -2}, {10, 0, 1, 5}, {0, 1e12, 1e-9, 1e-9}};
    for (const auto& c : cases) {
        scale.SetRange(X, c.min, c.max);
        scale.SetRange(Y, c.min, c.max);
        scale.SetSteps(X, c.minor, c.major);
        scale.SetSteps(Y, c.minor, c.major);
        Draw({300, 200});  // must return
        // The bound is 2001 labels per axis, for two axes.
        EXPECT_LE(scale.Labels().size(), 2u * 2001) << c.min << ".." << c.max;
        const int x = scale.ValueToX(c.min);
        EXPECT_GE(x, -10000000);
        EXPECT_LE(x, 10000000);
    }
}

// Drawing into a null rect must paint nothing and keep the plot rect and labels from the previous
// Draw.
TEST_F(ScaleFixture, NullRectangleOrHiddenScaleDrawsNothing)
{
    scale.SetRange(X, 0, 10);
    Draw({300, 200});
    const PixelRect before = scale.PlotRect();
    const auto labels = scale.Labels().size();

    QImage blank(300, 200, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::white);
    QImage drawn = blank;
    {
        QPainter painter(&drawn);
        PixelRect null{};
        scale.Draw(painter, null);
        EXPECT_TRUE(null.IsNull());
    }
    EXPECT_EQ(drawn, blank);
    EXPECT_EQ(scale.PlotRect(), before);
    EXPECT_EQ(scale.Labels().size(), labels);

    // With the general style bits cleared, Draw leaves the rect at its 5-pixel margins and the
    // image blank.
    scale.SetStyle(G | 0);
    const PixelRect untouched = Draw({300, 200});
    EXPECT_EQ(untouched, (PixelRect{5, 5, 295, 195}));
    EXPECT_EQ(image, blank);
}

TEST_F(ScaleFixture, PaddedFormatKeepsTheLeftMarginWhateverTheValues)
{
    struct Case {
        const char* format;
        bool sameMargin;
    };
    // %9.2f pads every label to the same width, so the left margin stays the same when the range
    // grows from 0..1 to −1000..1000. With %.2f, a label like −1000.00 is wider than 0.00, so the
    // margin moves.
    for (const Case c : {Case{"%9.2f", true}, Case{"%.2f", false}}) {
        scale.SetFormat(Y, c.format);
        scale.SetRange(Y, 0, 1);
        scale.SetSteps(Y, 0.1, 0.2);
        const int narrow = Draw({400, 300}).left;
        scale.SetRange(Y, -1000, 1000);
        scale.SetSteps(Y, 100, 500);
        const int wide = Draw({400, 300}).left;
        EXPECT_EQ(narrow == wide, c.sameMargin) << c.format << " " << narrow << " " << wide;
    }
}

// At 1200 pixels the labels fit at the requested step of 100000. At 300 pixels the label step
// grows while the tick step stays.
TEST_F(ScaleFixture, CrowdedXLabelsDoubleTheLabelStepAndTheGridFollows)
{
    scale.SetFormat(X, "%.1f");
    scale.SetRange(X, 0, 1000000);
    scale.SetSteps(X, 50000, 100000);
    scale.SetStyle(Y | 0x90);  // Y labels only, no Y grid across the probes
    Draw({1200, 300});
    EXPECT_DOUBLE_EQ(scale.XLabelStep(), 100000);
    Draw({300, 300});
    EXPECT_GT(scale.XLabelStep(), 100000);
    EXPECT_DOUBLE_EQ(scale.XMajorStep(), 100000);  // tick marks keep the requested step
    const double step = scale.XLabelStep();
    const PixelRect plot = scale.PlotRect();
    const int mid = (plot.top + plot.bottom) / 2;
    // A grid line at the first label after the minimum, none at the major step.
    EXPECT_EQ(image.pixelColor(scale.ValueToX(step), mid), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(scale.ValueToX(100000), mid), QColor(Qt::white));
    // A tick mark below the axis at the major step.
    EXPECT_EQ(image.pixelColor(scale.ValueToX(100000), plot.bottom + 3), QColor(Qt::black));
}

// Labels never overlap, whatever the width, range and style.
TEST_F(ScaleFixture, LabelsNeverOverlap)
{
    struct Case {
        double min, max, major;
        bool nice;
        const char* format;
    };
    // Each case is drawn at seven widths, with a height of three fifths of the width. Neighbouring
    // X labels must be more than one pixel apart. Y labels run upward, so each label must lie
    // wholly above the one before.
    const Case cases[] = {
        {800, 2500000, 249920, false, "%.1f"}, {800, 2500000, 250000, true, ""},
        {99000, 101000, 200, true, ""},        {300000, 300010, 1, true, ""},
        {0, 0.0005, 0.0001, true, ""},         {-90, 90, 15, false, "%9.2f"},
    };
    for (const Case& c : cases) {
        for (int width : {160, 240, 320, 480, 640, 1000, 1600}) {
            scale.SetStyle(G | C2DScale::kDrawScale | (c.nice ? C2DScale::kNiceTicks : 0));
            scale.SetFormat(X, c.format);
            scale.SetFormat(Y, c.format);
            scale.SetRange(X, c.min, c.max);
            scale.SetSteps(X, c.major / 2, c.major);
            scale.SetRange(Y, c.min, c.max);
            scale.SetSteps(Y, c.major / 2, c.major);
            scale.SetTitle(X, "Frequency [Hz]");
            scale.SetTitle(Y, "Amplitude [V]");
            Draw({width, width * 3 / 5});
            const auto xs = Labels(true);
            const auto ys = Labels(false);
            // Narrower widths may show fewer than two X labels; from 480 up, at least two are
            // required.
            if (width >= 480) {
                EXPECT_GE(xs.size(), 2u) << c.min << ".." << c.max << " at " << width;
            }
            for (size_t i = 1; i < xs.size(); ++i)
                EXPECT_GT(xs[i].box.left(), xs[i - 1].box.right() + 1)
                    << xs[i - 1].text.toStdString() << " / " << xs[i].text.toStdString() << " at " << width;
            for (size_t i = 1; i < ys.size(); ++i)
                EXPECT_LT(ys[i].box.bottom(), ys[i - 1].box.top())
                    << ys[i - 1].text.toStdString() << " / " << ys[i].text.toStdString() << " at " << width;
            // Every label lies inside the image, clear of the titles and
            // of the plot area.
            const PixelRect p = scale.PlotRect();
            const QRect plot(p.left, p.top, p.Width(), p.Height());
            for (const auto& l : scale.Labels()) {
                EXPECT_TRUE(QRect(0, 0, width, width * 3 / 5).contains(l.box))
                    << l.text.toStdString() << " at " << width;
                EXPECT_FALSE(l.box.intersects(scale.XTitleBox())) << l.text.toStdString();
                EXPECT_FALSE(l.box.intersects(scale.YTitleBox())) << l.text.toStdString();
                // The plot is shrunk by one pixel on each side, so a label that only touches its
                // edge still passes.
                EXPECT_FALSE(l.box.intersects(plot.adjusted(1, 1, -1, -1)))
                    << l.text.toStdString() << " at " << width;
            }
        }
    }
}

// With kNiceTicks, the range 800..2500000 starts its labels at 250000 rather than at 800, and
// every label value is a whole multiple of the label step. The auto format groups thousands with
// an apostrophe.
TEST_F(ScaleFixture, NiceTicksSitOnMultiplesOfTheStep)
{
    scale.SetStyle(G | C2DScale::kDrawScale | C2DScale::kNiceTicks);
    scale.SetFormat(X, C2DScale::kAutoFormat);
    scale.SetRange(X, 800, 2500000);
    scale.SetSteps(X, 125000, 250000);
    Draw({1000, 600});
    const auto xs = Labels(true);
    ASSERT_FALSE(xs.empty());
    EXPECT_EQ(xs.front().text, "250'000");
    for (const auto& l : xs)
        EXPECT_DOUBLE_EQ(std::fmod(l.value, scale.XLabelStep()), 0.0) << l.text.toStdString();
}

TEST_F(ScaleFixture, DepthZeroAxesAreTheBottomAndLeftEdges)
{
    scale.SetRange(X, 0, 10);
    scale.SetRange(Y, 0, 10);
    scale.SetStyle(X | 0x80);  // no grid, no ticks, no labels
    scale.SetStyle(Y | 0x80);
    scale.SetPlotBackground(0xC0C0C0);
    const PixelRect plot = Draw({300, 200});
    const int midX = (plot.left + plot.right) / 2;
    const int midY = (plot.top + plot.bottom) / 2;
    // With grid, ticks and labels off, only the bottom and left axis lines are black. The middle
    // and the top-right corner show the grey plot background, so no top or right line is drawn.
    EXPECT_EQ(image.pixelColor(midX, plot.bottom), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(plot.left, midY), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(midX, midY), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(image.pixelColor(plot.right - 1, plot.top), QColor(0xC0, 0xC0, 0xC0));
}

TEST(Scale, SettersStoreAsGiven)
{
    C2DScale scale;
    scale.SetRange(Y, -2, 3);
    // Before any SetRange call the previous Y range reads 0..10; after each call it holds the
    // range that was replaced.
    EXPECT_EQ(scale.PreviousYMin(), 0);
    EXPECT_EQ(scale.PreviousYMax(), 10);
    scale.SetRange(Y, 4, 5);
    EXPECT_EQ(scale.PreviousYMin(), -2);
    EXPECT_EQ(scale.PreviousYMax(), 3);

    // Negative steps are stored as their magnitudes.
    scale.SetSteps(X, -1, -5);
    EXPECT_EQ(scale.XMinorStep(), 1);
    EXPECT_EQ(scale.XMajorStep(), 5);

    // Axis styles start as the axis bit plus 0xB9. The general word starts at 0, and an unknown
    // selector reads as 0. Setting one axis leaves the other unchanged.
    EXPECT_EQ(scale.GetStyle(X), X | 0xB9);
    EXPECT_EQ(scale.GetStyle(Y), Y | 0xB9);
    EXPECT_EQ(scale.GetStyle(G), 0u);
    EXPECT_EQ(scale.GetStyle(0x40000000), 0u);
    scale.SetStyle(Y | 0x1A);
    EXPECT_EQ(scale.GetStyle(Y), Y | 0x1A);
    EXPECT_EQ(scale.GetStyle(X), X | 0xB9);

    // The default X format is "%f"; after the general style is set to 0x101, it reads as a time
    // format.
    EXPECT_EQ(scale.Format(X), "%f");
    scale.SetStyle(G | 0x101);
    EXPECT_EQ(scale.Format(X), "%H:%M:%S");

    // Setting the same range leaves the revision unchanged, while a new title bumps it.
    const auto revision = scale.Revision();
    scale.SetRange(X, scale.XMin(), scale.XMax());
    EXPECT_EQ(scale.Revision(), revision);  // same values: nothing to redraw
    scale.SetTitle(X, "Frequency [Hz]");
    EXPECT_NE(scale.Revision(), revision);
}

}  // namespace
