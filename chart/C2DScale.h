#pragma once

#include "ChartColor.h"
#include "PixelRect.h"

#include <QFont>
#include <QPointF>
#include <QRect>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

class QFontMetrics;
class QPainter;

// The two-axis coordinate system of a chart: value ranges, the mapping of
// values to pixels inside the plot area, and the drawing of titles, tick
// labels, axis lines, grid and tick marks. Draw() first shrinks the given
// rectangle by the room the titles and labels need; afterwards it is the
// plot area the series are drawn in.
class C2DScale {
public:
    // Axis selectors carried in the upper bits of style words.
    static constexpr std::uint32_t kAxisX = 0x10000000;
    static constexpr std::uint32_t kAxisY = 0x20000000;
    static constexpr std::uint32_t kGeneral = 0x80000000;

    // Per-axis style bits.
    static constexpr std::uint32_t kMajorTicks = 0x01;
    static constexpr std::uint32_t kMinorTicks = 0x02;
    static constexpr std::uint32_t kTicksIn = 0x04;
    static constexpr std::uint32_t kTicksOut = 0x08;
    static constexpr std::uint32_t kLabels = 0x10;
    static constexpr std::uint32_t kGridAtLabels = 0x20;
    static constexpr std::uint32_t kGridAtMinor = 0x40;
    static constexpr std::uint32_t kBottomOrLeft = 0x80;
    static constexpr std::uint32_t kAutoRange = 0x100;
    static constexpr std::uint32_t kAutoFromZero = 0x200;

    // General style bits.
    static constexpr std::uint32_t kDrawScale = 0x01;
    // Ticks, grid and labels sit on multiples of their step and label steps
    // grow through 1-2-5 values instead of doubling.
    static constexpr std::uint32_t kNiceTicks = 0x04;
    static constexpr std::uint32_t kTimeAxis = 0x100;
    static constexpr std::uint32_t kTimeAxis2 = 0x200;

    // A label format that picks the decimals from the step and groups the
    // integer digits.
    static inline const QString kAutoFormat = QString();

    // One label as drawn by the last Draw(), in device coordinates.
    struct DrawnLabel {
        bool xAxis;
        double value;
        QString text;
        QRect box;
    };

    C2DScale(int a = 1, int b = 1);
    virtual ~C2DScale() = default;

    void SetRange(std::uint32_t axis, double min, double max);
    void SetSteps(std::uint32_t axis, double minor, double major);
    void SetStyle(std::uint32_t word);
    std::uint32_t GetStyle(std::uint32_t selector) const;
    void SetTitle(std::uint32_t axis, const QString& text);
    void SetFormat(std::uint32_t axis, const QString& format);
    void SetColor(COLORREF colour);
    void SetPlotBackground(COLORREF colour);
    void SetDepth(std::uint8_t depth);
    void SetAngleX(double degrees);
    void SetAngleY(double degrees);
    void SetLabelFont(const QFont& font);
    void SetYTitleFont(const QFont& font);
    // Room for the Y labels is at least this wide, so that charts stacked
    // above each other can share one plot width (0: just the labels).
    void SetMinYLabelWidth(int pixels);
    int MinYLabelWidth() const { return m_minYLabelWidth; }
    // The width the Y labels of the last Draw needed, without the minimum.
    int NeededYLabelWidth() const { return m_neededY; }

    int ValueToX(double x) const;
    int ValueToY(double y) const;
    // The inverse mappings (unrounded): the value at a pixel position of
    // the current plot rectangle. Xmin / Ymin for an empty range.
    double XToValue(double px) const;
    double YToValue(double py) const;
    // Where a value lies before ValueToX / ValueToY truncate it.
    QPointF ValueToPixelF(double x, double y) const;

    // Draws into the painter; `rect` becomes the plot area.
    void Draw(QPainter& painter, PixelRect& rect);

    double XMin() const { return m_xMin; }
    double XMax() const { return m_xMax; }
    double YMin() const { return m_yMin; }
    double YMax() const { return m_yMax; }
    double PreviousYMin() const { return m_prevYMin; }
    double PreviousYMax() const { return m_prevYMax; }
    double XMinorStep() const { return m_xMinor; }
    double XMajorStep() const { return m_xMajor; }
    double YMinorStep() const { return m_yMinor; }
    double YMajorStep() const { return m_yMajor; }
    double XLabelStep() const { return m_xLabelStep; }
    double YLabelStep() const { return m_yLabelStep; }
    const QString& Title(std::uint32_t axis) const { return axis == kAxisY ? m_yTitle : m_xTitle; }
    const QString& Format(std::uint32_t axis) const { return axis == kAxisY ? m_yFormat : m_xFormat; }
    COLORREF Color() const { return m_colour; }
    COLORREF PlotBackground() const { return m_plotBackground; }
    std::uint8_t Depth() const { return m_depth; }
    double AngleX() const { return m_angleX; }
    double AngleY() const { return m_angleY; }
    const QFont& LabelFont() const { return m_labelFont; }
    PixelRect PlotRect() const { return m_plot; }
    PixelRect OuterRect() const { return m_outer; }
    const std::vector<DrawnLabel>& Labels() const { return m_labels; }
    // The boxes of the axis titles of the last Draw (null without a title).
    QRect XTitleBox() const { return m_xTitleBox; }
    QRect YTitleBox() const { return m_yTitleBox; }

    // The text of a label for `value` on an axis whose labels are `step` apart.
    QString LabelText(std::uint32_t axis, double value, double step) const;

    // Changes whenever anything that affects the drawing changed.
    std::uint64_t Revision() const { return m_revision; }

private:
    // Layout: measures labels and titles, shrinks the plot area to leave
    // them room and fits the label steps, then draws the titles.
    void Layout(QPainter& painter);
    void MeasureLabels(const QFontMetrics& fm);
    void ReserveLabelSides();
    void ReserveTitles(QPainter& painter, const QFontMetrics& fm);
    void ReserveLabelRows();
    void FitLabelSteps();
    void DrawTitles(QPainter& painter);
    void DrawLabels(QPainter& painter);
    void DrawAxes(QPainter& painter);
    void DrawGrid(QPainter& painter);
    void DrawTicks(QPainter& painter);
    std::vector<double> Ticks(std::uint32_t axis, double step) const;
    // Where an axis's tick marks sit: every minor or major step, else only at its start.
    std::vector<double> TickValues(std::uint32_t axis) const;
    bool Nice() const { return (m_generalStyle & kNiceTicks) != 0; }
    bool TimeAxis() const { return (m_generalStyle & (kTimeAxis | kTimeAxis2)) != 0; }
    int Dx() const;
    int Dy() const;
    double DepthX() const;
    double DepthY() const;
    template <typename T>
    void Store(T& field, const T& value)
    {
        if (!(field == value)) {
            field = value;
            ++m_revision;
        }
    }

    QFont m_labelFont;
    QFont m_yTitleFont;
    QString m_xTitle;
    QString m_yTitle;
    QString m_xFormat = QStringLiteral("%f");
    QString m_yFormat = QStringLiteral("%f");
    [[maybe_unused]] int m_construct1;  // stored only
    [[maybe_unused]] int m_construct2;
    double m_xMin = 0, m_xMax = 10;
    double m_yMin = 0, m_yMax = 10;
    double m_prevYMin = 0, m_prevYMax = 10;
    double m_xMinor = 1, m_xMajor = 5, m_xLabelStep = 5;
    double m_yMinor = 1, m_yMajor = 5, m_yLabelStep = 5;
    std::uint32_t m_xStyle = 0xB9 | kAxisX;
    std::uint32_t m_yStyle = 0xB9 | kAxisY;
    std::uint32_t m_generalStyle = 0;
    PixelRect m_plot;   // the plot area: the caller's rectangle, shrunk
    PixelRect m_outer;  // the rectangle as passed to Draw
    COLORREF m_colour = 0xFFFFFF;
    COLORREF m_plotBackground = ChartColor::kNone;
    std::uint8_t m_depth = 30;
    double m_angleX = 30, m_angleY = 30;

    // Layout results of the current Draw.
    int m_labelHeight = 0;
    int m_widestX = 0;
    int m_widestY = 0;
    int m_neededY = 0;
    int m_minYLabelWidth = 0;
    int m_yTitleRoom = 0;
    QRect m_yTitleBox;
    QRect m_xTitleBox;
    std::vector<DrawnLabel> m_labels;
    std::uint64_t m_revision = 1;
};
