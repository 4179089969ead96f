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

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include <ctime>
#include <string>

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
    // The header describes the instrument when the sweep is the model's own.
    const bool headered = m_ui->IDC_SAVEHEADER->isChecked();
    const CSweepFile::Format format = headered ? CSweepFile::Format::Header : CSweepFile::Format::Legacy;
    SweepHeader header;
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
    if (result.status == CSweepFile::SaveStatus::Written)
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
    CSweepFile::ReadResult read = CSweepFile::Read(QFile::encodeName(path).toStdString());
    if (!read.ok) {
        m_prompts.ShowMessage(this,
                              QStringLiteral("Cannot read the sweep in:\n") + path + QStringLiteral("\n") +
                                  QString::fromStdString(read.error),
                              IUserPrompts::Icon::Exclamation);
        return false;
    }
    CSweepSession::Trace trace;
    trace.name = QFileInfo(path).fileName();
    trace.record = std::move(read.record);
    const SweepRecord& r = trace.record;
    trace.fit = CResonanceFit::Fit(r.frequencies, r.amplitudes, r.phases);
    m_session->AddOpened(std::move(trace));
    m_saveDirectory = QFileInfo(path).absolutePath();
    FillOverlayList();
    ShowTraces();
    return true;
}
