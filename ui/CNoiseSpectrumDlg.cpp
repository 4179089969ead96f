/*
 * Computes a frequency-noise spectrum from the recorder's recent frequency-shift samples with
 * Welch's method and plots it against a thermal limit built from five entered parameters. The
 * constructor fills f0 and Q from the model's sweep fit when it is valid, and otherwise from the
 * centre frequency and a Q of 300. Compute runs Refresh, which stores m_spectrum. The CSV export
 * writes only that stored spectrum, so it has nothing until Compute has produced one, while the
 * image export grabs whatever the plot shows.
 */
#include "CNoiseSpectrumDlg.h"

#include "CFileTarget.h"
#include "CNoiseSpectrum.h"
#include "CSpectrumPlot.h"
#include "CTarvik.h"
#include "NumberText.h"

#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

QString Text(double value)
{
    return QString::fromStdString(NumberText::Shortest(value));
}

}  // namespace

CNoiseSpectrumDlg::CNoiseSpectrumDlg(CTarvik& model, QWidget* parent) : QDialog(parent), m_model(model)
{
    setWindowTitle(tr("Frequency-noise spectrum"));
    m_plot = new CSpectrumPlot(this);
    const ResonanceFitResult fit = model.GetSweepFit();
    m_f0 = new QLineEdit(Text(fit.valid ? fit.resonanceFrq : model.GetCenterFrq()), this);
    m_q = new QLineEdit(Text(fit.valid ? fit.quality : 300.0), this);
    m_amplitudeNm = new QLineEdit(QStringLiteral("10"), this);
    m_spring = new QLineEdit(QStringLiteral("40"), this);
    m_temperature = new QLineEdit(QStringLiteral("300"), this);
    m_message = new QLabel(this);
    auto* form = new QFormLayout;
    form->addRow(tr("f0 [Hz]"), m_f0);
    form->addRow(tr("Q"), m_q);
    form->addRow(tr("Amplitude [nm]"), m_amplitudeNm);
    form->addRow(tr("Spring constant [N/m]"), m_spring);
    form->addRow(tr("Temperature [K]"), m_temperature);
    auto* refresh = new QPushButton(tr("Compute"), this);
    auto* csv = new QPushButton(tr("Export CSV..."), this);
    auto* image = new QPushButton(tr("Export image..."), this);
    connect(refresh, &QPushButton::clicked, this, &CNoiseSpectrumDlg::Refresh);
    connect(csv, &QPushButton::clicked, this, &CNoiseSpectrumDlg::ExportCsv);
    connect(image, &QPushButton::clicked, this, &CNoiseSpectrumDlg::ExportImage);
    auto* side = new QVBoxLayout;
    side->addLayout(form);
    side->addWidget(refresh);
    side->addWidget(csv);
    side->addWidget(image);
    side->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(m_plot, 1);
    top->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_message);
    resize(860, 460);
}

double CNoiseSpectrumDlg::Field(QLineEdit* field, const char* name, bool& ok)
{
    const std::optional<double> value = NumberText::ParseDouble(field->text().trimmed().toStdString());
    // Rejects unparsable text, zero, negatives, NaN (the negated test fails for it) and infinity.
    if (!value || !(*value > 0.0) || !std::isfinite(*value)) {
        m_message->setText(tr("%1: \"%2\" is not a number above 0.").arg(QLatin1String(name), field->text()));
        // ok is only ever cleared, so one flag collects all five fields; the message names the
        // last bad field read.
        ok = false;
        return 0.0;
    }
    return *value;
}

void CNoiseSpectrumDlg::Refresh()
{
    std::uint64_t first = 0;
    // Up to 2^19 = 524288 of the most recent samples.
    const std::vector<RecorderSample> samples = m_model.GetRecentSamples(std::size_t{1} << 19, first);
    std::vector<double> shift;
    shift.reserve(samples.size());
    for (const RecorderSample& s : samples)
        shift.push_back(s.shift);
    const double rate = m_model.GetRecorderStatus().rate;
    // The segment length is derived from the sample count.
    m_spectrum = CNoiseSpectrum::Welch(shift.data(), shift.size(), rate,
                                       CNoiseSpectrum::DefaultSegmentLength(shift.size()));
    bool ok = true;
    const double f0 = Field(m_f0, "f0", ok);
    const double q = Field(m_q, "Q", ok);
    // Entered in nanometres and converted to metres here.
    const double amplitude = Field(m_amplitudeNm, "Amplitude", ok) * 1e-9;
    const double spring = Field(m_spring, "Spring constant", ok);
    const double temperature = Field(m_temperature, "Temperature", ok);
    // A bad field gives a limit of 0, yet the spectrum is still plotted, and Field's error message
    // stays in place of the segment summary.
    const double limit = ok ? CNoiseSpectrum::ThermalLimit(f0, q, amplitude, spring, temperature) : 0.0;
    m_plot->SetSpectrum(m_spectrum, m_model.OutputFilterBandwidth(m_model.GetOutputLP()), limit);
    if (!ok)
        return;
    // An empty density means Welch produced no segment.
    m_message->setText(m_spectrum.density.empty() ? tr("Too few samples without a gap for a spectrum.")
                                                  : tr("%1 segments of %2 samples, resolution %3 Hz.")
                                                        .arg(m_spectrum.segments)
                                                        .arg(m_spectrum.segmentLength)
                                                        .arg(m_spectrum.resolutionHz, 0, 'g', 3));
}

void CNoiseSpectrumDlg::ExportCsv()
{
    if (m_spectrum.density.empty()) {
        m_message->setText(tr("No spectrum to export."));
        return;
    }
    const QString path =
        QFileDialog::getSaveFileName(this, tr("Export spectrum"), QString(), tr("CSV (*.csv)"));
    if (path.isEmpty())
        return;
    // Semicolon-separated: a header, then one row per frequency bin.
    std::string text = "Frequency [Hz];Density [Hz/sqrt(Hz)]\n";
    for (std::size_t i = 0; i < m_spectrum.density.size(); ++i)
        text += NumberText::Shortest(m_spectrum.frequencies[i]) + ';' +
                NumberText::Shortest(m_spectrum.density[i]) + '\n';
    const CFileTarget::Result result = CFileTarget::Write(path.toStdString(), text);
    m_message->setText(result.status == CFileTarget::Status::Written
                           ? tr("Spectrum written to %1").arg(QString::fromStdString(result.path))
                           : tr("Not written: %1").arg(QString::fromStdString(result.reason)));
}

void CNoiseSpectrumDlg::ExportImage()
{
    const QString path = QFileDialog::getSaveFileName(this, tr("Export image"), QString(), tr("PNG (*.png)"));
    if (path.isEmpty())
        return;
    // grab renders the plot widget as shown. The image is written as PNG whatever extension the
    // chosen path has.
    const bool saved = m_plot->grab().save(path, "PNG");
    m_message->setText(saved ? tr("Image written to %1").arg(path)
                             : tr("The image could not be written to %1").arg(path));
}
