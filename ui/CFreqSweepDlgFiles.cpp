// The sweep dialog's files: the sweep shown saved as text, both charts saved
// as a picture, and saved sweeps opened as overlays.

#include "CFreqSweepDlg.h"

#include "CFreqChart.h"
#include "CSweepFile.h"
#include "CSweepFitter.h"
#include "IUserPrompts.h"
#include "NumberText.h"
#include "ui_CFreqSweepDlg.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSvgGenerator>

#include <string>

namespace {

// Legacy lines of a record, each through the sweep file's own line format.
bool WriteLegacy(const QString& path, const SweepRecord& record)
{
    std::string text;
    for (std::size_t i = 0; i < record.Size(); ++i)
        text += CSweepFile::FormatLine(record.frequencies[i], record.amplitudes[i], record.phases[i]);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.data(), qint64(text.size()));
    return file.commit();
}

// Lines "frequency;amplitude;phase in degrees"; "#" comment lines and a
// column-name line are skipped. Empty with `error` set when a line is bad.
SweepRecord ReadSweep(const QString& path, QString& error)
{
    SweepRecord record;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return {};
    }
    int lineNumber = 0;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        ++lineNumber;
        if (line.isEmpty() || line.startsWith('#') || (record.Size() == 0 && line.startsWith("Frequency")))
            continue;
        const QList<QByteArray> fields = line.split(';');
        std::optional<double> values[3];
        bool ok = fields.size() == 3;
        for (int i = 0; ok && i < 3; ++i)
            ok = (values[i] = NumberText::ParseDouble(fields[i].trimmed().toStdString())).has_value();
        if (!ok) {
            error = QStringLiteral("line %1 is not \"frequency;amplitude;phase\"").arg(lineNumber);
            return {};
        }
        record.frequencies.push_back(*values[0]);
        record.amplitudes.push_back(*values[1]);
        record.phases.push_back(*values[2] * std::numbers::pi / 180.0);
    }
    if (record.Size() == 0)
        error = QStringLiteral("it holds no samples");
    return record;
}

}  // namespace

void CFreqSweepDlg::OnSave()
{
    const CSweepSession::Trace* current = m_session->CurrentTrace();
    if (!current || current->record.Size() == 0) {
        m_prompts.ShowMessage(this, QString::fromLatin1(NothingToSaveText), IUserPrompts::Icon::Information);
        return;
    }
    const QString path = m_prompts.GetSaveFileName(
        this, m_saveDirectory, QStringLiteral("Comma separated value (*.csv)"), QStringLiteral("csv"));
    if (path.isEmpty())
        return;
    // What is shown is what is written: the current sweep of the session.
    if (WriteLegacy(path, current->record))
        m_saveDirectory = QFileInfo(path).absolutePath();
    else
        m_prompts.ShowMessage(this, QStringLiteral("An error occured on writing to:\n") + path);
}

void CFreqSweepDlg::OnSaveImage()
{
    const QString path = m_prompts.GetSaveFileName(
        this, m_saveDirectory, QStringLiteral("PNG image (*.png);;SVG image (*.svg)"), QStringLiteral("png"));
    if (path.isEmpty())
        return;
    if (SaveImage(path))
        m_saveDirectory = QFileInfo(path).absolutePath();
    else
        m_prompts.ShowMessage(this, QStringLiteral("An error occured on writing to:\n") + path);
}

bool CFreqSweepDlg::SaveImage(const QString& path)
{
    // Both charts at their size on screen, amplitude above phase.
    const QSize top = m_amplitudeChart->size();
    const QSize bottom = m_phaseChart->size();
    const QSize whole(std::max(top.width(), bottom.width()), top.height() + bottom.height());
    if (QFileInfo(path).suffix().compare(QStringLiteral("svg"), Qt::CaseInsensitive) == 0) {
        QSvgGenerator svg;
        svg.setFileName(path);
        svg.setSize(whole);
        svg.setViewBox(QRect(QPoint(0, 0), whole));
        svg.setTitle(windowTitle());
        QPainter painter;
        if (!painter.begin(&svg))
            return false;
        m_amplitudeChart->PaintVector(painter, top);
        painter.translate(0, top.height());
        m_phaseChart->PaintVector(painter, bottom);
        return painter.end() && QFileInfo(path).size() > 0;
    }
    QImage image(whole, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    m_amplitudeChart->PaintAll(painter);
    painter.translate(0, top.height());
    m_phaseChart->PaintAll(painter);
    painter.end();
    return image.save(path, "PNG");
}

void CFreqSweepDlg::OnOpen()
{
    const QString path = m_prompts.GetOpenFileName(
        this, m_saveDirectory, QStringLiteral("Sweep files (*.csv *.txt);;All files (*)"));
    if (!path.isEmpty())
        OpenSweep(path);
}

bool CFreqSweepDlg::OpenSweep(const QString& path)
{
    QString error;
    SweepRecord record = ReadSweep(path, error);
    if (!error.isEmpty()) {
        m_prompts.ShowMessage(
            this, QStringLiteral("Cannot read the sweep in:\n") + path + QStringLiteral("\n") + error,
            IUserPrompts::Icon::Exclamation);
        return false;
    }
    CSweepSession::Trace trace;
    trace.name = QFileInfo(path).fileName();
    trace.record = std::move(record);
    trace.fit = CSweepFitter::Fit(trace.record);
    m_session->AddOpened(std::move(trace));
    m_saveDirectory = QFileInfo(path).absolutePath();
    FillOverlayList();
    ShowTraces();
    return true;
}
