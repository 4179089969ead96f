#pragma once

#include "CChartCtrl.h"

// The chart of one measured quantity (amplitude or phase) against the
// excitation frequency: one red line series, a fixed frequency axis and an
// automatically ranged value axis. It answers the hover text itself.
class CFreqChart : public CChartCtrl {
    Q_OBJECT
public:
    static constexpr COLORREF kSeriesColour = 0x0000FF;  // red
    static constexpr COLORREF kFitColour = 0x00A000;     // green: the fitted curve
    // Overlays of other sweeps, in turn: blue, magenta, orange, teal, brown.
    static constexpr COLORREF kOverlayColours[] = {0xC00000, 0xC000C0, 0x0080FF, 0x808000, 0x004080};
    // The colour of overlay `index`, in turn.
    static COLORREF OverlayColour(std::size_t index)
    {
        return kOverlayColours[index % (sizeof(kOverlayColours) / sizeof(kOverlayColours[0]))];
    }

    explicit CFreqChart(QWidget* parent = nullptr);

    // Takes the place of the parent's child widget named `placeholderName`
    // (same geometry, same place in a layout, same name) and configures the
    // chart. False, with the parent unchanged, when there is no such child.
    bool CreateFromPlaceholder(const QString& placeholderName, QWidget* parent, const QString& quantity,
                               const QString& unit);

    // The appearance of a frequency chart, without a placeholder.
    void Configure(const QString& quantity, const QString& unit);

    // The Y title becomes "<quantity> [<unit>]".
    void SetQuantity(const QString& quantity, const QString& unit);
    const QString& Quantity() const { return m_quantity; }
    const QString& Unit() const { return m_unit; }

    // Prepares an empty sweep display from `start` to `end` Hz for `samples`
    // samples (a storage hint; more samples are taken as they come); called
    // before every sweep.
    void Init(double start, double end, int samples);

    // How a curve drawn for comparison (never picked by the mouse) looks.
    enum class CurveKind {
        Overlay,     // another sweep: listed in the legend, which then shows
        FitUnder,    // the fit of the data: drawn beneath them
        FitOverlay,  // the fit of an overlay: dashed, listed in the legend
    };
    // Adds such a curve; returns its series index.
    int AddCurve(const QString& name, COLORREF colour, CurveKind kind = CurveKind::Overlay);

    // Whether the legend shows once other sweeps are drawn (default yes).
    void SetLegendWanted(bool wanted) { m_legendWanted = wanted; }

    // Values in decibels of the unit (20 log10): "Amplitude [dBV]".
    void SetDecibel(bool on);
    bool IsDecibel() const { return Chart().GetYScale() == CChartWnd::YScale::Decibel; }

    // "(1235Hz, 0.50V)": the text shown while the mouse rests on a point.
    QString HoverText(const CDataPoint& point) const;

protected:
    void OnHoverText(const CDataPoint& point, QString* text) override;

private:
    QString m_quantity;
    QString m_unit;
    int m_legendCurves = 0;
    bool m_legendWanted = true;
};
