// The sweep dialog's view of sweeps: the current sweep with its fit, the
// overlays, zoom, progress, settling advice and the state of the controls.

#include "CFreqSweepDlg.h"

#include "CDataPoint.h"
#include "CEntryField.h"
#include "CFreqChart.h"
#include "CResonanceFit.h"
#include "CSweepAdvice.h"
#include "CTarvik.h"
#include "GroupDigits.h"
#include "IUserPrompts.h"
#include "InstrumentLimits.h"
#include "NumberText.h"
#include "ui_CFreqSweepDlg.h"

#include <QCheckBox>
#include <QListWidget>
#include <QProgressBar>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Record phases are in radians while both charts show degrees, so every phase sample and every
// fitted phase is multiplied by this before plotting.
constexpr double kRadToDeg = 180.0 / std::numbers::pi;

// f0 and Q to judge settling by: the fit of the sweep shown, else what
// the model reads from its own last sweep's peak and half-width.
bool ResonanceOf(const CSweepSession::Trace& trace, const CTarvik& model, double& f0, double& q)
{
    // A valid fit of the trace wins, whether the trace was recorded or opened from a file.
    if (trace.fit.valid) {
        f0 = trace.fit.resonanceFrq;
        q = trace.fit.quality;
        return true;
    }
    // The model's advice describes only its own last sweep. A file trace, or a record that differs
    // from the model's, would be judged by another sweep's peak, so no f0 or Q is given.
    if (trace.fromFile || trace.record != model.GetSweepRecord())
        return false;
    const SweepAdvice advice = model.GetSweepAdvice();
    f0 = advice.f0;
    q = advice.q;
    // f0 and q are written even when the advice is invalid, so callers must go by the returned
    // flag.
    return advice.valid;
}

// Fixed-decimal text passed through GroupDigits, so every figure the dialog shows uses the same
// format.
QString Grouped(double value, int decimals)
{
    return QString::fromStdString(GroupDigits(NumberText::Fixed(value, decimals)));
}

}  // namespace

// Makes the model's last recorded sweep the session's current trace. It does nothing while a
// measurement runs, when nothing was recorded, or when the current trace already holds this
// record, so repeated calls add no duplicate.
void CFreqSweepDlg::TakeRecordedSweep()
{
    if (m_model->IsBusy() || m_model->GetSweepCount() == 0)
        return;
    SweepRecord record = m_model->GetSweepRecord();
    const auto& current = m_session->Current();
    // Compared by record contents; a file trace with equal samples is still replaced, since
    // fromFile excludes it from the match.
    if (current && !current->fromFile && current->record == record)
        return;
    CSweepSession::Trace trace;
    // The session's next name followed by the wall-clock time of taking it, e.g. "<name>
    // (14:05:09)".
    trace.name = m_session->NextSweepName() + QStringLiteral(" (") +
                 QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(")");
    trace.record = std::move(record);
    trace.fit = m_model->GetSweepFit();  // the one automation clients read
    m_session->SetCurrent(std::move(trace));
}

// Draws one recorded sweep as a new series on each chart in the given colour: amplitudes on the
// amplitude chart, phases in degrees on the phase chart. Capacity is set to the sample count
// before the points are added.
void CFreqSweepDlg::AddTraceCurves(const SweepRecord& record, const QString& name, unsigned colour)
{
    CFreqChart* charts[] = {m_amplitudeChart, m_phaseChart};
    for (CFreqChart* chart : charts) {
        const int series = chart->AddCurve(name, colour);
        chart->SetSeriesCapacity(series, int(record.Size()));
        const bool phase = chart == m_phaseChart;
        for (std::size_t i = 0; i < record.Size(); ++i)
            chart->AddPoint(CDataPoint(record.frequencies[i],
                                       phase ? record.phases[i] * kRadToDeg : record.amplitudes[i]),
                            series);
    }
}

// Samples the fitted model at 1023 evenly spaced frequencies between the first and last recorded
// frequency. Nothing is drawn for an invalid fit or for fewer than two samples, because the range
// needs two ends.
void CFreqSweepDlg::AddFitCurves(const ResonanceFitResult& fit, const SweepRecord& over, const QString& name,
                                 unsigned colour)
{
    if (!fit.valid || over.Size() < 2)
        return;
    // Finer than the samples, so a narrow peak is drawn round.
    constexpr int kFitPoints = 1023;
    const double first = over.frequencies.front();
    const double last = over.frequencies.back();
    // Only the main fit colour gives FitUnder, which is the current sweep's fit. Any other colour
    // is an overlay's fit and gives FitOverlay.
    const CFreqChart::CurveKind kind = colour == CFreqChart::kFitColour ? CFreqChart::CurveKind::FitUnder
                                                                        : CFreqChart::CurveKind::FitOverlay;
    CFreqChart* charts[] = {m_amplitudeChart, m_phaseChart};
    for (CFreqChart* chart : charts) {
        const int series = chart->AddCurve(name, colour, kind);
        chart->SetSeriesCapacity(series, kFitPoints);
        const bool phase = chart == m_phaseChart;
        for (int i = 0; i < kFitPoints; ++i) {
            // Example: first 1000, last 1100, i 511 gives 1000 + 100*511/1022 = 1050 Hz, and i 0
            // and 1022 land exactly on the ends. first and last are front and back, not min and
            // max, so a falling sweep is sampled falling.
            const double f = first + (last - first) * i / (kFitPoints - 1);
            const double y =
                phase ? CResonanceFit::PhaseAt(fit, f) * kRadToDeg : CResonanceFit::AmplitudeAt(fit, f);
            chart->AddPoint(CDataPoint(f, y), series);
        }
    }
}

// Rebuilds both charts from scratch. The current sweep goes in as series 0 with its fit, then each
// overlay follows, with its fit when showFit is set. The user's X zoom is kept across the rebuild.
void CFreqSweepDlg::ShowTraces()
{
    if (m_sweeping)
        return;  // the growing sweep keeps its own display
    const CSweepSession::Trace* current = m_session->CurrentTrace();
    // The frequency axis covers every sweep shown.
    double low = m_ui->IDC_STARTFRQ->GetValue();
    double high = m_ui->IDC_ENDFRQ->GetValue();
    bool any = false;
    auto widen = [&](const SweepRecord& record) {
        if (record.Size() == 0)
            return;
        const auto [minF, maxF] = std::minmax_element(record.frequencies.begin(), record.frequencies.end());
        // any is false for the first non-empty record, so its range replaces the field values
        // instead of merging with them; the fields only count when no record has samples.
        low = any ? std::min(low, *minF) : *minF;
        high = any ? std::max(high, *maxF) : *maxF;
        any = true;
    };
    if (current)
        widen(current->record);
    for (const CSweepSession::Trace& trace : m_session->Overlays())
        widen(trace.record);

    // Read before Init so the same X range can be put back after the rebuild.
    const auto zoom = m_amplitudeChart->Zoom(CChartCtrl::kAxisX);
    const int count = current ? int(current->record.Size()) : 2;
    m_amplitudeChart->Init(low, high, count);
    m_phaseChart->Init(low, high, count);
    if (current) {
        const SweepRecord& record = current->record;
        for (std::size_t i = 0; i < record.Size(); ++i) {
            // Series 0 is the current sweep's samples, written directly rather than through
            // AddTraceCurves.
            m_amplitudeChart->AddPoint(CDataPoint(record.frequencies[i], record.amplitudes[i]), 0);
            m_phaseChart->AddPoint(CDataPoint(record.frequencies[i], record.phases[i] * kRadToDeg), 0);
        }
        AddFitCurves(current->fit, record, QStringLiteral("Fit"), CFreqChart::kFitColour);
    }
    const auto& overlays = m_session->Overlays();
    for (std::size_t i = 0; i < overlays.size(); ++i) {
        const unsigned colour = CFreqChart::OverlayColour(i);
        AddTraceCurves(overlays[i].record, overlays[i].name, colour);
        if (overlays[i].showFit)
            AddFitCurves(overlays[i].fit, overlays[i].record, overlays[i].name + QStringLiteral(" fit"),
                         colour);
    }
    // How many current samples are on the chart; 0 without a current trace.
    m_plotted = current ? std::uint32_t(current->record.Size()) : 0;
    m_amplitudeChart->Refresh();
    m_phaseChart->Refresh();
    // Restored after Refresh so the rebuild does not lose the user's view; without a saved zoom
    // the range from Init stays.
    if (zoom)
        m_amplitudeChart->ZoomAxis(CChartCtrl::kAxisX, zoom->min, zoom->max);
    AlignPlots();
}

void CFreqSweepDlg::FillOverlayList()
{
    QListWidget* list = m_ui->IDC_OVERLAYS;
    const int row = list->currentRow();
    list->clear();
    const auto& overlays = m_session->Overlays();
    for (std::size_t i = 0; i < overlays.size(); ++i) {
        auto* item = new QListWidgetItem(overlays[i].name, list);
        QColor colour = ChartColor::ToQColor(CFreqChart::OverlayColour(i));
        item->setForeground(colour);
        item->setToolTip(overlays[i].fromFile ? QStringLiteral("Opened from a file")
                                              : QStringLiteral("Recorded earlier in this session"));
    }
    // Keeps the old selected row, clamped to the new last row. An emptied list gives count - 1 =
    // -1, which clears the selection; an old row of -1 stays -1.
    list->setCurrentRow(std::min(row, list->count() - 1));
    // The Remove and Fit buttons depend on the selection, so their state is refreshed here.
    UpdateInstrumentControls();
}

void CFreqSweepDlg::SyncFrequencyZoom(CFreqChart& from)
{
    // One frequency axis: the other chart follows a zoom or pan of X.
    CFreqChart& other = &from == m_amplitudeChart ? *m_phaseChart : *m_amplitudeChart;
    const auto zoom = from.Zoom(CChartCtrl::kAxisX);
    // When both charts already show the same X range there is nothing to copy; this also ends the
    // exchange if the other chart's change calls back here.
    if (zoom == other.Zoom(CChartCtrl::kAxisX))
        return;
    // No zoom means the full range, so the other chart is reset rather than zoomed.
    if (zoom)
        other.ZoomAxis(CChartCtrl::kAxisX, zoom->min, zoom->max);
    else
        other.ResetZoom(CChartCtrl::kAxisX);
    AlignPlots();
}

void CFreqSweepDlg::OnResetZoom()
{
    // Unlike SyncFrequencyZoom, which touches only X, this uses the no-argument ResetZoom on each
    // chart.
    m_amplitudeChart->ResetZoom();
    m_phaseChart->ResetZoom();
}

void CFreqSweepDlg::OnDecibel(bool on)
{
    m_amplitudeChart->SetDecibel(on);
    AlignPlots();
}

void CFreqSweepDlg::OnKeepChanged(int count)
{
    m_session->SetKeep(count);
    // A smaller keep count can drop overlays, so the list is rebuilt before the charts.
    FillOverlayList();
    ShowTraces();
}

void CFreqSweepDlg::OnRemoveOverlay()
{
    // When RemoveOverlay returns false, the list and charts are left as they are.
    if (!m_session->RemoveOverlay(m_ui->IDC_OVERLAYS->currentRow()))
        return;
    FillOverlayList();
    ShowTraces();
}

void CFreqSweepDlg::OnFitOverlay()
{
    CSweepSession::Trace* trace = m_session->Overlay(m_ui->IDC_OVERLAYS->currentRow());
    if (!trace)
        return;
    // The fit is computed once and kept on the trace. A failed fit stays invalid, so it is retried
    // on the next press.
    if (!trace->fit.valid) {
        const SweepRecord& r = trace->record;
        trace->fit = CResonanceFit::Fit(r.frequencies, r.amplitudes, r.phases);
    }
    // The flag toggles even when the fit failed; AddFitCurves then draws nothing for that invalid
    // fit, and the message says why.
    trace->showFit = !trace->showFit;
    if (!trace->fit.valid)
        m_prompts.ShowMessage(this, trace->name + QStringLiteral(": no fit (") +
                                        QString::fromStdString(trace->fit.message) + QStringLiteral(")."));
    ShowTraces();
}

void CFreqSweepDlg::OnUseFittedCenterFrq()
{
    const CSweepSession::Trace* current = m_session->CurrentTrace();
    // Ignored while the model is busy, or without a valid fit of the current sweep.
    if (m_model->IsBusy() || !current || !current->fit.valid)
        return;
    m_model->SetCenterFrq(current->fit.resonanceFrq);
    // The box takes the nearest frequency it can tune to: that one is told.
    const CTarvik::Refusal refusal = m_model->LastRefusal();
    // LastRefusal is read right after SetCenterFrq, so it reports on this call. On success the
    // text reads GetCenterFrq back, showing the frequency actually set rather than the fitted one.
    if (refusal.kind != CTarvik::Refusal::Kind::None)
        ShowDone(QStringLiteral("Centre frequency not set: ") + QString::fromStdString(refusal.reason));
    else
        ShowDone(QStringLiteral("Centre frequency set to the fitted f0: ") +
                 Grouped(m_model->GetCenterFrq(), 3) + QStringLiteral(" Hz"));
}

QString CFreqSweepDlg::FitText() const
{
    const CSweepSession::Trace* current = m_session->CurrentTrace();
    // Gives f0, Q and peak on three lines, each with its error, then either the reduced chi-square
    // or the fit's message.
    if (!current)
        return QStringLiteral("No sweep recorded yet.");
    const ResonanceFitResult& fit = current->fit;
    if (!fit.valid)
        return QStringLiteral("No fit: ") + QString::fromStdString(fit.message) + QStringLiteral(".");
    auto withError = [](double value, double error, int decimals, const QString& unit) {
        // Enough decimals for two significant digits of the error.
        if (error > 0 && std::isfinite(error))
            decimals = std::clamp(int(std::ceil(-std::log10(error))) + 1, decimals, 6);
        QString text = Grouped(value, decimals);
        // An error of 0 or less, or NaN, prints the value alone. An infinite error keeps the
        // default decimals but is still appended.
        if (error > 0)
            text += QStringLiteral(" \u00B1 ") + Grouped(error, decimals);
        return text + unit;
    };
    QString text = QStringLiteral("f0 ") +
                   withError(fit.resonanceFrq, fit.resonanceFrqError, 2, QStringLiteral(" Hz")) +
                   QStringLiteral("\nQ ") + withError(fit.quality, fit.qualityError, 1, QString()) +
                   QStringLiteral("\nPeak ") +
                   withError(fit.peakAmplitude, fit.peakAmplitudeError, 4, QStringLiteral(" V"));
    // A chi-square of 0 or less is not printed, and the fit's message takes its line.
    if (fit.reducedChiSquare > 0)
        text += QStringLiteral("\n\u03C7\u00B2/dof ") + Grouped(fit.reducedChiSquare, 2);
    else
        text += QStringLiteral("\n(") + QString::fromStdString(fit.message) + QStringLiteral(")");
    return text;
}

void CFreqSweepDlg::UpdateFitText()
{
    m_ui->IDC_FITTEXT->setText(FitText());
    m_ui->IDC_FITTEXT->setWordWrap(true);
    // The fitted-centre button depends on the fit, so the control state follows every fit change.
    UpdateInstrumentControls();
}

// ---- Progress and advice -----------------------------------------------------

QString CFreqSweepDlg::ProgressText() const
{
    auto duration = [](double seconds) {
        return QString::fromStdString(CSweepAdvice::FormatDuration(seconds));
    };
    // While a measurement runs this reports its pass, samples and time left; when idle it
    // describes the next sweep instead.
    const MeasurementProgress progress = m_model->GetProgress();
    if (progress.activity != MeasurementActivity::Idle) {
        QString text;
        // The pass prefix appears only from the second pass on.
        if (progress.pass > 1)
            text = QStringLiteral("Pass %1: ").arg(progress.pass);
        // A step count of 0 means the activity gives no samples, so its name and a time estimate
        // stand in.
        if (progress.steps > 0)
            text += QStringLiteral("Sample %1 of %2, %3 left")
                        .arg(progress.step)
                        .arg(progress.steps)
                        .arg(duration(progress.remainingS));
        else
            text += QStringLiteral("%1, about %2 left")
                        .arg(QString::fromLatin1(MeasurementActivityName(progress.activity)))
                        .arg(duration(progress.remainingS));
        return text;
    }
    // Counted from the model's search range and step, not from the entry fields.
    const unsigned n = CSweepAdvice::SampleCount(m_model->GetSearchStartFrq(), m_model->GetSearchEndFrq(),
                                                 m_model->GetSearchStepFrq());
    // A sweep cut short says so, with what it kept.
    QString last;
    const CFreqSweep::State ended = m_model->GetSweepState();
    // Only an aborted sweep or a lost box is reported, with GetSweepCount as the samples kept.
    if (ended == CFreqSweep::State::Aborted || ended == CFreqSweep::State::BoxLost)
        last = QStringLiteral("Last sweep %1 after %2 samples. ")
                   .arg(QString::fromLatin1(CFreqSweep::EndText(ended)))
                   .arg(m_model->GetSweepCount());
    return last + QStringLiteral("Next sweep: %1 samples, about %2; a search about %3")
                      .arg(n)
                      .arg(duration(m_model->EstimateSweepDuration()))
                      .arg(duration(m_model->EstimateSearchDuration()));
}

int CFreqSweepDlg::ProgressPercent() const
{
    const MeasurementProgress progress = m_model->GetProgress();
    if (progress.activity == MeasurementActivity::Idle || progress.steps == 0)
        return 0;
    // step is clamped to steps so the bar stays at or below 100. Example: 37 of 150 gives 3700 /
    // 150 = 24.
    return int(std::min(progress.step, progress.steps) * 100 / progress.steps);
}

void CFreqSweepDlg::UpdateProgress()
{
    m_ui->IDC_PROGRESS->setValue(ProgressPercent());
    m_ui->IDC_PROGRESSTEXT->setText(ProgressText());
}

QString CFreqSweepDlg::SettlingWarning() const
{
    // f0 and Q from the fit of the sweep shown, else from its peak.
    const CSweepSession::Trace* current = m_session->CurrentTrace();
    if (!current)
        return {};
    double f0 = 0, q = 0;
    if (!ResonanceOf(*current, *m_model, f0, q))
        return {};
    // Start and end may come in either order, so min and max let the range test work for falling
    // sweeps too.
    const double start = std::min(m_model->GetSearchStartFrq(), m_model->GetSearchEndFrq());
    const double end = std::max(m_model->GetSearchStartFrq(), m_model->GetSearchEndFrq());
    // Written as a negated test so that a NaN f0 also fails and gives no warning.
    if (!(f0 >= start && f0 <= end))
        return {};  // the next sweep does not cross that resonance
    const CSweepAdvice::Settling settling = CSweepAdvice::Advise(f0, q, m_model->GetSearchStepTime());
    if (!settling.unsettled)
        return {};
    // The step time is printed as stored, while 3τ, Q and f0 are rounded to whole units; e.g. τ 40
    // ms prints "3τ = 120 ms".
    QString text = QStringLiteral("Time/step %1 ms is shorter than 3\u03C4 = %2 ms (Q %3 at %4 Hz): the peak "
                                  "comes out late and skewed.")
                       .arg(m_model->GetSearchStepTime())
                       .arg(Grouped(3 * settling.tauMs, 0))
                       .arg(Grouped(q, 0))
                       .arg(Grouped(f0, 0));
    if (!settling.reachable)
        text += QStringLiteral(" Even %1 ms will not settle: sweep a narrower range with the longest step.")
                    .arg(InstrumentLimits::MaxStepTimeMs);
    return text;
}

void CFreqSweepDlg::UpdateAdvice()
{
    const QString warning = SettlingWarning();
    m_ui->IDC_SETTLEWARN->setText(warning);
    // The advice button shows only while there is a warning.
    m_ui->IDC_ADVICE->setVisible(!warning.isEmpty());
    UpdateInstrumentControls();
}

void CFreqSweepDlg::OnTakeAdvice()
{
    const CSweepSession::Trace* current = m_session->CurrentTrace();
    if (m_model->IsBusy() || !current)
        return;
    double f0 = 0, q = 0;
    // Same source of f0 and Q as SettlingWarning, so the step time applied matches the warning
    // shown.
    if (!ResonanceOf(*current, *m_model, f0, q))
        return;
    const CSweepAdvice::Settling settling = CSweepAdvice::Advise(f0, q, m_model->GetSearchStepTime());
    // An advisedMs of 0 or less leaves the step time alone.
    if (settling.advisedMs > 0)
        m_model->SetSearchStepTime(settling.advisedMs);
}

bool CFreqSweepDlg::ConfirmAbort()
{
    const MeasurementProgress progress = m_model->GetProgress();
    // Short measurements abort without asking; longer ones ask, naming the elapsed time and the
    // step reached.
    if (progress.elapsedS <= ConfirmAbortAfterSeconds)
        return true;
    return m_prompts.Confirm(this,
                             QStringLiteral("Abort and lose %1 of measurement (%2 samples)?")
                                 .arg(QString::fromStdString(CSweepAdvice::FormatDuration(progress.elapsedS)))
                                 .arg(progress.step));
}

// ---- Control state -------------------------------------------------------------

void CFreqSweepDlg::EnableWithReason(QWidget* control, bool enable, const QString& whyNot)
{
    // The tooltip says what the control does; greyed, also why it is.
    QVariant base = control->property("baseToolTip");
    // The first call stores the tooltip as "baseToolTip", so later calls build on it and "Greyed:"
    // lines never pile up.
    if (!base.isValid()) {
        base = control->toolTip();
        control->setProperty("baseToolTip", base);
    }
    control->setEnabled(enable);
    QString tip = base.toString();
    if (!enable && !whyNot.isEmpty())
        tip += (tip.isEmpty() ? QString() : QStringLiteral("\n")) + QStringLiteral("Greyed: ") + whyNot;
    control->setToolTip(tip);
}

void CFreqSweepDlg::UpdateInstrumentControls()
{
    // busy covers the dialog's own sweep and any model activity. Autosearch and save check only
    // m_sweeping.
    const bool busy = m_sweeping || m_model->IsBusy();
    const QString whileBusy = QStringLiteral("a sweep or search runs; changing the box now would spoil it.");
    const CSweepSession::Trace* current = m_session->CurrentTrace();
    EnableWithReason(m_ui->IDC_USEASCENTER, m_markerSet && !busy,
                     busy ? whileBusy : QStringLiteral("double-click a data point first."));
    EnableWithReason(m_ui->IDC_USEFIT, current && current->fit.valid && !busy,
                     busy ? whileBusy : QStringLiteral("no fitted sweep yet."));
    EnableWithReason(m_ui->IDC_APPLY, !busy, whileBusy);
    EnableWithReason(m_ui->IDC_ADVICE, !busy, whileBusy);
    EnableWithReason(
        m_ui->IDC_AUTOSEARCH, !m_sweeping,
        QStringLiteral("a sweep runs; \"%1\" ends it.").arg(QString::fromLatin1(AbortSweepText).remove('&')));
    EnableWithReason(m_ui->IDC_SAVE, !m_sweeping, QStringLiteral("a sweep is being recorded."));
    // Row -1 means no overlay is selected.
    const bool selected = m_ui->IDC_OVERLAYS->currentRow() >= 0;
    EnableWithReason(m_ui->IDC_REMOVEOVERLAY, selected, QStringLiteral("select an overlay in the list."));
    EnableWithReason(m_ui->IDC_FITOVERLAY, selected, QStringLiteral("select an overlay in the list."));
}

void CFreqSweepDlg::SetToolTips()
{
    const Ui::CFreqSweepDlg& ui = *m_ui;
    const struct {
        QWidget* control;
        const char* tip;
    } tips[] = {
        {ui.IDC_STARTFRQ, "First frequency of the sweep (Hz)."},
        {ui.IDC_ENDFRQ, "Last frequency of the sweep (Hz)."},
        {ui.IDC_CENTERFRQ, "Centre of the sweep range; start and end move with it."},
        {ui.IDC_SPAN, "Width of the sweep range around its centre."},
        {ui.IDC_STEPFRQ, "Frequency step between two samples."},
        {ui.IDC_STEPTIME, "Time the box settles and measures at each step (ms)."},
        {ui.IDC_MARKERFRQ, "Frequency of the marked sample."},
        {ui.IDC_MARKERAMPL, "Amplitude of the marked sample."},
        {ui.IDC_MARKERPHASE, "Phase of the marked sample (degrees)."},
        {ui.IDC_USEASCENTER, "Makes the marked frequency and phase the box's operating point."},
        {ui.IDC_AUTOSEARCH, "Finds the resonance automatically, or aborts the running search."},
        {ui.IDC_MEASURE, "Records a sweep over the range, or aborts the running one."},
        {ui.IDC_SAVE, "Saves the sweep shown as a ';'-separated text file."},
        {ui.IDC_APPLY, "Applies the range and sampling fields to the instrument."},
        {ui.IDCANCEL, "Closes the dialog; a plain sweep ends with it, a centre search goes on."},
        {ui.IDC_USEFIT, "Makes the fitted resonance frequency the box's centre frequency."},
        {ui.IDC_FITTEXT, "Driven damped oscillator fitted to amplitude and phase of the current sweep."},
        {ui.IDC_DECIBEL, "Shows the amplitude as 20 log10(V), in dBV."},
        {ui.IDC_RESETZOOM, "Shows the whole sweep again. Zoom: wheel (Ctrl+wheel: values), drag a box; pan: "
                           "Shift+drag or middle button."},
        {ui.IDC_OVERLAYCOUNT, "How many earlier sweeps of this session stay drawn for comparison."},
        {ui.IDC_OVERLAYS, "Earlier sweeps and opened files drawn over the current sweep."},
        {ui.IDC_REMOVEOVERLAY, "Removes the selected overlay from the charts."},
        {ui.IDC_FITOVERLAY, "Fits the selected overlay and draws (or hides) its fitted curve."},
        {ui.IDC_OPEN, "Opens a saved sweep file and draws it as an overlay."},
        {ui.IDC_SAVEIMAGE, "Saves both charts as a PNG or SVG picture."},
        {ui.IDC_SAVEHEADER, "Writes a header with date, settings, calibration and fit before the samples; "
                            "otherwise the plain format other programs read."},
        {ui.IDC_ADVICE, "Sets the time per step that lets the cantilever settle at each step."},
        {ui.IDC_PROGRESS, "Progress of the running sweep."},
        {ui.IDC_PROGRESSTEXT, "Samples recorded and time left, or the length of the next sweep."},
        {ui.IDC_SETTLEWARN, "Whether the time per step lets the cantilever settle (3 time constants)."},
        {m_amplitudeChart, "Double-click a point to mark it. Wheel: zoom; drag: zoom box; Shift+drag: pan."},
        {m_phaseChart, "Double-click a point to mark it. Wheel: zoom; drag: zoom box; Shift+drag: pan."},
    };
    for (const auto& t : tips) {
        t.control->setToolTip(QString::fromUtf8(t.tip));
        // Clearing "baseToolTip" makes the next EnableWithReason take these tips as its base;
        // otherwise an older stored base would replace them.
        t.control->setProperty("baseToolTip", QVariant());
    }
}
