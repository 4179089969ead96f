#pragma once

// A pixel rectangle with exclusive right and bottom edges, as the chart
// layout arithmetic uses it (width = right - left). Plain, no toolkit types.
struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    void Deflate(int d)
    {
        left += d;
        top += d;
        right -= d;
        bottom -= d;
    }
    void Offset(int dx, int dy)
    {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};
