/*
 * Tests the sweep dialog against a simulated narrow resonance running on a manual clock. Each test
 * gets a model swept from 99 to 101 kHz in 4 Hz steps and a shown dialog, and runs its sweeps
 * through the Measure button. The tests check the progress text, which controls are greyed during
 * a sweep, the abort question, mouse picking and zoom, overlays and their fits, and saving and
 * opening files and images. Prompts are answered from the fixture's queues, so questions and
 * messages can be inspected afterwards.
 */
#include "CSweepFile.h"
#include "SweepDlgFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QProgressBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <cmath>

// The sweep view on a narrow resonance: progress, what is greyed while a
// sweep runs, abort confirmation, picking by mouse, overlays, fit, files.
class SweepView : public SweepDlgFixture {
protected:
    // Used by SetUp and again as the base of the slower box in the settling test.
    static CSimConfig NarrowBox()
    {
        CSimConfig config = DefaultBox();
        config.q = 400.0;  // 250 Hz wide at 100 kHz
        return config;
    }

    void SetUp() override
    {
        SweepDlgFixture::SetUp();
        MakeModel(CTarvik::ModeConstantAmplitude, NarrowBox());
        SetRange(99000.0, 101000.0, 4.0, 20);  // 501 samples, 10 s
        Open();
        dialog->show();
        QCoreApplication::processEvents();
    }

    // An ASSERT failing inside this helper ends only the helper; the calling test goes on.
    void Sweep()
    {
        Click("IDC_MEASURE");
        ASSERT_TRUE(RunSweep());
    }

    // Where sample k of the amplitude chart is drawn, in chart-window pixels.
    QPoint SamplePixel(int k)
    {
        const CChartWnd& wnd = dialog->AmplitudeChart().Chart();
        const CDataPoint* p = wnd.Data().Series(0)->Point(k);
        // x is scaled straight from frequency, while y passes through the window's DisplayY before
        // ValueToY.
        return {wnd.Scale().ValueToX(p->m_x), wnd.Scale().ValueToY(wnd.DisplayY(p->m_y))};
    }

    void DoubleClick(CChartWnd& wnd, QPoint at)
    {
        // Sent synchronously to the chart window as a bare double-click, with no press and release
        // before it.
        QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(at), QPointF(wnd.mapToGlobal(at)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&wnd, &event);
    }

    QString ToolTip(const char* name) { return Find(name)->toolTip(); }
};

TEST_F(SweepView, ProgressShowsSampleAndTimeLeftThenTheNextEstimate)
{
    const QString estimate = Find<QLabel>("IDC_PROGRESSTEXT")->text();
    // Before any sweep, the label estimates the next one from the range and step time.
    EXPECT_TRUE(estimate.startsWith("Next sweep: 501 samples, about 10 s; a search about "))
        << estimate.toStdString();
    Click("IDC_MEASURE");
    ASSERT_TRUE(RunUntil([this] { return dialog->PlottedCount() >= 250; }, 60000));
    const unsigned done = dialog->PlottedCount();
    const QString text = Find<QLabel>("IDC_PROGRESSTEXT")->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Sample %1 of 501, ").arg(done))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(" s left")) << text.toStdString();
    // The bar shows an integer percent: with 250 of 501 done, 25000 / 501 truncates to 49.
    EXPECT_EQ(Find<QProgressBar>("IDC_PROGRESS")->value(), int(done * 100 / 501));
    ASSERT_TRUE(RunSweep());
    EXPECT_EQ(Find<QProgressBar>("IDC_PROGRESS")->value(), 0);
    EXPECT_TRUE(Find<QLabel>("IDC_PROGRESSTEXT")->text().startsWith("Next sweep"));
}

// "Use fitted f0" says what the box took.
TEST_F(SweepView, UsingTheFittedCentreSaysSo)
{
    Sweep();
    ASSERT_TRUE(Button("IDC_USEFIT")->isEnabled());
    Click("IDC_USEFIT");
    const QString text = Find<QLabel>("IDC_PROGRESSTEXT")->text();
    EXPECT_TRUE(text.startsWith("Centre frequency set to the fitted f0")) << text.toStdString();
}

TEST_F(SweepView, ControlsThatChangeTheInstrumentAreGreyedWhileSweepingAndSayWhy)
{
    Sweep();
    // Places the marker first, which enables both retuning buttons before the second sweep starts.
    DoubleClick(dialog->AmplitudeChart().Chart(), SamplePixel(200));
    ASSERT_TRUE(Button("IDC_USEASCENTER")->isEnabled());
    ASSERT_TRUE(Button("IDC_USEFIT")->isEnabled());

    Click("IDC_MEASURE");
    ASSERT_TRUE(RunUntil([this] { return dialog->PlottedCount() > 10; }, 60000));
    // Each greyed control's tooltip must give its reason after the prefix "Greyed: ".
    for (const char* name : {"IDC_USEASCENTER", "IDC_USEFIT", "IDC_APPLY", "IDC_AUTOSEARCH", "IDC_SAVE"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Find(name)->isEnabled());
        EXPECT_TRUE(ToolTip(name).contains("Greyed: ")) << ToolTip(name).toStdString();
    }
    // The marker still reads values, but cannot retune the box.
    DoubleClick(dialog->AmplitudeChart().Chart(), SamplePixel(5));
    EXPECT_FALSE(Button("IDC_USEASCENTER")->isEnabled());
    const double centre = model->GetCenterFrq();
    // The slots, called directly, must also refuse while a sweep runs, not only their greyed
    // buttons.
    dialog->OnUseAsCenterFrq();
    dialog->OnUseFittedCenterFrq();
    EXPECT_EQ(model->GetCenterFrq(), centre);

    ASSERT_TRUE(RunSweep());
    // After the sweep the controls come back and the tooltip drops its reason.
    EXPECT_TRUE(Button("IDC_APPLY")->isEnabled());
    EXPECT_FALSE(ToolTip("IDC_APPLY").contains("Greyed"));
}

TEST_F(SweepView, MeasureIsGreyedInSelfExcitingModeWithTheReason)
{
    model->SetOpMode(CTarvik::ModeSelfExciting);
    // Lets the dialog react to the mode change before the button is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(Button("IDC_MEASURE")->isEnabled());
    EXPECT_TRUE(ToolTip("IDC_MEASURE").contains("Self Exciting Oscillation"))
        << ToolTip("IDC_MEASURE").toStdString();
}

TEST_F(SweepView, AbortAsksOnlyWhenMoreThanTenSecondsWouldBeLost)
{
    // Here the last argument gives 50 ms per sample, so 100 samples are 5 s recorded and 250
    // samples are 12.5 s.
    SetRange(99000.0, 101000.0, 4.0, 50);  // 501 samples, 25 s
    struct Case {
        const char* name;
        unsigned samples;  // recorded before Abort
        std::deque<bool> answers;
        bool asked;
        bool aborted;
    };
    const Case cases[] = {
        {"5 s recorded", 100, {}, false, true},
        {"12.5 s, no", 250, {false}, true, false},
        {"12.5 s, yes", 250, {true}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.questions.clear();
        // Each case starts with no recorded questions and its own queued answers.
        prompts.answers = c.answers;
        Click("IDC_MEASURE");
        ASSERT_TRUE(RunUntil([&] { return dialog->PlottedCount() >= c.samples; }, 60000));
        Click("IDC_MEASURE");  // reads "A&bort"
        QCoreApplication::processEvents();
        // The question is asked once, and only when the recorded time passes ten seconds.
        EXPECT_EQ(prompts.questions.size(), c.asked ? 1 : 0);
        if (c.asked) {
            EXPECT_TRUE(prompts.questions[0].startsWith("Abort and lose 1"))
                << prompts.questions[0].toStdString();
        }
        // After time moves on, the model is still searching only if the abort was declined.
        Advance(100);
        EXPECT_EQ(model->IsSearching(), !c.aborted);
        if (model->IsSearching()) {
            // A declined abort leaves the sweep running, so it is stopped here and the next case
            // can start a fresh one.
            model->AbortFreqSweep();
            Advance(100);
        }
    }
}

TEST_F(SweepView, DoubleClickMarksTheSampleUnderTheMouseFirstAndLastIncluded)
{
    Sweep();
    // 2000 Hz in 4 Hz steps plus both ends gives 501 samples.
    const int n = int(model->GetSweepCount());
    ASSERT_EQ(n, 501);
    // Sample k at the frequency the box was tuned to (99000 + 4 k within
    // half a tuning step).
    const SweepRecord record = model->GetSweepRecord();
    // Picks neighbouring samples and both ends of the sweep.
    for (int k : {0, 1, 2, 250, n - 2, n - 1}) {
        SCOPED_TRACE(k);
        const double at = record.frequencies[std::size_t(k)];
        EXPECT_NEAR(at, 99000.0 + 4.0 * k, 0.003);
        DoubleClick(dialog->AmplitudeChart().Chart(), SamplePixel(k));
        // The marker takes the tuned frequency from the record, not 99000 + 4k, and the markers on
        // both charts move to it.
        EXPECT_EQ(Field("IDC_MARKERFRQ")->GetValue(), at);
        EXPECT_EQ(Field("IDC_MARKERAMPL")->GetValue(), model->GetSweepValue(unsigned(k), 0));
        EXPECT_EQ(dialog->AmplitudeChart().Chart().MarkerX(), at);
        EXPECT_EQ(dialog->PhaseChart().Chart().MarkerX(), at);
    }
}

TEST_F(SweepView, WheelZoomOnOneChartZoomsTheOtherAndDoesNotMoveThePicking)
{
    Sweep();
    CChartWnd& amplitude = dialog->AmplitudeChart().Chart();
    const QPointF at = QPointF(SamplePixel(250));
    // A vertical angle delta of 360 is three standard 120-unit wheel notches, centred on sample
    // 250.
    QWheelEvent wheel(at, at, QPoint(), QPoint(0, 360), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(&amplitude, &wheel);
    const auto zoom = dialog->AmplitudeChart().Zoom(CChartCtrl::kAxisX);
    ASSERT_TRUE(zoom.has_value());
    // The zoom on the amplitude chart must equal the phase chart's exactly.
    EXPECT_EQ(dialog->PhaseChart().Zoom(CChartCtrl::kAxisX), zoom);
    // The range runs between the tuned ends (each within half a tuning
    // step of the asked one).
    EXPECT_NEAR(zoom->max - zoom->min, 2000.0 * 0.512, 0.512 * 0.006);
    // Zoomed in, the samples lie further apart: a double-click still gets its own.
    const SweepRecord record = model->GetSweepRecord();
    // Adjacent samples 200 and 201 must still resolve to their own frequencies.
    for (int k : {200, 201, 260}) {
        DoubleClick(amplitude, SamplePixel(k));
        EXPECT_EQ(Field("IDC_MARKERFRQ")->GetValue(), record.frequencies[std::size_t(k)]);
    }
    Click("IDC_RESETZOOM");
    EXPECT_FALSE(dialog->AmplitudeChart().IsZoomed());
    EXPECT_FALSE(dialog->PhaseChart().IsZoomed());
}

TEST_F(SweepView, EarlierSweepsStayAsOverlaysUpToTheKeptNumber)
{
    for (int i = 0; i < 4; ++i)
        Sweep();
    // The current sweep and the last two before it.
    QListWidget* list = Find<QListWidget>("IDC_OVERLAYS");
    ASSERT_EQ(list->count(), 2);
    // The list shows the newest earlier sweep first.
    EXPECT_TRUE(list->item(0)->text().startsWith("Sweep 3"));
    EXPECT_TRUE(list->item(1)->text().startsWith("Sweep 2"));
    // Data, its fit, two overlays.
    EXPECT_EQ(dialog->AmplitudeChart().Chart().Data().SeriesCount(), 4);
    EXPECT_EQ(dialog->AmplitudeChart().Legend().ItemCount(), 4);

    // Removing the selected row 1 drops Sweep 2 and leaves Sweep 3 in row 0.
    list->setCurrentRow(1);
    Click("IDC_REMOVEOVERLAY");
    ASSERT_EQ(list->count(), 1);
    EXPECT_TRUE(list->item(0)->text().startsWith("Sweep 3"));
    list->setCurrentRow(0);
    Click("IDC_FITOVERLAY");  // its fitted curve joins, dashed
    const CDataSeriesArray& data = dialog->AmplitudeChart().Chart().Data();
    // Data, its fit, the remaining overlay and that overlay's fit make four series again.
    ASSERT_EQ(data.SeriesCount(), 4);
    EXPECT_TRUE(data.Series(3)->IsDashed());

    // A kept count of 0 clears every overlay and their fits, leaving the data and its fit.
    Find<QSpinBox>("IDC_OVERLAYCOUNT")->setValue(0);
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(data.SeriesCount(), 2);
}

TEST_F(SweepView, SaveWritesTheSweepShownAlsoAfterReopening)
{
    QTemporaryDir dir;
    CSweepSession session;
    // Replaces the fixture's dialog with one bound to a session that outlives it.
    dialog = std::make_unique<CFreqSweepDlg>(*model, prompts, store, nullptr,
                                             std::make_unique<CManualTimerService>(clock), &session);
    Sweep();
    std::vector<double> shown;
    for (unsigned i = 0; i < model->GetSweepCount(); ++i)
        shown.push_back(model->GetSweepValue(i, 0));
    const QString viaModel = dir.filePath("model.csv");
    // Saved by the model directly, as the reference for the dialog's file.
    ASSERT_TRUE(model->SaveFreqSweep(viaModel.toStdString()));

    // Reopened: the same sweep is drawn, and Save writes it byte for byte
    // as the model's own writer does.
    dialog.reset();
    // A second dialog on the same session draws the earlier sweep without measuring again.
    dialog = std::make_unique<CFreqSweepDlg>(*model, prompts, store, nullptr,
                                             std::make_unique<CManualTimerService>(clock), &session);
    ASSERT_EQ(PointCount(dialog->AmplitudeChart()), int(shown.size()));
    EXPECT_EQ(dialog->AmplitudeChart().Chart().Data().Series(0)->Point(17)->m_y, shown[17]);
    const QString viaDialog = dir.filePath("dialog.csv");
    prompts.saveFileNames.push_back(viaDialog);
    Click("IDC_SAVE");
    QFile a(viaModel), b(viaDialog);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());
}

TEST_F(SweepView, OpenedSweepIsDrawnAsAnOverlayAndBadFilesAreRefused)
{
    Sweep();
    QTemporaryDir dir;
    const QString saved = dir.filePath("saved.csv");
    ASSERT_TRUE(model->SaveFreqSweep(saved.toStdString()));
    const QString bad = dir.filePath("bad.csv");
    {
        QFile file(bad);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The second line uses a decimal comma, which the reader must refuse.
        file.write("99000;0.1;-5\r\n99004;0,1;-5\r\n");
    }
    ASSERT_TRUE(dialog->OpenSweep(saved));
    QListWidget* list = Find<QListWidget>("IDC_OVERLAYS");
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), "saved.csv");
    // Series 0 and 1 are the data and its fit, so the opened file is series 2.
    const CDataSeries& overlay = *dialog->AmplitudeChart().Chart().Data().Series(2);
    ASSERT_EQ(overlay.Count(), int(model->GetSweepCount()));
    EXPECT_NEAR(overlay.Point(100)->m_y, model->GetSweepValue(100, 0), 1e-9);

    prompts.messages.clear();
    EXPECT_FALSE(dialog->OpenSweep(bad));
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_TRUE(prompts.messages[0].text.contains("line 2")) << prompts.messages[0].text.toStdString();
    // A refused file adds no overlay.
    EXPECT_EQ(list->count(), 1);
}

TEST_F(SweepView, SaveImageWritesPngAndSvgOfBothCharts)
{
    Sweep();
    QTemporaryDir dir;
    const QString png = dir.filePath("sweep.png");
    const QString svg = dir.filePath("sweep.svg");
    ASSERT_TRUE(dialog->SaveImage(png));
    ASSERT_TRUE(dialog->SaveImage(svg));
    const QImage image(png);
    // The PNG stacks the two charts, so its height is the sum of theirs.
    EXPECT_EQ(image.height(), dialog->AmplitudeChart().height() + dialog->PhaseChart().height());
    QFile file(svg);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("Amplitude [V]"));
    EXPECT_TRUE(text.contains("Phase ["));
    QString reason;
    // An unwritable path returns false and puts the system's error text in reason.
    EXPECT_FALSE(dialog->SaveImage("/nonexistent-tarvik-folder/x.png", &reason));
    EXPECT_TRUE(reason.contains("No such file or directory")) << reason.toStdString();
}

TEST_F(SweepView, SettlingWarningOffersTheAdvisedStepTime)
{
    // Q 400 at 100 kHz: tau = 1.27 ms; 3 tau needs 4 ms, the floor is 10.
    Sweep();
    EXPECT_TRUE(Find<QLabel>("IDC_SETTLEWARN")->text().isEmpty());
    EXPECT_TRUE(Button("IDC_ADVICE")->isHidden());

    CSimConfig slow = NarrowBox();
    slow.q = 20000.0;  // tau = 64 ms: 10 ms steps do not settle
    MakeModel(CTarvik::ModeConstantAmplitude, slow);
    // A 40 Hz range in 0.2 Hz steps gives 201 samples at 10 ms each.
    SetRange(99980.0, 100020.0, 0.2, 10);
    Open();
    Sweep();
    const QString warning = Find<QLabel>("IDC_SETTLEWARN")->text();
    EXPECT_TRUE(warning.contains("shorter than 3")) << warning.toStdString();
    ASSERT_FALSE(Button("IDC_ADVICE")->isHidden());
    Click("IDC_ADVICE");
    // Three tau is 192 ms, which lies within the accepted 150 to 250 ms.
    EXPECT_GE(model->GetSearchStepTime(), 150);
    EXPECT_LE(model->GetSearchStepTime(), 250);
}

TEST_F(SweepView, SaveWithHeaderWritesSettingsAndFitAndReadsBack)
{
    Sweep();
    QTemporaryDir dir;
    const QString path = dir.filePath("headered.csv");
    // With the header box checked, Save writes the settings and fit ahead of the data.
    Find<QCheckBox>("IDC_SAVEHEADER")->setChecked(true);
    prompts.saveFileNames.push_back(path);
    Click("IDC_SAVE");
    ASSERT_TRUE(prompts.messages.empty());
    const CSweepFile::ReadResult read = CSweepFile::Read(path.toStdString());
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.format, CSweepFile::Format::Header);
    const SweepRecord recorded = model->GetSweepRecord();
    ASSERT_EQ(read.record.Size(), recorded.Size());
    for (std::size_t i : {std::size_t(0), recorded.Size() / 2, recorded.Size() - 1}) {
        // First, middle and last samples are compared, with tolerances for the round trip through
        // text.
        EXPECT_NEAR(read.record.frequencies[i], recorded.frequencies[i], 1e-3);
        EXPECT_NEAR(read.record.amplitudes[i], recorded.amplitudes[i], 1e-8 * recorded.amplitudes[i]);
    }
    EXPECT_FALSE(read.header.empty());
    // The fit shown is the one in the header.
    const QString fit = Find<QLabel>("IDC_FITTEXT")->text();
    EXPECT_TRUE(fit.startsWith("f0 ")) << fit.toStdString();
    EXPECT_TRUE(model->GetSweepFit().valid);
}
