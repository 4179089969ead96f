#include "SweepDlgFixture.h"

#include "CSweepFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

// Near the box's tuning limits the sweep's samples do not sit on the range
// the fields show: the plot, the marker and the saved file all place them
// where the sweep measured them.

namespace {

constexpr double kQuantum = 24000000.0 / 4294967296.0;

struct LimitCase {
    const char* name;
    double start;
    double end;
    double step;
    double sweepStart;  // where the box really starts (lock range 0)
    unsigned samples;
};

void PrintTo(const LimitCase& c, std::ostream* os)
{
    *os << c.name;
}

class SweepTuningLimits : public SweepDlgFixture, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(SweepTuningLimits, PlotMarkerAndFilePlaceSamplesWhereTheyWereMeasured)
{
    const LimitCase& c = GetParam();
    MakeModel();
    model->SetLockRange(0);
    SetRange(c.start, c.end, c.step, 20);
    Open();
    dialog->resize(1000, 600);
    dialog->show();
    Click("IDC_MEASURE");
    ASSERT_TRUE(RunSweep());

    const unsigned n = model->GetSweepCount();
    ASSERT_EQ(n, c.samples);
    const double start = model->GetSweepStartFrq();
    const double step = model->GetSweepStepFrq();
    EXPECT_NEAR(start, c.sweepStart, kQuantum);
    ASSERT_EQ(dialog->PlottedCount(), n);

    // Plotted at the sweep's own frequencies, inside the frequency axis.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("limits.csv");
    prompts.saveFileNames.push_back(path);
    Click("IDC_SAVE");
    ASSERT_TRUE(prompts.messages.empty());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    std::istringstream lines(file.readAll().toStdString());

    // Each point where the box was tuned: within half a tuning step of
    // start + i * step.
    const SweepRecord record = model->GetSweepRecord();
    for (CFreqChart* chart : {&dialog->AmplitudeChart(), &dialog->PhaseChart()}) {
        const CDataSeries& series = *chart->Chart().Data().Series(0);
        const C2DScale& scale = chart->Chart().Scale();
        ASSERT_EQ(series.Count(), int(n));
        for (unsigned i = 0; i < n; ++i) {
            const double x = series.Point(int(i))->m_x;
            EXPECT_DOUBLE_EQ(x, record.frequencies[i]) << i;
            EXPECT_NEAR(x, start + i * step, kQuantum / 2) << i;
            EXPECT_GE(x, scale.XMin()) << i;
            EXPECT_LE(x, scale.XMax()) << i;
        }
    }
    // The file's frequency column is the plotted one, line for line.
    const CDataSeries& amplitude = *dialog->AmplitudeChart().Chart().Data().Series(0);
    std::string line;
    unsigned i = 0;
    while (std::getline(lines, line)) {
        ASSERT_LT(i, n);
        const double x = amplitude.Point(int(i))->m_x;
        EXPECT_EQ(line + "\n",
                  CSweepFile::FormatLine(x, model->GetSweepValue(i, 0), model->GetSweepValue(i, 1)))
            << "line " << i;
        ++i;
    }
    EXPECT_EQ(i, n);

    // A double-click on the first and the last point picks their samples.
    for (const unsigned k : {0u, n - 1}) {
        SCOPED_TRACE(k);
        const CDataPoint* point = amplitude.Point(int(k));
        ASSERT_FALSE(point->m_hitRegion.isEmpty());
        QTest::mouseDClick(&dialog->AmplitudeChart().Chart(), Qt::LeftButton, Qt::NoModifier,
                           point->m_hitRegion.center());
        EXPECT_EQ(Field("IDC_MARKERFRQ")->GetValue(), point->m_x);
        EXPECT_EQ(Field("IDC_MARKERAMPL")->GetValue(), model->GetSweepValue(k, 0));
    }
}

constexpr double kLowest = 9260.0 + 366.2109375 / 2;

INSTANTIATE_TEST_SUITE_P(
    Cases, SweepTuningLimits,
    ::testing::Values(LimitCase{"StartBelowTheLowestFrequency", 9300.0, 9600.0, 10.0, kLowest, 16},
                      LimitCase{"RangeBelowTheLowestFrequency", 9300.0, 9400.0, 10.0, kLowest, 1},
                      LimitCase{"EndAboveTheHighestFrequency", 2499500.0, 2500000.0, 50.0, 2499500.0, 7}),
    [](const ::testing::TestParamInfo<LimitCase>& param) { return param.param.name; });

}  // namespace
