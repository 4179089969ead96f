/*
 * Builds the recorder window and keeps it in step with the model. Start parses the rate and
 * duration, asks CTarvik to start recording and resets the chart. A 100 ms timer calls Feed, which
 * copies new samples from the recorder's ring into the strip chart, updates the counts line and
 * the Start/Stop buttons, and notices when a recording ends. m_next, the index of the next sample
 * the chart needs, is shared by Start and Feed. CSV export and the noise spectrum read recent
 * samples from the model, apart from the chart.
 */
#include "CRecorderDlg.h"

#include "CNoiseSpectrumDlg.h"
#include "CRecordingCsv.h"
#include "CStripChart.h"
#include "CTarvik.h"
#include "QuantityText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Chart spans in seconds, one for each entry of kSpanNames at the same index, so the combo box
// index selects from both.
const double kSpans[] = {10.0, 60.0, 600.0, 3600.0};
const char* const kSpanNames[] = {"10 s", "1 min", "10 min", "1 h"};

}  // namespace

CRecorderDlg::CRecorderDlg(CTarvik& model, QWidget* parent) : QDialog(parent), m_model(model)
{
    setWindowTitle(tr("Recorder"));
    m_chart = new CStripChart(this);
    m_rate = new QLineEdit(QStringLiteral("2k"), this);
    m_duration = new QLineEdit(QStringLiteral("60 s"), this);
    m_file = new QLineEdit(this);
    m_file->setPlaceholderText(tr("HDF5 file (empty: view only)"));
    auto* browse = new QPushButton(tr("..."), this);
    m_start = new QPushButton(tr("Start"), this);
    m_stop = new QPushButton(tr("Stop"), this);
    m_span = new QComboBox(this);
    for (const char* name : kSpanNames)
        m_span->addItem(QString::fromLatin1(name));
    // Index 1 is the one-minute span, matching SetSpan(kSpans[1]) below.
    m_span->setCurrentIndex(1);
    m_follow = new QCheckBox(tr("Follow"), this);
    m_follow->setChecked(true);
    auto* marker = new QPushButton(tr("Marker..."), this);
    auto* csv = new QPushButton(tr("Export CSV..."), this);
    auto* spectrum = new QPushButton(tr("Noise spectrum..."), this);
    m_status = new QLabel(this);
    m_message = new QLabel(this);
    m_message->setWordWrap(true);

    auto* controls = new QGridLayout;
    controls->addWidget(new QLabel(tr("Rate [S/s]"), this), 0, 0);
    controls->addWidget(m_rate, 0, 1);
    controls->addWidget(new QLabel(tr("Duration (0: until stopped)"), this), 0, 2);
    controls->addWidget(m_duration, 0, 3);
    controls->addWidget(new QLabel(tr("File"), this), 1, 0);
    controls->addWidget(m_file, 1, 1, 1, 3);
    controls->addWidget(browse, 1, 4);
    auto* buttons = new QHBoxLayout;
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_start, m_stop, m_span, m_follow, marker, csv, spectrum})
        buttons->addWidget(w);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addLayout(buttons);
    layout->addWidget(m_chart, 1);
    layout->addWidget(m_status);
    layout->addWidget(m_message);

    connect(browse, &QPushButton::clicked, this, [this] {
        const QString path =
            QFileDialog::getSaveFileName(this, tr("Record to"), QString(), tr("HDF5 (*.h5)"));
        if (!path.isEmpty())
            m_file->setText(path);
    });
    connect(m_start, &QPushButton::clicked, this, &CRecorderDlg::Start);
    connect(m_stop, &QPushButton::clicked, this, &CRecorderDlg::Stop);
    connect(m_span, &QComboBox::currentIndexChanged, this,
            [this](int i) { m_chart->SetSpan(kSpans[std::clamp(i, 0, 3)]); });
    connect(m_follow, &QCheckBox::toggled, m_chart, &CStripChart::SetFollow);
    connect(marker, &QPushButton::clicked, this, &CRecorderDlg::AddMarker);
    connect(csv, &QPushButton::clicked, this, &CRecorderDlg::ExportCsv);
    connect(spectrum, &QPushButton::clicked, this, &CRecorderDlg::OpenSpectrum);
    m_chart->SetSpan(kSpans[1]);

    m_feed = new QTimer(this);
    connect(m_feed, &QTimer::timeout, this, &CRecorderDlg::Feed);
    m_feed->start(kFeedMs);
    resize(900, 560);
    // Feeding once now fills the status line and the button states before the first timer tick.
    Feed();
}

QString CRecorderDlg::Message() const
{
    return m_message->text();
}

void CRecorderDlg::Start()
{
    // Each reading holds either a value or a refusal text, which is shown below.
    const QuantityText::Reading rate =
        QuantityText::Read(m_rate->text().toStdString(), "Hz", QuantityText::kTyped);
    QuantityText::Reading duration =
        QuantityText::Read(m_duration->text().toStdString(), "s", QuantityText::kTyped);
    if (!rate.value) {
        m_message->setText(tr("Rate: %1").arg(QString::fromStdString(rate.refusal)));
        return;
    }
    if (!duration.value) {
        m_message->setText(tr("Duration: %1").arg(QString::fromStdString(duration.refusal)));
        return;
    }
    // The model checks the rate, duration and file. Any refusal kind other than None changes only
    // the message.
    const CTarvik::Refusal refusal =
        m_model.StartRecording(*rate.value, *duration.value, m_file->text().toStdString());
    if (refusal.kind != CTarvik::Refusal::Kind::None) {
        m_message->setText(tr("Not started: %1").arg(QString::fromStdString(refusal.reason)));
        return;
    }
    // The chart restarts at the new rate and m_next restarts at sample 0, so the first Feed takes
    // the new recording from its start.
    m_chart->Reset(*rate.value);
    m_next = 0;
    m_recording = true;
    m_message->setText(tr("Recording."));
    Feed();
}

void CRecorderDlg::Stop()
{
    m_model.StopRecording();
    Feed();
}

void CRecorderDlg::Feed()
{
    const RecorderStatus s = m_model.GetRecorderStatus();
    // Nothing is copied while the recorder is Idle or has no ring.
    if (const CSampleRing* ring = m_model.GetRecorderRing(); ring && s.state != RecorderState::Idle) {
        // Start resets the chart itself. When m_recording is false, no sample has been taken yet
        // and the ring has samples, the chart is reset to the status rate first. After this feed
        // m_next is non-zero, so this reset happens only once.
        if (!m_recording && m_next == 0 && ring->Count() > 0)
            m_chart->Reset(s.rate);  // a recording another face started
        std::vector<RecorderSample> fresh;
        // At most 2^20 samples are taken per feed. first is the index of the first sample copied,
        // which the chart uses to place them; for example, first 2000 with 300 samples makes
        // m_next 2300.
        const std::uint64_t first = ring->CopyFrom(m_next, std::size_t{1} << 20, fresh);
        if (!fresh.empty()) {
            m_chart->Append(fresh, first);
            m_next = first + fresh.size();
            m_chart->update();  // one repaint per feed, however many samples came
        }
    }
    const RecorderCounts& c = s.counts;
    m_status->setText(tr("%1: %2 samples, %3 s; late %4, lost %5, paused %6, no box %7; in the file %8")
                          .arg(QString::fromLatin1(RecorderStateName(s.state)))
                          .arg(c.samples)
                          .arg(s.elapsedS, 0, 'f', 1)
                          .arg(c.late)
                          .arg(c.lost)
                          .arg(c.paused)
                          .arg(c.noBox)
                          .arg(c.written));
    const bool running = s.state == RecorderState::Recording;
    // Only Start sets m_recording, so the model's closing message is shown once, when a recording
    // started here stops running.
    if (m_recording && !running) {
        m_recording = false;
        m_message->setText(QString::fromStdString(s.message));
    }
    // Start is enabled in every state other than Recording.
    m_start->setEnabled(!running);
    m_stop->setEnabled(running);
}

void CRecorderDlg::AddMarker()
{
    bool ok = false;
    const QString note =
        QInputDialog::getText(this, tr("Marker"), tr("Note:"), QLineEdit::Normal, QString(), &ok);
    if (ok)
        m_chart->AddMarker(note);
}

void CRecorderDlg::ExportCsv()
{
    const RecorderStatus s = m_model.GetRecorderStatus();
    // The row count is the span in view times the current rate, capped at CRecordingCsv::kMaxRows;
    // for example, 60 s at 2000 S/s asks for 120000 samples before the cap.
    const auto count =
        static_cast<std::size_t>(std::min(m_chart->Span() * s.rate, double(CRecordingCsv::kMaxRows)));
    std::uint64_t first = 0;
    // first receives the index of the first returned sample and goes to the writer with them.
    const std::vector<RecorderSample> samples = m_model.GetRecentSamples(count, first);
    if (samples.empty()) {
        m_message->setText(tr("Nothing recorded to export."));
        return;
    }
    const QString path = QFileDialog::getSaveFileName(this, tr("Export trace"), QString(), tr("CSV (*.csv)"));
    if (path.isEmpty())
        return;
    RecordingHeader header = m_model.GetRecordingHeader();
    // The header's rate is replaced by the rate from the status.
    header.rate = s.rate;
    const CFileTarget::Result result = CRecordingCsv::Write(path.toStdString(), samples, first, header);
    m_message->setText(
        result.status == CFileTarget::Status::Written
            ? tr("%1 samples written to %2").arg(samples.size()).arg(QString::fromStdString(result.path))
            : tr("Not written: %1").arg(QString::fromStdString(result.reason)));
}

void CRecorderDlg::OpenSpectrum()
{
    // The spectrum dialog is created on first use as a child of this one and then kept, and each
    // open recomputes it with Refresh.
    if (!m_spectrum)
        m_spectrum = new CNoiseSpectrumDlg(m_model, this);
    m_spectrum->Refresh();
    m_spectrum->show();
    m_spectrum->raise();
}
