// The sweep dialog's files: the sweep shown saved as text, both charts saved
// as a picture, and saved sweeps opened as overlays.

#include "CFreqSweepDlg.h"

#include "CFreqChart.h"
#include "CResonanceFit.h"
#include "CSweepFile.h"
#include "CSweepFileHeader.h"
#include "CTarvik.h"
#include "IUserPrompts.h"
#include "ui_CFreqSweepDlg.h"

#include "CFileTarget.h"

#include <QBuffer>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSvgGenerator>

#include <ctime>
#include <string>

void CFreqSweepDlg::OnSave()
{
    const CSweepSession::Trace* current = m_session->CurrentTrace();
    // A missing trace and an empty one are both refused here; the header code below relies on
    // this, since it reads the record's first frequency with front().
    if (!current || current->record.Size() == 0) {
        m_prompts.ShowMessage(this, QString::fromLatin1(NothingToSaveText), IUserPrompts::Icon::Information);
        return;
    }
    const QString path = m_prompts.GetSaveFileName(
        this, m_saveDirectory, QStringLiteral("Comma separated value (*.csv)"), QStringLiteral("csv"));
    // An empty path means the user cancelled the file dialog, so nothing is written and the save
    // folder stays as it was.
    if (path.isEmpty())
        return;
    // What is shown is what is written: the current sweep of the session.
    // The header describes the instrument when the sweep is the model's own.
    const bool headered = m_ui->IDC_SAVEHEADER->isChecked();
    // In Legacy format the header is left default-constructed and is passed to the writer unused.
    const CSweepFile::Format format = headered ? CSweepFile::Format::Header : CSweepFile::Format::Legacy;
    SweepHeader header;
    // The model's own header is used only for a trace not read from a file whose record equals the
    // model's current record; any other trace gets a header built from its first frequency, its
    // sample count, its fit and the model's wall time.
    if (headered && !current->fromFile && current->record == m_model->GetSweepRecord()) {
        header = m_model->GetSweepFileHeader();
    } else if (headered) {
        CSweepFileHeader::Info info;
        info.savedAt = m_model->WallTimeNow();
        info.sweepStartFrq = current->record.frequencies.front();
        info.sweepSamples = unsigned(current->record.Size());
        info.fit = current->fit;
        header = CSweepFileHeader::Make(info);
    }
    const CSweepFile::SaveResult result =
        CSweepFile::Write(QFile::encodeName(path).toStdString(), current->record, format, header);
    // The folder is remembered only after a successful write, and the message shows the path the
    // writer reports, not the one typed.
    if (result.status == CSweepFile::SaveStatus::Written) {
        m_saveDirectory = QFileInfo(path).absolutePath();
        ShowDone(QStringLiteral("%1 samples saved to %2")
                     .arg(current->record.Size())
                     .arg(QFile::decodeName(QByteArray::fromStdString(result.path))));
    } else {
        // The failure message is WriteErrorText, then the chosen path, then ": " and the writer's
        // reason.
        m_prompts.ShowMessage(this, QString::fromLatin1(WriteErrorText) + path + QStringLiteral(": ") +
                                        QString::fromStdString(result.reason));
    }
}

void CFreqSweepDlg::ShowDone(const QString& text)
{
    // The progress line tells until the next change of the sweep rewrites it.
    m_ui->IDC_PROGRESSTEXT->setText(text);
}

void CFreqSweepDlg::OnSaveImage()
{
    const QString path = m_prompts.GetSaveFileName(
        this, m_saveDirectory, QStringLiteral("PNG image (*.png);;SVG image (*.svg)"), QStringLiteral("png"));
    if (path.isEmpty())
        return;
    QString reason;
    if (SaveImage(path, &reason)) {
        m_saveDirectory = QFileInfo(path).absolutePath();
        ShowDone(QStringLiteral("Image saved to %1").arg(path));
    } else {
        m_prompts.ShowMessage(this,
                              QString::fromLatin1(WriteErrorText) + path + QStringLiteral(": ") + reason);
    }
}

// Drawing into a QBuffer first means a failed drawing never touches the file on disk.
bool CFreqSweepDlg::SaveImage(const QString& path, QString* reason)
{
    // Drawn into memory, then written like a sweep file (CFileTarget): the
    // same refusals, an atomic replacement and the system's reason.
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    QString problem;
    // When drawing fails, the drawing problem becomes the reason and no file is written.
    if (!DrawImage(path, bytes, problem)) {
        if (reason)
            *reason = problem;
        return false;
    }
    const QByteArray& drawn = bytes.data();
    const CFileTarget::Result result =
        CFileTarget::Write(QFile::encodeName(path).toStdString(),
                           std::string_view(drawn.constData(), std::size_t(drawn.size())));
    // The writer's reason is copied even when the write succeeds, so on success *reason holds
    // whatever the writer reported.
    if (reason)
        *reason = QString::fromStdString(result.reason);
    return result.status == CFileTarget::Status::Written;
}

bool CFreqSweepDlg::DrawImage(const QString& path, QIODevice& out, QString& problem)
{
    // Both charts at their size on screen, amplitude above phase.
    const QSize top = m_amplitudeChart->size();
    const QSize bottom = m_phaseChart->size();
    // For example, an amplitude chart of 600x300 and a phase chart of 580x250 give a 600x550
    // picture; the narrower chart leaves a strip to its right.
    const QSize whole(std::max(top.width(), bottom.width()), top.height() + bottom.height());
    // The suffix is compared without case, so "sweep.SVG" is drawn as SVG; any other suffix, or
    // none, gives a PNG.
    if (QFileInfo(path).suffix().compare(QStringLiteral("svg"), Qt::CaseInsensitive) == 0) {
        QSvgGenerator svg;
        svg.setOutputDevice(&out);
        svg.setSize(whole);
        // The view box matches the size, so one SVG unit is one screen pixel of the charts.
        svg.setViewBox(QRect(QPoint(0, 0), whole));
        svg.setTitle(windowTitle());
        QPainter painter;
        if (!painter.begin(&svg)) {
            problem = QStringLiteral("cannot draw the SVG image");
            return false;
        }
        m_amplitudeChart->PaintVector(painter, top);
        // Moving down by the amplitude chart's height puts the phase chart directly beneath it.
        painter.translate(0, top.height());
        m_phaseChart->PaintVector(painter, bottom);
        // The result of end() is the result of the whole SVG drawing.
        return painter.end();
    }
    QImage image(whole, QImage::Format_RGB32);
    // The white fill gives the uncovered strip beside the narrower chart a defined colour.
    image.fill(Qt::white);
    QPainter painter(&image);
    m_amplitudeChart->PaintAll(painter);
    painter.translate(0, top.height());
    m_phaseChart->PaintAll(painter);
    painter.end();
    // The image is always encoded as PNG here, whatever the suffix, because only "svg" picks the
    // other branch.
    QImageWriter writer(&out, "png");
    if (!writer.write(image)) {
        problem = writer.errorString();
        return false;
    }
    return true;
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
    // A file that cannot be read changes nothing: it is reported to the user and the session, save
    // folder and charts stay untouched.
    CSweepFile::ReadResult read = CSweepFile::Read(QFile::encodeName(path).toStdString());
    if (!read.ok) {
        m_prompts.ShowMessage(this,
                              QStringLiteral("Cannot read the sweep in:\n") + path + QStringLiteral("\n") +
                                  QString::fromStdString(read.error),
                              IUserPrompts::Icon::Exclamation);
        return false;
    }
    CSweepSession::Trace trace;
    // The trace is named by the file name without its folder.
    trace.name = QFileInfo(path).fileName();
    trace.record = std::move(read.record);
    const SweepRecord& r = trace.record;
    // The fit is computed anew from the file's samples when it is opened.
    trace.fit = CResonanceFit::Fit(r.frequencies, r.amplitudes, r.phases);
    m_session->AddOpened(std::move(trace));
    m_saveDirectory = QFileInfo(path).absolutePath();
    // The overlay list is refilled before the traces are redrawn, so both show the newly added
    // trace.
    FillOverlayList();
    ShowTraces();
    return true;
}
