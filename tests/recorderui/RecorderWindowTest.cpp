// The recorder's window on the simulated box, on a manual clock: the strip
// chart follows the recording, refusals show their reason, and the window
// and the noise spectrum render (offscreen).
#include "CManualClock.h"
#include "CManualPeriodicEvent.h"
#include "CManualTimerService.h"
#include "CNoiseSpectrumDlg.h"
#include "CRecorderDlg.h"
#include "CSimulatedBox.h"
#include "CSteadyDelay.h"
#include "CStripChart.h"
#include "CTarvik.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QPushButton>

#include <cstdlib>

namespace {

// The model talks to the box directly, without a counting port. drift and driftPeriod are set so
// the recorded trace is not flat. The constructor opens LPT1, tunes to 155 kHz, sets the output
// low-pass and gives the loop 500 ms before any test runs.
struct Rig {
    Rig()
        : box(Config(), &clock), timers(clock), sweepEvent(clock), sampleEvent(clock), writeEvent(clock),
          model(box, delay, timers, sweepEvent)
    {
        model.SetRecorderServices(sampleEvent, writeEvent, clock);
        model.OpenPort("1");
        model.SetCenterFrq(155000.0);
        model.SetOutputLP(2);
        clock.Advance(500);
    }
    static CSimConfig Config()
    {
        CSimConfig c;
        c.drift = 2.0;
        c.driftPeriod = 20.0;
        return c;
    }
    CManualClock clock;
    CSimulatedBox box;
    CSteadyDelay delay;
    CManualTimerService timers;
    CManualPeriodicEvent sweepEvent;
    CManualPeriodicEvent sampleEvent;
    CManualPeriodicEvent writeEvent;
    CTarvik model;
};

// Dark pixels: something was drawn.
int Ink(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            n += qGray(image.pixel(x, y)) < 128;
    return n;
}

void Keep(const QImage& image, const char* name)
{
    // A copy for people to look at, where one is asked for.
    if (const char* folder = std::getenv("TARVIK_SHOT_DIR"))
        image.save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + QLatin1String(name));
}

// At 1k samples per second, thirty 1000 ms advances, each followed by Feed, must bring Latest to
// 30 and the chart to 3000 buckets. A marker added at the thirteenth step is drawn with the rest,
// and the grabbed window must show more than 500 sampled dark pixels.
TEST(RecorderWindow, ChartFollowsTheRecordingAndRenders)
{
    Rig rig;
    CRecorderDlg dlg(rig.model);
    dlg.findChild<QLineEdit*>()->setText(QStringLiteral("1k"));  // the rate field comes first
    dlg.Start();
    ASSERT_EQ(rig.model.GetRecorderStatus().state, RecorderState::Recording) << dlg.Message().toStdString();
    for (int i = 0; i < 30; ++i) {
        rig.clock.Advance(1000);
        dlg.Feed();
        if (i == 12)
            dlg.Chart().AddMarker(QStringLiteral("tip change"));
    }
    EXPECT_NEAR(dlg.Chart().Latest(), 30.0, 0.01);
    EXPECT_EQ(dlg.Chart().Buckets().size(), 3000u);
    dlg.resize(900, 560);
    const QImage image = dlg.grab().toImage();
    EXPECT_GT(Ink(image), 500);
    Keep(image, "recorder.png");

    CNoiseSpectrumDlg spectrum(rig.model);
    // The noise spectrum of the running model must hold density values and draw as visibly as the
    // chart.
    spectrum.Refresh();
    EXPECT_FALSE(spectrum.Spectrum().density.empty());
    const QImage plot = spectrum.grab().toImage();
    EXPECT_GT(Ink(plot), 500);
    Keep(plot, "spectrum.png");
}

// 50k is above 2600 per second, so the model refuses it. The recorder stays Idle and the dialog
// shows the model's own reason.
TEST(RecorderWindow, ARefusedRateShowsTheModelsReason)
{
    Rig rig;
    CRecorderDlg dlg(rig.model);
    dlg.findChild<QLineEdit*>()->setText(QStringLiteral("50k"));
    dlg.Start();
    EXPECT_EQ(rig.model.GetRecorderStatus().state, RecorderState::Idle);
    EXPECT_TRUE(dlg.Message().contains(QStringLiteral("at most 2600"))) << dlg.Message().toStdString();
}

}  // namespace
