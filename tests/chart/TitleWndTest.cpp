#include "CTitleWnd.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

QImage Paint(CTitleWnd& title)
{
    QImage image(title.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::green);
    QPainter painter(&image);
    title.PaintContent(painter);
    return image;
}

TEST(TitleWnd, PlacesTheThreeTexts)
{
    CTitleWnd title;
    title.resize(300, 40);
    title.SetFont(10, "DejaVu Sans", 0);
    const QFontMetrics fm(title.ChartFont());
    const QString text = "Sweep";
    const int w = fm.horizontalAdvance(text);
    const int h = fm.height();
    const int y = (40 - 10 - h) / 2 + 5;
    const QSize size(300, 40);
    EXPECT_EQ(title.TextRect(text, 0, size), QRect(5, y, w, h));
    EXPECT_EQ(title.TextRect(text, 1, size), QRect((300 - w) / 2, y, w, h));
    EXPECT_EQ(title.TextRect(text, 2, size), QRect(300 - 5 - w, y, w, h));
    EXPECT_TRUE(title.TextRect("", 1, size).isNull());

    // Wider than the window: centre and right start left of it and are clipped.
    const QString wide(80, QChar('W'));
    EXPECT_LT(title.TextRect(wide, 1, size).left(), 0);
    EXPECT_LT(title.TextRect(wide, 2, size).left(), 0);
    title.SetCenterText(wide);
    EXPECT_EQ(Paint(title).size(), size);

    // A larger font moves the text up, keeping it centred in the band.
    title.SetFont(20, "DejaVu Sans", 0);
    EXPECT_LT(title.TextRect(text, 0, size).top(), y);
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
