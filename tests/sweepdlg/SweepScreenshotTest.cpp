#include "SweepDlgFixture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <cmath>

// The sweep dialog as a user sees it after two sweeps and an opened file,
// with the marker on the peak, grabbed at the scale the process runs at
// (ctest runs this suite at 100 % and again with QT_SCALE_FACTOR=2). Writes
// the picture when SWEEPDLG_SCREENSHOT_DIR names a folder.
class SweepScreenshot : public SweepDlgFixture {
protected:
    void SetUp() override
    {
        SweepDlgFixture::SetUp();
        CSimConfig config = DefaultBox();
        config.q = 400.0;
        MakeModel(CTarvik::ModeConstantAmplitude, config);
        SetRange(99500.0, 100500.0, 2.0, 20);
        Open();
        dialog->show();
        QCoreApplication::processEvents();
    }

    // A saved sweep of a resonance 60 Hz higher, to open as an overlay.
    QString ShiftedFile(const QTemporaryDir& dir)
    {
        const QString path = dir.filePath("cantilever-b.csv");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        for (int i = 0; i <= 500; ++i) {
            const double f = 99500.0 + 2.0 * i;
            const double r = f / 100060.0;
            const double a = 0.42 / 400 / std::sqrt((1 - r * r) * (1 - r * r) + (r / 400) * (r / 400));
            const double phase = -std::atan2(r / 400, 1 - r * r) * 180 / M_PI;
            file.write(QStringLiteral("%1;%2;%3\r\n").arg(f).arg(a).arg(phase).toLatin1());
        }
        return path;
    }
};

TEST_F(SweepScreenshot, TextsFitTheirControlsAndTheFitShowsAtThePeak)
{
    for (int i = 0; i < 2; ++i) {
        Click("IDC_MEASURE");
        ASSERT_TRUE(RunSweep());
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dialog->OpenSweep(ShiftedFile(dir)));
    const CDataSeries& data = *dialog->AmplitudeChart().Chart().Data().Series(0);
    int peak = 0;
    for (int i = 0; i < data.Count(); ++i)
        if (data.Point(i)->m_y > data.Point(peak)->m_y)
            peak = i;
    emit dialog->AmplitudeChart().pointDoubleClicked(*data.Point(peak));
    QCoreApplication::processEvents();

    const QImage image = dialog->grab().toImage();
    const double ratio = image.devicePixelRatio();
    EXPECT_EQ(image.size(), dialog->size() * ratio);

    // Every text fits its control: nothing clipped at this scale.
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        if (button->isHidden() || button->text().isEmpty())
            continue;
        SCOPED_TRACE(button->objectName().toStdString());
        EXPECT_LE(button->sizeHint().width(), button->width()) << button->text().toStdString();
    }
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        if (label->isHidden() || label->text().isEmpty() || label->wordWrap())
            continue;
        SCOPED_TRACE(label->objectName().toStdString());
        const QRect text = label->fontMetrics().boundingRect(label->text().remove('&'));
        EXPECT_LE(text.width(), label->contentsRect().width()) << label->text().toStdString();
    }
    for (CEntryField* field : dialog->findChildren<CEntryField*>()) {
        SCOPED_TRACE(field->objectName().toStdString());
        EXPECT_LE(field->fontMetrics().horizontalAdvance(field->text()), field->width() - 8)
            << field->text().toStdString();
    }
    // The fit read-out shows f0 and Q in its label.
    const QString fit = Find<QLabel>("IDC_FITTEXT")->text();
    EXPECT_TRUE(fit.startsWith("f0 ") && fit.contains(" Hz\nQ ")) << fit.toStdString();

    // In the picture: the fitted curve's green beside the red data near the
    // peak, and the marker line through it.
    const CChartWnd& wnd = dialog->AmplitudeChart().Chart();
    const QPoint peakAt = wnd.mapTo(dialog.get(), QPoint(wnd.Scale().ValueToX(data.Point(peak)->m_x),
                                                         wnd.Scale().ValueToY(data.Point(peak)->m_y)));
    const QRect nearPeak = QRect(peakAt - QPoint(30, 10), QSize(60, 60));
    int green = 0, red = 0, marker = 0;
    for (int y = nearPeak.top(); y <= nearPeak.bottom(); ++y)
        for (int x = nearPeak.left(); x <= nearPeak.right(); ++x) {
            const QColor c = image.pixelColor(QPoint(x, y) * ratio);
            green += c.green() > 120 && c.red() < 90 && c.blue() < 90;
            red += c.red() > 190 && c.green() < 90 && c.blue() < 90;
            marker += c == QColor(0, 0, 128);
        }
    EXPECT_GT(green, 10);
    EXPECT_GT(red, 10);
    EXPECT_GT(marker, 5);

    const QString out = qEnvironmentVariable("SWEEPDLG_SCREENSHOT_DIR");
    if (!out.isEmpty()) {
        QDir().mkpath(out);
        const QString name = QStringLiteral("/sweep-view-%1pct.png").arg(std::lround(ratio * 100));
        EXPECT_TRUE(image.save(out + name));
    }
}
