/*
 * Sweeps five simulated resonances, from narrow to wide and on both hardware types, and checks the
 * drawn dialog. Partway through, only the swept part of the amplitude plot is red; at the end
 * every sample is plotted and the peak marker reads its point. At three sizes, both charts must
 * share their x bounds and show frame, plot area and curve. The model and dialog are rebuilt for
 * each resonance, and pictures are saved only when the folder variable is set.
 */
#include "SweepDlgFixture.h"

#include <QDir>
#include <QImage>

namespace {

// Counts matching pixels in the area cut to the image, so an area wholly outside gives 0.
template <class Match>
int CountPixels(const QImage& image, const QRect& area, Match match)
{
    int count = 0;
    const QRect clipped = area & image.rect();
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x)
            count += match(image.pixel(x, y)) ? 1 : 0;
    return count;
}

auto Exactly(QRgb colour)
{
    // Masks off the alpha byte so only RGB is compared.
    return [colour](QRgb pixel) { return (pixel & 0xFFFFFF) == (colour & 0xFFFFFF); };
}

// The curve's red, also where it is smoothed against the grey.
bool Reddish(QRgb pixel)
{
    return qRed(pixel) >= 0xC0 && qGreen(pixel) <= 0x90 && qBlue(pixel) <= 0x90;
}

}  // namespace

// A sweep over a simulated resonance, drawn at several dialog sizes. Writes
// the pictures when SWEEPDLG_SCREENSHOT_DIR names a folder, so they can be
// looked at; always checks that both charts show their curve.
class SweepRender : public SweepDlgFixture {
protected:
    // Maps the chart's plot rectangle from chart-window to dialog coordinates, so it can index a
    // grab of the whole dialog.
    QRect PlotInDialog(CFreqChart& chart)
    {
        const PixelRect p = chart.Chart().PlotRect();
        return QRect(p.left, p.top, p.Width(), p.Height())
            .translated(chart.Chart().mapTo(dialog.get(), QPoint(0, 0)));
    }
};

TEST_F(SweepRender, SweepOverAResonanceShowsBothCurves)
{
    struct Resonance {
        const char* name;
        double f0, q, start, end, step;
        int hardwareType = 1;  // 2: the low-frequency box
    };
    const Resonance resonances[] = {
        {"narrow", 100000.0, 5000.0, 99950.0, 100050.0, 0.25},
        {"broad", 100000.0, 50.0, 90000.0, 110000.0, 50.0},
        {"wide", 1300000.0, 8.0, 10000.0, 2500000.0, 2500.0},
        {"high", 2400004.0, 500000.0, 2399995.0, 2400005.0, 0.01},
        {"low", 2100.0, 30.0, 2000.0, 2200.0, 0.2, 2},
    };
    const QString dir = qEnvironmentVariable("SWEEPDLG_SCREENSHOT_DIR");
    for (const Resonance& r : resonances) {
        SCOPED_TRACE(r.name);
        RemoveStores();  // each opens at its first-use size
        CSimConfig config = DefaultBox();
        config.f0 = r.f0;
        config.q = r.q;
        MakeModel(CTarvik::ModeConstantAmplitude, config);
        model->SetHardwareType(r.hardwareType);
        SetRange(r.start, r.end, r.step, 10);
        ASSERT_EQ(model->GetSearchStartFrq(), r.start);
        Open();
        dialog->show();
        const QSize opened = dialog->size();
        Click("IDC_MEASURE");

        // Midway the curve covers the part of the range swept so far.
        ASSERT_TRUE(RunUntil([this] { return dialog->PlottedCount() > 100; }, 60000));
        ASSERT_LT(dialog->PlottedCount(), 300u);
        const QImage running = dialog->grab().toImage();
        const QRect plot = PlotInDialog(dialog->AmplitudeChart());
        // The finished sweep has more than 400 samples, so fewer than 300 plotted is under three
        // quarters of it: the left fifth of the plot holds curve and the right fifth none yet.
        const QRect swept(plot.left(), plot.top(), plot.width() / 5, plot.height());
        const QRect ahead(plot.left() + plot.width() * 4 / 5, plot.top(), plot.width() / 5, plot.height());
        EXPECT_GT(CountPixels(running, swept, Reddish), swept.width() / 2);
        EXPECT_EQ(CountPixels(running, ahead, Reddish), 0);
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            EXPECT_TRUE(running.save(dir + "/sweep-" + r.name + "-running.png"));
        }
        ASSERT_TRUE(RunSweep());
        // Once the sweep is done, every sample of it is plotted.
        ASSERT_EQ(dialog->PlottedCount(), model->GetSweepCount());
        ASSERT_GT(dialog->PlottedCount(), 400u);

        // The marker on the peak.
        const CDataSeries& series = *dialog->AmplitudeChart().Chart().Data().Series(0);
        // Index of the highest amplitude; on ties the first one is kept.
        int peak = 0;
        for (int i = 0; i < series.Count(); ++i)
            if (series.Point(i)->m_y > series.Point(peak)->m_y)
                peak = i;
        // Emitted directly, standing in for a double-click on the peak point.
        emit dialog->AmplitudeChart().pointDoubleClicked(*series.Point(peak));
        EXPECT_EQ(Field("IDC_MARKERAMPL")->GetValue(), series.Point(peak)->m_y);

        const struct {
            const char* name;
            QSize size;
        } sizes[] = {{"default", opened}, {"small", dialog->GetMinSize()}, {"large", {1400, 900}}};
        for (const auto& s : sizes) {
            SCOPED_TRACE(s.name);
            dialog->resize(s.size);
            QCoreApplication::processEvents();
            const QImage image = dialog->grab().toImage();
            // Checks that the resize took effect and that the grab has one image pixel per widget
            // pixel.
            ASSERT_EQ(image.size(), s.size);
            // One frequency lies at one x in both charts.
            EXPECT_EQ(PlotInDialog(dialog->AmplitudeChart()).left(),
                      PlotInDialog(dialog->PhaseChart()).left());
            EXPECT_EQ(PlotInDialog(dialog->AmplitudeChart()).right(),
                      PlotInDialog(dialog->PhaseChart()).right());
            for (CFreqChart* chart : {&dialog->AmplitudeChart(), &dialog->PhaseChart()}) {
                const QRect area = chart->geometry();
                // White frame, light grey plot area, a red curve in it.
                EXPECT_GT(CountPixels(image, area, Exactly(0xFFFFFF)), area.width() * 4);
                EXPECT_GT(CountPixels(image, area, Exactly(0xC0C0C0)), area.width() * area.height() / 4);
                EXPECT_GT(CountPixels(image, area, Reddish), area.width() / 2);
            }
            if (!dir.isEmpty()) {
                QDir().mkpath(dir);
                EXPECT_TRUE(image.save(dir + "/sweep-" + r.name + "-" + s.name + ".png"));
            }
        }
        // Destroyed so that the next Open builds a dialog on the new model.
        dialog.reset();
    }
}
