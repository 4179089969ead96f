/*
 * Builds a frequency-response chart on top of CChartCtrl and keeps it set up across sweeps.
 * CreateFromPlaceholder puts the chart where a designer placeholder was and then calls Configure,
 * which sets colours and style and passes the Y title to SetQuantity. Init must run before each
 * sweep: it fixes the frequency axis from the sweep range, clears every series, adds the data
 * series and turns automatic Y ranging back on. AddCurve adds comparison series, and the legend
 * appears with the first one that counts, if it is wanted. SetDecibel and HoverText both build
 * their text from the stored quantity and unit.
 */
#include "CFreqChart.h"

#include "AxisMath.h"

#include <QLayout>
#include <algorithm>
#include <cmath>

CFreqChart::CFreqChart(QWidget* parent) : CChartCtrl(parent) {}

bool CFreqChart::CreateFromPlaceholder(const QString& placeholderName, QWidget* parent,
                                       const QString& quantity, const QString& unit)
{
    // A null parent or an empty name fails before anything has changed.
    if (!parent || placeholderName.isEmpty())
        return false;
    QWidget* placeholder = parent->findChild<QWidget*>(placeholderName);
    // findChild also searches below direct children, so the placeholder's parent may differ from
    // `parent`; naming the chart itself fails.
    if (!placeholder || placeholder == this)
        return false;
    QWidget* holderParent = placeholder->parentWidget();
    // Reparenting comes first because setGeometry is relative to the new parent, which is the
    // parent the placeholder's geometry refers to.
    setParent(holderParent);
    setGeometry(placeholder->geometry());
    // replaceWidget hands back the layout item that held the placeholder, and the caller must
    // delete it; the placeholder widget itself is deleted further down.
    if (holderParent && holderParent->layout()) {
        // A placeholder inside a layout keeps its cell for the chart.
        if (QLayoutItem* old =
                holderParent->layout()->replaceWidget(placeholder, this, Qt::FindChildrenRecursively))
            delete old;
    }
    // The name and visibility are read while the placeholder still exists, because it is deleted
    // right after.
    setObjectName(placeholder->objectName());
    const bool visible = !placeholder->isHidden();
    delete placeholder;
    Configure(quantity, unit);
    setVisible(visible);
    return true;
}

void CFreqChart::Configure(const QString& quantity, const QString& unit)
{
    SetChartType(1);
    SetNiceTicks(true);
    SetScaleColor(0x000000);
    SetPlotBackground(0xC0C0C0);
    SetBkColorAll(0xFFFFFF);
    // Only the low five style bits are replaced (mask 0xFFE0, new value 0x1B); higher bits of the
    // current style survive.
    SetChartStyle((GetChartStyle() & 0xFFE0) | 0x1B);
    ShowTitle1(false);
    ShowTitle2(false);
    SetAxisTitle(kAxisX, QStringLiteral("Frequency [Hz]"));
    SetQuantity(quantity, unit);
    ShowLegend(false);
    SetLegendPosition(LegendBottom);
    // Room for a row of sweep names under the plot.
    SetLegendItemSize(100, 25);
}

void CFreqChart::SetQuantity(const QString& quantity, const QString& unit)
{
    m_quantity = quantity;
    m_unit = unit;
    // With quantity "Amplitude" and unit "V", the title is "Amplitude [dBV]" in decibel mode and
    // "Amplitude [V]" otherwise.
    const QString shownUnit = IsDecibel() ? QStringLiteral("dB") + unit : unit;
    SetAxisTitle(kAxisY, quantity + QStringLiteral(" [") + shownUnit + QStringLiteral("]"));
}

void CFreqChart::SetDecibel(bool on)
{
    // Asking for the mode already in use leaves the zoom and the display untouched.
    if (on == IsDecibel())
        return;
    Chart().SetYScale(on ? CChartWnd::YScale::Decibel : CChartWnd::YScale::Linear);
    // IsDecibel reads the scale, so the title is rebuilt only after SetYScale.
    SetQuantity(m_quantity, m_unit);
    // A zoomed value range means other values now.
    ResetZoom(kAxisY);
    Refresh();
}

int CFreqChart::AddCurve(const QString& name, COLORREF colour, CurveKind kind)
{
    const int index = AddSeries(name, colour);
    // With a null series the flags are skipped, but the index is still returned.
    if (CDataSeries* series = Chart().Data().Series(index)) {
        series->SetPickable(false);
        series->SetDashed(kind == CurveKind::FitOverlay);
        series->SetUnderlay(kind == CurveKind::FitUnder);
    }
    // The fit alone needs no legend; other sweeps do.
    if (kind != CurveKind::FitUnder && ++m_legendCurves == 1 && m_legendWanted)
        ShowLegend(true);
    return index;
}

void CFreqChart::Init(double start, double end, int samples)
{
    // Frequency labels on round values: about ten intervals, 1-2-5 steps.
    // A range given downwards is shown upwards, so the axis never mirrors.
    const double span = std::fabs(end - start);
    // A 900 Hz span asks NiceStep for a step near 90; a zero span uses 1.0 so that the step is
    // never zero.
    const double major = span > 0 ? AxisMath::NiceStep(span / 10) : 1.0;
    SetAxisSteps(kAxisX, major / 2, major);
    SetAxisRange(kAxisX, std::min(start, end), std::max(start, end));
    SetAxisFormat(kAxisX, C2DScale::kAutoFormat);

    // These fixed steps and this range apply until automatic ranging is switched back on below.
    SetAxisSteps(kAxisY, 5.0, 15.0);
    SetAxisRange(kAxisY, -90.0, 90.0);  // also ends the automatic range
    SetAxisFormat(kAxisY, C2DScale::kAutoFormat);

    ClearAll();
    // The reset lets the first AddCurve after this sweep show the legend again.
    m_legendCurves = 0;
    ShowLegend(false);
    const int series = AddSeries(QStringLiteral("Data"), kSeriesColour);
    SetSeriesCapacity(series, samples);

    // SetAxisRange ended automatic ranging, so the flag is set again once the data series exists.
    SetAxisStyle(kAxisY, GetAxisStyle(kAxisY) | C2DScale::kAutoRange);
    Refresh();
}

QString CFreqChart::HoverText(const CDataPoint& point) const
{
    // Enough frequency decimals to tell neighbouring samples of narrow
    // sweeps apart; small values keep three significant digits.
    const C2DScale& scale = Chart().Scale();
    const double span = std::fabs(scale.XMax() - scale.XMin());
    // A visible 10 Hz span asks for the decimals of a step near 0.01; a zero span gives whole
    // numbers.
    const int xDecimals = span > 0 ? AxisMath::DecimalsFor(AxisMath::NiceStep(span / 1000)) : 0;
    const bool decibel = IsDecibel();
    const double y = Chart().DisplayY(point.m_y);
    // A linear value such as 0.0042 would show as 0.00 with two fixed decimals, so it gets three
    // significant digits instead; decibel values and zero always use two decimals.
    const std::string yText = (!decibel && y != 0 && std::fabs(y) < 0.01)
                                  ? AxisMath::FormatValue("%.3g", y)
                                  : AxisMath::FormatFixed(y, 2, false);
    // In decibel mode "dB" comes before the unit, as in "(1235Hz, -6.02dBV)".
    return QStringLiteral("(") + QString::fromStdString(AxisMath::FormatFixed(point.m_x, xDecimals, false)) +
           QStringLiteral("Hz, ") + QString::fromStdString(yText) +
           (decibel ? QStringLiteral("dB") : QString()) + m_unit + QStringLiteral(")");
}

// The chart control asks through this override, so its popup shows the same text as the public
// HoverText.
void CFreqChart::OnHoverText(const CDataPoint& point, QString* text)
{
    *text = HoverText(point);
}
