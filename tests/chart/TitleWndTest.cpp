#include "CTitleWnd.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

QImage Paint(CTitleWnd& title)
{
    QImage image(title.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::green);
    QPainter painter(&image);
    title.PaintContent(painter);
    return image;
}

// Bounding box of the pixels that differ from the background colour.
QRect InkBox(const QImage& image, const QColor& background)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != background)
                box |= QRect(x, y, 1, 1);
    return box;
}

// What the layout promises, not how it computes it: left text 5 px from the
// left edge, right text 5 px from the right edge, centre text with equal
// margins, all three on one line inside the band, and the ink where the
// rectangles say.
TEST(TitleWnd, PlacesTheThreeTexts)
{
    CTitleWnd title;
    title.resize(300, 40);
    title.SetFont(10, "DejaVu Sans", 0);
    const QSize size(300, 40);
    const QString text = "Sweep";
    const QRect left = title.TextRect(text, 0, size);
    const QRect centre = title.TextRect(text, 1, size);
    const QRect right = title.TextRect(text, 2, size);

    EXPECT_EQ(left.left(), 5);
    EXPECT_EQ(size.width() - 1 - right.right(), 5);
    EXPECT_LE(std::abs(centre.left() - (size.width() - 1 - centre.right())), 1);
    EXPECT_EQ(left.size(), centre.size());
    EXPECT_EQ(left.size(), right.size());
    EXPECT_EQ(left.top(), centre.top());
    EXPECT_EQ(left.top(), right.top());
    EXPECT_GE(left.top(), 0);
    EXPECT_LE(left.bottom(), size.height() - 1);
    EXPECT_TRUE(title.TextRect("", 1, size).isNull());

    title.SetBkColor(0xFFFFFF);
    title.SetTextColor(0x000000);
    title.SetLeftText(text);
    const QRect ink = InkBox(Paint(title), Qt::white);
    ASSERT_FALSE(ink.isNull());
    EXPECT_TRUE(left.adjusted(-1, -1, 1, 1).contains(ink)) << "ink outside the left text's rectangle";

    // Wider than the window: centre and right start left of it and are clipped.
    const QString wide(80, QChar('W'));
    EXPECT_LT(title.TextRect(wide, 1, size).left(), 0);
    EXPECT_LT(title.TextRect(wide, 2, size).left(), 0);

    // A larger font moves the text up, keeping it centred in the band.
    title.SetFont(20, "DejaVu Sans", 0);
    EXPECT_LT(title.TextRect(text, 0, size).top(), left.top());
}

TEST(TitleWnd, EmptyTextsShowOnlyTheBackground)
{
    CTitleWnd title;
    title.resize(200, 30);
    title.SetBkColor(0x00FFFF);  // yellow
    const QImage image = Paint(title);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(image.pixelColor(x, y), QColor(255, 255, 0)) << x << "," << y;

    title.SetTextColor(0x000000);
    title.SetLeftText("left");
    title.SetRightText("right");
    const QImage withText = Paint(title);
    EXPECT_NE(withText, image);
}

}  // namespace
