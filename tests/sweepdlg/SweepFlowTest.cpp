/*
 * Drives the sweep dialog through sweeps, searches, saves and field edits on the fixture's manual
 * clock, then checks the model, the widgets and the scripted prompts. Each test builds a model
 * with MakeModel before Open, because the dialog is built around that model; MakeModel also drops
 * any open dialog first. Time passes only through Advance, RunUntil or RunSweep, and each of these
 * also processes queued Qt events, so widget updates the model posts appear only after one of
 * them. Plotted points are checked against the model's recorded samples: amplitude as recorded,
 * and phase converted from radians to degrees.
 */
#include "SweepDlgFixture.h"

#include "CSweepFile.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <cmath>
#include <numbers>
#include <thread>

namespace {

// Converts the model's phase samples, which are in radians, to the degrees the phase chart and
// marker show; for example, pi/2 becomes 90.
constexpr double RadToDeg = 180.0 / std::numbers::pi;

}  // namespace

using SweepFlow = SweepDlgFixture;

TEST_F(SweepFlow, MeasureStartsASweepThatIsPlottedAsItRuns)
{
    MakeModel();
    // (110000 - 90000) / 500 + 1 = 41 samples, and at 20 ms each the sweep lasts long enough for
    // the plot timer to catch it part-done.
    SetRange(90000.0, 110000.0, 500.0, 20);  // 41 samples: 820 ms
    Open();
    ASSERT_TRUE(Button("IDC_MEASURE")->isEnabled());
    Click("IDC_MEASURE");

    ASSERT_TRUE(model->IsSearching());
    EXPECT_TRUE(dialog->IsSweepDisplayed());
    EXPECT_EQ(Button("IDC_MEASURE")->text(), CFreqSweepDlg::AbortSweepText);
    EXPECT_TRUE(Button("IDC_MEASURE")->isEnabled());
    // While the sweep runs, every range and marker field is locked, so the range cannot change
    // under it; only the measure button stays live, as the abort.
    for (const char* name : {"IDC_STARTFRQ", "IDC_ENDFRQ", "IDC_CENTERFRQ", "IDC_SPAN", "IDC_STEPFRQ",
                             "IDC_STEPTIME", "IDC_MARKERFRQ", "IDC_MARKERAMPL", "IDC_MARKERPHASE"})
        EXPECT_FALSE(Field(name)->isEnabled()) << name;
    for (const char* name : {"IDC_SAVE", "IDC_AUTOSEARCH", "IDC_USEASCENTER"})
        EXPECT_FALSE(Button(name)->isEnabled()) << name;
    // The plot timer is armed on the dialog's own timer service, which Open kept in plotTimers.
    EXPECT_EQ(plotTimers->PeriodOf(CFreqSweepDlg::PlotTimerId), CFreqSweepDlg::PlotPeriodMs);

    // The plot timer catches the sweep midway.
    std::vector<std::uint32_t> plotted;
    // The checks below need the sweep part-done after one plot period and complete after three, so
    // they rely on one period being shorter than the 820 ms sweep and three periods being at least
    // as long.
    for (int tick = 0; tick < 3; ++tick) {
        Advance(CFreqSweepDlg::PlotPeriodMs);
        plotted.push_back(dialog->PlottedCount());
        // Both charts are refreshed from the same count on each tick, so their point counts match
        // PlottedCount.
        EXPECT_EQ(PointCount(dialog->AmplitudeChart()), int(dialog->PlottedCount()));
        EXPECT_EQ(PointCount(dialog->PhaseChart()), int(dialog->PlottedCount()));
    }
    EXPECT_GT(plotted[0], 0u);
    EXPECT_LT(plotted[0], 41u);
    EXPECT_GT(plotted[1], plotted[0]);
    EXPECT_EQ(plotted[2], 41u);

    // The sweep's end reaches the dialog only through the events processed inside Advance: the
    // plot timer is disarmed, the button reverts and the range fields unlock.
    ASSERT_FALSE(model->IsSearching());
    EXPECT_FALSE(dialog->IsSweepDisplayed());
    EXPECT_FALSE(plotTimers->IsArmed(CFreqSweepDlg::PlotTimerId));
    EXPECT_EQ(Button("IDC_MEASURE")->text(), CFreqSweepDlg::MeasureText);
    for (const char* name :
         {"IDC_STARTFRQ", "IDC_ENDFRQ", "IDC_CENTERFRQ", "IDC_SPAN", "IDC_STEPFRQ", "IDC_STEPTIME"})
        EXPECT_TRUE(Field(name)->isEnabled()) << name;
    EXPECT_TRUE(Button("IDC_SAVE")->isEnabled());
    EXPECT_TRUE(Button("IDC_AUTOSEARCH")->isEnabled());

    // Each plotted point is the recorded sample at its frequency, phase in degrees.
    const CDataSeries& amplitude = *dialog->AmplitudeChart().Chart().Data().Series(0);
    const CDataSeries& phase = *dialog->PhaseChart().Chart().Data().Series(0);
    // Sample i sits at 90000 + i * 500 Hz, so i = 40 gives 110000; GetSweepValue column 0 is
    // amplitude and column 1 is phase.
    for (int i = 0; i < 41; ++i) {
        EXPECT_DOUBLE_EQ(amplitude.Point(i)->m_x, 90000.0 + i * 500.0);
        EXPECT_EQ(amplitude.Point(i)->m_y, model->GetSweepValue(i, 0));
        EXPECT_EQ(phase.Point(i)->m_y, model->GetSweepValue(i, 1) * RadToDeg);
    }
}

TEST_F(SweepFlow, AbortingASweepRestoresTheModel)
{
    MakeModel();
    // Auto gain and a phase shift are set before the snapshot, so the comparison after the abort
    // covers them too.
    model->SetInputAutoGain(1);
    model->SetPhaseShift(-1.0);
    const InstrumentSettings before = model->GetSettings();
    Open();
    Click("IDC_MEASURE");
    // MakeModel's default range (90-110 kHz, 1000 Hz steps, 20 ms) takes 21 samples, or 420 ms, so
    // after 200 ms the sweep is still partway.
    Advance(200);
    ASSERT_TRUE(model->IsSearching());
    const std::uint32_t taken = model->GetSweepCount();
    ASSERT_GT(taken, 0u);

    // The abort takes effect within the click, without advancing the clock.
    Click("IDC_MEASURE");  // reads "&Abort"
    EXPECT_FALSE(model->IsSearching());
    const InstrumentSettings after = model->GetSettings();
    EXPECT_EQ(after.OpMode, before.OpMode);
    EXPECT_EQ(after.InputAutoGain, before.InputAutoGain);
    EXPECT_EQ(after.InputGain, before.InputGain);
    EXPECT_NEAR(after.PhaseShift, before.PhaseShift, 1e-3);
    EXPECT_FALSE(dialog->IsSweepDisplayed());
    EXPECT_EQ(Button("IDC_MEASURE")->text(), CFreqSweepDlg::MeasureText);
    // On abort, the samples already taken are plotted at once, so the plotted count matches the
    // model's.
    EXPECT_EQ(dialog->PlottedCount(), model->GetSweepCount());

    // Nothing plots after the abort.
    Advance(1000);
    // A further second adds no points, because the plot timer stopped with the sweep.
    EXPECT_EQ(PointCount(dialog->AmplitudeChart()), int(model->GetSweepCount()));
}

TEST_F(SweepFlow, SaveWritesTheRecordedSweepWhereThePromptSays)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The save directory is written to the dialog's store before Open, so the dialog finds it when
    // it is built.
    Registry().SetString(CFreqSweepDlg::DirectorySection, CFreqSweepDlg::SavePathValue,
                         dir.path().toStdString());
    MakeModel();
    // 95 to 105 kHz in 2 kHz steps gives 6 samples: 95, 97, 99, 101, 103 and 105 kHz.
    SetRange(95000.0, 105000.0, 2000.0, 20);
    Open();
    Click("IDC_MEASURE");
    ASSERT_TRUE(RunSweep());

    QDir(dir.path()).mkdir("out");
    const QString path = dir.filePath("out/sweep.csv");
    // The scripted prompts answer the next save-file dialog with this path and record, in
    // saveDirectories, the directory each dialog opened in.
    prompts.saveFileNames.push_back(path);
    Click("IDC_SAVE");

    ASSERT_EQ(prompts.saveDirectories.size(), 1);
    EXPECT_EQ(prompts.saveDirectories[0], dir.path());  // the stored directory
    EXPECT_TRUE(prompts.messages.empty());
    // The success is told on the dialog's progress line.
    const auto* progress = dialog->findChild<QLabel*>(QStringLiteral("IDC_PROGRESSTEXT"));
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->text(), "6 samples saved to " + path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // Each line at the frequency the box was tuned to (within half a tuning
    // step of 95000 + i * 2000).
    const SweepRecord record = model->GetSweepRecord();
    ASSERT_EQ(record.Size(), 6u);
    std::string expected;
    for (unsigned i = 0; i < 6; ++i) {
        EXPECT_NEAR(record.frequencies[i], 95000.0 + i * 2000.0, 0.003);
        expected += CSweepFile::FormatLine(record.frequencies[i], model->GetSweepValue(i, 0),
                                           model->GetSweepValue(i, 1));
    }
    // The file holds exactly one FormatLine per sample, in order, with nothing before or after.
    EXPECT_EQ(text.toStdString(), expected);
    // After a successful save, the dialog adopts the folder of the saved file as its directory.
    EXPECT_EQ(dialog->SaveDirectory(), dir.filePath("out"));

    // The directory outlives the dialog.
    dialog->reject();
    // The value is read with literal section and value names, so the stored key is checked apart
    // from the dialog's constants.
    EXPECT_EQ(Registry().GetString("Directories", "CurPhaseSavePath", ""), dir.filePath("out").toStdString());
}

TEST_F(SweepFlow, SaveFailuresReportThePathAndKeepTheDirectory)
{
    struct Case {
        const char* name;
        bool sweepFirst;
        QString path;
        QString message;
        int fileDialogs;  // save dialogs shown
    };
    // An absolute path under a folder that does not exist, so creating the file fails with the
    // system's no-such-file reason.
    const QString unwritable = QStringLiteral("/nonexistent-tarvik-folder/sweep.csv");
    const Case cases[] = {
        // Nothing to save says so, without asking for a file.
        {"before any sweep", false, QStringLiteral("/nonexistent-tarvik-folder/never.csv"),
         CFreqSweepDlg::NothingToSaveText, 0},
        // The defined text, the path, and the system's reason after them.
        {"unwritable folder", true, unwritable,
         "An error occured on writing to:\n" + unwritable +
             ": cannot create a file in /nonexistent-tarvik-folder: "
             "No such file or directory",
         1},
    };
    // Each case clears the prompt records and rebuilds the model and the dialog, so the counts
    // checked below start from zero.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.messages.clear();
        prompts.saveFileNames.clear();
        prompts.saveDirectories.clear();
        MakeModel();
        Open();
        if (c.sweepFirst) {
            Click("IDC_MEASURE");
            ASSERT_TRUE(RunSweep());
        }
        const QString directoryBefore = dialog->SaveDirectory();
        prompts.saveFileNames.push_back(c.path);
        Click("IDC_SAVE");
        ASSERT_EQ(prompts.messages.size(), 1u);
        EXPECT_EQ(prompts.messages[0].text, c.message);
        EXPECT_EQ(prompts.saveDirectories.size(), c.fileDialogs);
        // A failed save leaves the save directory where it was.
        EXPECT_EQ(dialog->SaveDirectory(), directoryBefore);
        EXPECT_FALSE(QFile::exists(c.path));
    }
    // The last case left a finished sweep, so the click below gets past the nothing-to-save check
    // and reaches a save prompt that has no queued name to answer with.
    prompts.saveFileNames.clear();

    // Cancelling the file dialog does nothing.
    prompts.messages.clear();
    Click("IDC_SAVE");
    EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(SweepFlow, SearchWithTheDialogShownIsAbortedByMeasure)
{
    // The dialog opened before the search (its own button) and after it
    // (the main dialog's "Auto search", which starts the search first).
    for (const bool searchFirst : {false, true}) {
        SCOPED_TRACE(searchFirst ? "search first" : "dialog first");
        MakeModel(CTarvik::ModeConstantAmplitude);
        SetRange(90000.0, 110000.0, 500.0, 20);  // 41 samples: 820 ms
        if (searchFirst) {
            // A return of 1 is checked as the accepted start, so both branches reach the checks
            // below with the search active.
            ASSERT_EQ(model->StartSearch(), 1);
            Open();
        } else {
            Open();
            Click("IDC_AUTOSEARCH");
        }
        ASSERT_TRUE(model->IsSearchActive());
        EXPECT_TRUE(dialog->IsSweepDisplayed());
        // During the sweep part of a search, the auto-search button already reads as the abort but
        // stays disabled; the measure button is the one that aborts.
        EXPECT_FALSE(Button("IDC_AUTOSEARCH")->isEnabled());
        EXPECT_EQ(Button("IDC_AUTOSEARCH")->text(), CFreqSweepDlg::AbortSearchText);
        EXPECT_EQ(Button("IDC_MEASURE")->text(), CFreqSweepDlg::AbortSweepText);
        ASSERT_TRUE(Button("IDC_MEASURE")->isEnabled());

        Advance(CFreqSweepDlg::PlotPeriodMs);
        EXPECT_GT(dialog->PlottedCount(), 0u);  // the search's sweep is plotted

        // Cleared so that only the result of this abort is compared.
        searchResults.clear();
        Click("IDC_MEASURE");
        EXPECT_FALSE(model->IsSearchActive());
        EXPECT_EQ(searchResults, std::vector<std::int32_t>{CTarvik::SearchAborted});
        EXPECT_EQ(Button("IDC_MEASURE")->text(), CFreqSweepDlg::MeasureText);
        EXPECT_EQ(Button("IDC_AUTOSEARCH")->text(), CFreqSweepDlg::AutoSearchText);
        EXPECT_TRUE(Button("IDC_AUTOSEARCH")->isEnabled());
        EXPECT_FALSE(Field("IDC_MARKERFRQ")->isEnabled());  // not found: no marker
        // Dropped before the next MakeModel replaces the model the dialog holds.
        dialog.reset();
    }
}

TEST_F(SweepFlow, FoundResonanceFillsTheMarkerAndItsBisectionCanBeAborted)
{
    MakeModel(CTarvik::ModeConstantAmplitude);
    Open();
    Click("IDC_AUTOSEARCH");
    // The sweep ends, the bisection begins: "Auto Search" reads "&Abort"
    // and aborts it, "&Measure" cannot start a sweep meanwhile.
    ASSERT_TRUE(RunUntil([this] { return !model->IsSearching(); }, 60000));
    ASSERT_TRUE(model->IsSearchActive());
    EXPECT_EQ(Button("IDC_AUTOSEARCH")->text(), CFreqSweepDlg::AbortSearchText);
    EXPECT_TRUE(Button("IDC_AUTOSEARCH")->isEnabled());
    EXPECT_FALSE(Button("IDC_MEASURE")->isEnabled());

    ASSERT_TRUE(RunUntil([this] { return !searchResults.empty(); }, 60000));
    ASSERT_EQ(searchResults[0], CTarvik::SearchFound);
    // The centre found lies within 500 Hz of the box's 100 kHz resonance from DefaultBox.
    EXPECT_NEAR(model->GetCenterFrq(), 100000.0, 500.0);
    EXPECT_EQ(Field("IDC_MARKERFRQ")->GetValue(), model->GetCenterFrq());
    // A found resonance fills the marker's frequency and phase, while its amplitude field reads 0
    // and stays disabled.
    EXPECT_EQ(Field("IDC_MARKERAMPL")->GetValue(), 0.0);
    EXPECT_DOUBLE_EQ(Field("IDC_MARKERPHASE")->GetValue(), model->GetPhaseShift() * RadToDeg);
    EXPECT_TRUE(Field("IDC_MARKERFRQ")->isEnabled());
    EXPECT_TRUE(Field("IDC_MARKERPHASE")->isEnabled());
    EXPECT_FALSE(Field("IDC_MARKERAMPL")->isEnabled());
    EXPECT_TRUE(Button("IDC_USEASCENTER")->isEnabled());
    EXPECT_TRUE(Button("IDC_MEASURE")->isEnabled());

    // A second search, aborted in its bisection by "&Abort".
    searchResults.clear();
    Click("IDC_AUTOSEARCH");
    ASSERT_TRUE(RunUntil([this] { return !model->IsSearching(); }, 60000));
    ASSERT_TRUE(model->IsSearchActive());
    // The second click on the same button aborts during the bisection, and the model reports
    // SearchAborted.
    Click("IDC_AUTOSEARCH");
    EXPECT_FALSE(model->IsSearchActive());
    EXPECT_EQ(searchResults, std::vector<std::int32_t>{CTarvik::SearchAborted});
}

// The new centre moves start and end as one change: however far it moves,
// the range is never refused half-way for a start above the old end.
TEST_F(SweepFlow, CentreChangesApplyStartAndEndAsOneChange)
{
    struct Case {
        const char* name;
        double start, end, newCentre;
        std::vector<std::int32_t> order;  // the model's change codes 13 and 14
    };
    // Each case keeps the span and moves the centre by 10 kHz. 100-120 kHz (centre 110) becomes
    // 110-130; 100-105 kHz (centre 102.5) moved to 112.5 becomes 110-115, whose start lies above
    // the old end; moved to 92.5 it becomes 90-95, whose end lies below the old start.
    const Case cases[] = {
        {"+10 kHz within the span", 100000, 120000, 120000, {13, 14}},
        {"+10 kHz beyond the end", 100000, 105000, 112500, {13, 14}},
        {"-10 kHz below the start", 100000, 105000, 92500, {13, 14}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeModel();
        SetRange(c.start, c.end, 100.0, 20);
        Open();
        // Cleared after Open, so only the changes caused by the centre edit are counted.
        codes.clear();
        Field("IDC_CENTERFRQ")->SetValueNotify(c.newCentre);

        std::vector<std::int32_t> order;
        for (std::int32_t code : codes)
            if (code == CTarvik::ChangeSearchStartFrq || code == CTarvik::ChangeSearchEndFrq)
                order.push_back(code);
        EXPECT_EQ(order, c.order);
        // Half the span: for 100-105 kHz that is 2500, so centre 112500 gives 110000 to 115000.
        const double half = (c.end - c.start) / 2;
        EXPECT_EQ(model->GetSearchStartFrq(), c.newCentre - half);
        EXPECT_EQ(model->GetSearchEndFrq(), c.newCentre + half);
        // The fields come back from the model.
        EXPECT_EQ(Field("IDC_STARTFRQ")->GetValue(), c.newCentre - half);
        EXPECT_EQ(Field("IDC_ENDFRQ")->GetValue(), c.newCentre + half);
        EXPECT_EQ(Field("IDC_CENTERFRQ")->GetValue(), c.newCentre);
        EXPECT_EQ(Field("IDC_SPAN")->GetValue(), c.end - c.start);
        dialog.reset();
    }
}

TEST_F(SweepFlow, TypedFieldsApplyThroughTheModel)
{
    MakeModel();
    Open();
    struct Case {
        const char* field;
        const char* text;
        double start, end, step;
        std::int32_t stepTime;
    };
    // Each row types one field and presses "&Apply"; the model's rules decide.
    const Case cases[] = {
        {"IDC_STARTFRQ", "95'000Hz", 95000, 110000, 1000, 20},
        {"IDC_ENDFRQ", "200000", 95000, 200000, 1000, 20},
        {"IDC_SPAN", "10000", 142500, 152500, 1000, 20},
        {"IDC_CENTERFRQ", "150000", 145000, 155000, 1000, 20},
        {"IDC_STEPFRQ", "0.001", 145000, 155000, 10000.0 / 1022, 20},  // at most 1023 steps
        {"IDC_STEPTIME", "5ms", 145000, 155000, 10000.0 / 1022, 10},
    };
    // The rows build on each other. 95000 comes back from text with separators and a unit. End
    // 200000 is taken. Span 10000 keeps the centre (95000 + 200000) / 2 = 147500, giving
    // 142500-152500. Centre 150000 gives 145000-155000. Step 0.001 is raised to 10000 / 1022, that
    // is 1022 intervals. Step time 5 ms comes back as 10 ms.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " <- " + c.text);
        CEntryField* field = Field(c.field);
        field->setText(QString::fromLatin1(c.text));
        // QLineEdit::setText clears the modified flag, so it is set again to make Apply treat the
        // text as typed.
        field->setModified(true);
        Click("IDC_APPLY");
        EXPECT_EQ(model->GetSearchStartFrq(), c.start);
        EXPECT_EQ(model->GetSearchEndFrq(), c.end);
        EXPECT_NEAR(model->GetSearchStepFrq(), c.step, 1e-9);
        EXPECT_EQ(model->GetSearchStepTime(), c.stepTime);
        EXPECT_EQ(Field("IDC_STARTFRQ")->GetValue(), c.start);
        EXPECT_EQ(Field("IDC_ENDFRQ")->GetValue(), c.end);
        EXPECT_EQ(Field("IDC_CENTERFRQ")->GetValue(), (c.start + c.end) / 2);
        EXPECT_EQ(Field("IDC_SPAN")->GetValue(), c.end - c.start);
        EXPECT_NEAR(Field("IDC_STEPFRQ")->GetValue(), c.step, 1e-9);
        EXPECT_EQ(Field("IDC_STEPTIME")->GetValue(), c.stepTime);
    }
}

TEST_F(SweepFlow, DoubleClickOnTheFirstAndLastPointSelectsTheirSamples)
{
    // A completed sweep, and one aborted after some samples (its last
    // frequency already lies one step further).
    for (const bool aborted : {false, true}) {
        SCOPED_TRACE(aborted ? "aborted" : "completed");
        MakeModel();
        SetRange(96000.0, 104000.0, 500.0, 20);
        Open();
        // The dialog is sized and shown so the charts lay out their points and give each one a hit
        // region to double-click.
        dialog->resize(1000, 600);
        dialog->show();
        Click("IDC_MEASURE");
        if (aborted) {
            // 96-104 kHz in 500 Hz steps is 17 samples over 340 ms, so aborting after 200 ms
            // leaves a partial sweep.
            Advance(200);
            Click("IDC_MEASURE");
        } else {
            ASSERT_TRUE(RunSweep());
        }
        const unsigned n = model->GetSweepCount();
        ASSERT_GT(n, 3u);
        ASSERT_EQ(dialog->PlottedCount(), n);

        for (CFreqChart* chart : {&dialog->AmplitudeChart(), &dialog->PhaseChart()}) {
            for (const unsigned k : {0u, n - 1}) {
                SCOPED_TRACE(k);
                const CDataPoint* point = chart->Chart().Data().Series(0)->Point(int(k));
                ASSERT_NE(point, nullptr);
                ASSERT_FALSE(point->m_hitRegion.isEmpty());
                // Each double-click lands in the centre of the point's hit region, and the marker
                // must then show that exact sample.
                QTest::mouseDClick(&chart->Chart(), Qt::LeftButton, Qt::NoModifier,
                                   point->m_hitRegion.center());
                EXPECT_EQ(Field("IDC_MARKERFRQ")->GetValue(), point->m_x);
                EXPECT_EQ(Field("IDC_MARKERAMPL")->GetValue(), model->GetSweepValue(k, 0));
                EXPECT_DOUBLE_EQ(Field("IDC_MARKERPHASE")->GetValue(), model->GetSweepValue(k, 1) * RadToDeg);
                for (const char* name : {"IDC_MARKERFRQ", "IDC_MARKERAMPL", "IDC_MARKERPHASE"})
                    EXPECT_TRUE(Field(name)->isEnabled()) << name;
                EXPECT_TRUE(Button("IDC_USEASCENTER")->isEnabled());
            }
        }

        // "&Use as CenterFrq" makes the marker the operating point.
        Click("IDC_USEASCENTER");
        // The operating point takes the marker's frequency within 0.01 Hz and its phase within 1.5
        // degrees.
        EXPECT_NEAR(model->GetCenterFrq(), Field("IDC_MARKERFRQ")->GetValue(), 0.01);
        EXPECT_NEAR(model->GetPhaseShift() * RadToDeg, Field("IDC_MARKERPHASE")->GetValue(), 1.5);
        dialog.reset();
    }
}

TEST_F(SweepFlow, MeasureFollowsTheOperatingMode)
{
    MakeModel(CTarvik::ModeSelfExciting);
    Open();
    // No events are processed between SetOpMode and the checks, so the button follows the mode
    // within the call itself.
    EXPECT_FALSE(Button("IDC_MEASURE")->isEnabled());
    const struct {
        unsigned mode;
        bool enabled;
    } steps[] = {{1, true}, {0, false}, {2, true}, {3, true}, {0, false}};
    for (const auto& step : steps) {
        model->SetOpMode(step.mode);
        EXPECT_EQ(Button("IDC_MEASURE")->isEnabled(), step.enabled) << step.mode;
    }
}

TEST_F(SweepFlow, ClosingEndsAPlainSweepButNotASearch)
{
    struct Case {
        const char* name;
        bool search;
        bool runsAfterClose;
    };
    const Case cases[] = {{"sweep", false, false}, {"search", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeModel();
        Open();
        Click(c.search ? "IDC_AUTOSEARCH" : "IDC_MEASURE");
        // After 100 ms, both the plain sweep and the search's sweep are still running.
        Advance(100);
        ASSERT_TRUE(model->IsSearching());
        ids.clear();
        dialog->reject();  // "Cl&ose", Escape and the close box end here
        // Closing aborts a plain sweep, but a search keeps sweeping after the dialog is gone.
        EXPECT_EQ(model->IsSearching(), c.runsAfterClose);
        EXPECT_EQ(model->IsSearchActive(), c.search);
        EXPECT_FALSE(plotTimers->IsArmed(CFreqSweepDlg::PlotTimerId));
        // The closed dialog no longer follows the model.
        Advance(1000);
        EXPECT_FALSE(dialog->IsSweepDisplayed());
        dialog.reset();
        // The search left running is aborted by hand, so the next case and teardown start idle.
        if (c.search) {
            model->AbortSearch();
            EXPECT_FALSE(model->IsSearchActive());
        }
    }
}

TEST_F(SweepFlow, EventsFromTheSweepThreadAreHandledOnTheDialogsThread)
{
    MakeModel();
    Open();
    Click("IDC_MEASURE");
    ASSERT_TRUE(dialog->IsSweepDisplayed());
    // A stop announced from another thread changes no widget there...
    std::thread other([this] { model->Notify(CTarvik::EventSweepStopped); });
    other.join();
    EXPECT_TRUE(dialog->IsSweepDisplayed());
    EXPECT_EQ(Button("IDC_MEASURE")->text(), CFreqSweepDlg::AbortSweepText);
    // ...but once the dialog's thread handles its queue.
    QCoreApplication::processEvents();
    EXPECT_FALSE(dialog->IsSweepDisplayed());
    EXPECT_EQ(Button("IDC_MEASURE")->text(), CFreqSweepDlg::MeasureText);
    // The notification did not stop the model's sweep, so it is aborted before teardown.
    model->AbortFreqSweep();
}

TEST_F(SweepFlow, SearchesThatFindNothingLeaveTheMarkerAlone)
{
    MakeModel();
    SetRange(96000.0, 104000.0, 1000.0, 20);
    Open();
    Click("IDC_MEASURE");
    ASSERT_TRUE(RunSweep());
    const CDataPoint* point = dialog->AmplitudeChart().Chart().Data().Series(0)->Point(3);
    // Emitting the signal directly selects point 3 (96000 + 3 * 1000 = 99000 Hz) without a shown
    // chart or a mouse click.
    emit dialog->AmplitudeChart().pointDoubleClicked(*point);
    const double markerFrq = Field("IDC_MARKERFRQ")->GetValue();
    const double markerAmpl = Field("IDC_MARKERAMPL")->GetValue();
    const double markerPhase = Field("IDC_MARKERPHASE")->GetValue();
    ASSERT_EQ(markerFrq, point->m_x);

    // Mode 0 scans for lock without a sweep; the box sits off its resonance.
    model->SetOpMode(CTarvik::ModeSelfExciting);
    // The centre sits at 300 kHz, outside both search ranges tried below: 150-160 kHz runs to the
    // end and is not found, while 150-400 kHz is aborted after 100 ms.
    model->SetCenterFrq(300000.0);
    struct Case {
        const char* name;
        double end;
        bool abort;
        std::int32_t result;
    };
    const Case cases[] = {
        {"not found", 160000.0, false, CTarvik::SearchNotFound},
        {"aborted", 400000.0, true, CTarvik::SearchAborted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The end is set before the start, so the range never passes through a start above its
        // end; setting 150 kHz first would put it above the earlier 104 kHz end.
        model->SetSearchEndFrq(c.end);
        model->SetSearchStartFrq(150000.0);
        searchResults.clear();
        Click("IDC_AUTOSEARCH");
        ASSERT_TRUE(model->IsSearchActive());
        EXPECT_EQ(Button("IDC_AUTOSEARCH")->text(), CFreqSweepDlg::AbortSearchText);
        if (c.abort) {
            Advance(100);
            Click("IDC_AUTOSEARCH");
        }
        // The result arrives as an EventSearchFinished record, caught by the fixture; the wait is
        // bounded at 10 s of manual time.
        ASSERT_TRUE(RunUntil([this] { return !searchResults.empty(); }, 10000));
        EXPECT_EQ(searchResults[0], c.result);
        EXPECT_EQ(Button("IDC_AUTOSEARCH")->text(), CFreqSweepDlg::AutoSearchText);
        // A search that ends without finding anything leaves the earlier marker, and its enabled
        // fields, as they were.
        EXPECT_EQ(Field("IDC_MARKERFRQ")->GetValue(), markerFrq);
        EXPECT_EQ(Field("IDC_MARKERAMPL")->GetValue(), markerAmpl);
        EXPECT_EQ(Field("IDC_MARKERPHASE")->GetValue(), markerPhase);
        for (const char* name : {"IDC_MARKERFRQ", "IDC_MARKERAMPL", "IDC_MARKERPHASE"})
            EXPECT_TRUE(Field(name)->isEnabled()) << name;
    }
}

TEST_F(SweepFlow, AStepRefusedDuringTheSweepIsUndoneAtItsEnd)
{
    MakeModel();
    Open();
    CEntryField* stepTime = Field("IDC_STEPTIME");
    stepTime->StepUp();    // 20 -> 40 ms, applied 100 ms later...
    Click("IDC_MEASURE");  // ...but the sweep starts first
    Advance(200);
    // The pending change reaches the model while the sweep runs, and the model keeps 20 ms.
    EXPECT_EQ(model->GetSearchStepTime(), 20);
    ASSERT_TRUE(RunSweep());
    // At the sweep's end, the field reloads the model's 20 ms and drops its modified flag, so the
    // refused edit is not applied later.
    EXPECT_EQ(stepTime->GetValue(), 20.0);
    EXPECT_FALSE(stepTime->IsModified());
}
