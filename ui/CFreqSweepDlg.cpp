/*
 * Runs the frequency sweep window: entry fields for range and sampling, an amplitude chart and a
 * phase chart over one frequency axis, a marker, overlays of earlier sweeps, and buttons for
 * measuring, searching and saving. It follows the model through its events. A starting sweep arms
 * a plot timer whose ticks copy newly published samples from the model's sweep buffer into both
 * charts; a stopped sweep plots the rest, reloads the fields from the model and shows the recorded
 * traces. Field edits reach the model through change handlers or Apply, with start, end and step
 * sent as one triple. Release, called from done and from the destructor, works only once: it
 * stores the save directory, unsubscribes and ends a plain sweep.
 */
#include "CFreqSweepDlg.h"

#include "AppIcon.h"
#include "CDataPoint.h"
#include "CEntryField.h"
#include "CFreqChart.h"
#include "CRegistry.h"
#include "CSweepAdvice.h"
#include "CTarvik.h"
#include "IUserPrompts.h"
#include "ui_CFreqSweepDlg.h"

#include <QCheckBox>
#include <QListWidget>
#include <QProgressBar>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace {

constexpr double RadToDeg = 180.0 / std::numbers::pi;
constexpr double DegToRad = std::numbers::pi / 180.0;
constexpr const char* Degree = "\u00B0";
// Upper bound of every frequency field; the range fields start at 10 Hz.
constexpr double MaxFrequency = 10000000.0;
// Commit delay for the start, end and sampling fields, shorter than the fields' own 700 ms, so
// spin steps reach the model sooner.
constexpr std::uint32_t FieldCommitDelayMs = 100;

}  // namespace

// The initialisers build on each other: m_timerChannels wraps *m_timers, and m_plotTimer is a
// channel of it. Without a session argument the dialog makes its own session, and m_session points
// into it.
CFreqSweepDlg::CFreqSweepDlg(CTarvik& model, IUserPrompts& prompts, std::shared_ptr<CSettingsStore> store,
                             QWidget* parent, std::unique_ptr<ITimerService> timers, CSweepSession* session)
    : cdxCDynamicDialog(DialogId, parent, fdAll, flSizeIcon | flAntiFlicker, std::move(store)),
      m_ui(std::make_unique<Ui::CFreqSweepDlg>()), m_model(&model), m_prompts(prompts),
      m_timers(std::move(timers)), m_timerChannels(*m_timers), m_plotTimer(m_timerChannels.Open()),
      m_ownSession(session ? nullptr : std::make_unique<CSweepSession>()),
      m_session(session ? session : m_ownSession.get())
{
    ModifyFlags(flSWPCopyBits, 0);
    m_ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    // Plot ticks reach OnTimer through this owner.
    m_plotTimer->SetOwner(this);

    // 1. The entry fields; centre and span follow from start and end.
    CEntryField* start = m_ui->IDC_STARTFRQ;
    CEntryField* end = m_ui->IDC_ENDFRQ;
    // Setup takes value, unit, decimals, step, logarithmic flag, minimum and maximum: start and
    // end step linearly by 1000 Hz, while span, step frequency and step time double or halve.
    start->Setup(start, m_model->GetSearchStartFrq(), "Hz", 0, 1000.0, 0, 10.0, MaxFrequency);
    end->Setup(end, m_model->GetSearchEndFrq(), "Hz", 0, 1000.0, 0, 10.0, MaxFrequency);
    // Centre and span come from start and end after those were clamped; e.g. 1000 and 3000 Hz give
    // a centre of 2000 and a span of 2000.
    m_ui->IDC_CENTERFRQ->Setup(m_ui->IDC_CENTERFRQ, (start->GetValue() + end->GetValue()) / 2.0, "Hz", 0,
                               1000.0, 0, 10.0, MaxFrequency);
    m_ui->IDC_SPAN->Setup(m_ui->IDC_SPAN, end->GetValue() - start->GetValue(), "Hz", 0, 1000.0, 1, 10.0,
                          MaxFrequency);
    m_ui->IDC_STEPFRQ->Setup(m_ui->IDC_STEPFRQ, m_model->GetSearchStepFrq(), "Hz", 2, 10.0, 1, 0.01,
                             100000.0);
    m_ui->IDC_STEPTIME->Setup(m_ui->IDC_STEPTIME, m_model->GetSearchStepTime(), "ms", 0, 1.0, 1, 0.0,
                              10000.0);
    // Decimals enough to tell samples apart: a narrow resonance at a low
    // frequency is a few hertz wide with samples fractions of a hertz apart,
    // and the smallest input range ends at 9 mV.
    m_ui->IDC_MARKERFRQ->Setup(m_ui->IDC_MARKERFRQ, 0.0, "Hz", 2, 0.0, 0, 0.0, MaxFrequency);
    m_ui->IDC_MARKERAMPL->Setup(m_ui->IDC_MARKERAMPL, 0.0, "V", 4, 0.0, 0, 0.0, 20.0);
    m_ui->IDC_MARKERPHASE->Setup(m_ui->IDC_MARKERPHASE, 0.0, Degree, 2, 0.0, 0, -1000.0, 1000.0);
    // Done after every Setup, so the spin controls exist and move onto the dialog's channels too.
    for (CEntryField* field : findChildren<CEntryField*>())
        field->UseTimers(m_timerChannels);
    // The marker fields only show values: no spin buttons that do nothing.
    for (CEntryField* field : {m_ui->IDC_MARKERFRQ, m_ui->IDC_MARKERAMPL, m_ui->IDC_MARKERPHASE})
        if (field->SpinControl() != nullptr) {
            field->SpinControl()->hide();
            // The right margin that Setup kept free for the spin control is given back to the
            // text.
            field->setTextMargins(0, 0, 0, 0);
        }

    // 2. The dynamic layout (restores the stored position) and the icon.
    InitLayout();
    setWindowIcon(TarvikAppIcon());

    // 3. Where sweeps were saved last time.
    if (GetStore())
        m_saveDirectory = QString::fromStdString(
            CRegistry(GetStore()).GetString(DirectorySection, SavePathValue, std::string()));

    // 4. The two charts in place of their placeholders.
    m_amplitudeChart = new CFreqChart;
    m_phaseChart = new CFreqChart;
    const struct {
        CFreqChart* chart;
        const char* placeholder;
        QString quantity;
        QString unit;
    } charts[] = {
        {m_amplitudeChart, "IDC_AMPLITUDEPLOT", QStringLiteral("Amplitude"), QStringLiteral("V")},
        {m_phaseChart, "IDC_PHASEPLOT", QStringLiteral("Phase"), QString::fromUtf8(Degree)},
    };
    for (const auto& c : charts) {
        // When its placeholder is not in the form, a chart is parented to the dialog and
        // configured directly instead.
        if (!c.chart->CreateFromPlaceholder(QString::fromLatin1(c.placeholder), this, c.quantity, c.unit)) {
            c.chart->setParent(this);
            c.chart->Configure(c.quantity, c.unit);
        }
        // Both charts start on the fields' range with 2 samples until a sweep gives the real
        // count.
        c.chart->Init(start->GetValue(), end->GetValue(), 2);
        connect(c.chart, &CFreqChart::pointDoubleClicked, this, &CFreqSweepDlg::SetMarker);
        // A view change on either chart hands that chart to SyncFrequencyZoom.
        connect(c.chart, &CFreqChart::viewChanged, this,
                [this, chart = c.chart] { SyncFrequencyZoom(*chart); });
    }
    m_phaseChart->SetLegendWanted(false);  // one legend, above, serves both
    // Aligned once both charts exist, so their value labels take the same width from the start.
    AlignPlots();

    // 5. No marker yet.
    EnableMarkerFields(false);
    m_ui->IDC_USEASCENTER->setEnabled(false);
    UpdateMeasureEnabled();

    // 6. The range and sampling fields apply themselves.
    for (CEntryField* field :
         {start, end, m_ui->IDC_CENTERFRQ, m_ui->IDC_SPAN, m_ui->IDC_STEPFRQ, m_ui->IDC_STEPTIME})
        field->SetChangeHandler(CLink::To<&CFreqSweepDlg::OnFieldChanged>(this));
    // Centre and span keep the fields' default delay.
    for (CEntryField* field : {start, end, m_ui->IDC_STEPFRQ, m_ui->IDC_STEPTIME})
        field->SetCommitDelay(FieldCommitDelayMs);

    connect(m_ui->IDC_APPLY, &QPushButton::clicked, this, &CFreqSweepDlg::ApplySweepFields);
    connect(m_ui->IDC_MEASURE, &QPushButton::clicked, this, &CFreqSweepDlg::OnMeasure);
    connect(m_ui->IDC_USEASCENTER, &QPushButton::clicked, this, &CFreqSweepDlg::OnUseAsCenterFrq);
    connect(m_ui->IDC_SAVE, &QPushButton::clicked, this, &CFreqSweepDlg::OnSave);
    connect(m_ui->IDC_AUTOSEARCH, &QPushButton::clicked, this, &CFreqSweepDlg::OnAutoSearch);
    connect(m_ui->IDCANCEL, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->IDC_USEFIT, &QPushButton::clicked, this, &CFreqSweepDlg::OnUseFittedCenterFrq);
    connect(m_ui->IDC_SAVEIMAGE, &QPushButton::clicked, this, &CFreqSweepDlg::OnSaveImage);
    connect(m_ui->IDC_OPEN, &QPushButton::clicked, this, &CFreqSweepDlg::OnOpen);
    connect(m_ui->IDC_REMOVEOVERLAY, &QPushButton::clicked, this, &CFreqSweepDlg::OnRemoveOverlay);
    connect(m_ui->IDC_FITOVERLAY, &QPushButton::clicked, this, &CFreqSweepDlg::OnFitOverlay);
    connect(m_ui->IDC_ADVICE, &QPushButton::clicked, this, &CFreqSweepDlg::OnTakeAdvice);
    connect(m_ui->IDC_DECIBEL, &QCheckBox::toggled, this, &CFreqSweepDlg::OnDecibel);
    connect(m_ui->IDC_RESETZOOM, &QPushButton::clicked, this, &CFreqSweepDlg::OnResetZoom);
    // The keep count is bounded by the session's limit and starts at the session's current keep.
    m_ui->IDC_OVERLAYCOUNT->setRange(0, CSweepSession::kMaxKeep);
    m_ui->IDC_OVERLAYCOUNT->setValue(m_session->Keep());
    connect(m_ui->IDC_OVERLAYCOUNT, &QSpinBox::valueChanged, this, &CFreqSweepDlg::OnKeepChanged);
    connect(m_ui->IDC_OVERLAYS, &QListWidget::currentRowChanged, this,
            [this] { UpdateInstrumentControls(); });
    m_ui->IDC_PROGRESS->setRange(0, 100);
    m_ui->IDC_AUTOSEARCH->setText(QString::fromLatin1(AutoSearchText));
    m_ui->IDC_SETTLEWARN->setStyleSheet(QStringLiteral("color: #a00000;"));

    // 7. The model's events.
    m_model->Subscribe(CLink::To<&CFreqSweepDlg::OnModelEvent>(this));

    // 8. How the controls follow a change of the dialog's size.
    RegisterLayout();

    // 9. A sweep (or the sweep of a search) already runs: follow it.
    // Otherwise the sweep recorded last is shown, so that Save writes what
    // is shown.
    if (m_model->IsSearching()) {
        BeginSweepDisplay();
    } else {
        TakeRecordedSweep();
        ShowTraces();
    }
    // A search can be active without a sweep while it narrows down its result, so the button text
    // is set apart from the branch above.
    if (m_model->IsSearchActive())
        m_ui->IDC_AUTOSEARCH->setText(QString::fromLatin1(AbortSearchText));
    FillOverlayList();
    SetToolTips();
    UpdateInstrumentControls();
    UpdateProgress();
    UpdateAdvice();
    UpdateFitText();
}

void CFreqSweepDlg::showEvent(QShowEvent* event)
{
    // A dialog stored while minimised comes back as a window: a modal
    // dialog that opens as an icon looks like one that did not open.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    cdxCDynamicDialog::showEvent(event);
}

CFreqSweepDlg::~CFreqSweepDlg()
{
    // Release does nothing when done has already run it.
    Release();
}

void CFreqSweepDlg::RunModal(CTarvik& model, IUserPrompts& prompts, std::shared_ptr<CSettingsStore> store,
                             QWidget* parent, const std::function<void()>& afterCreate,
                             std::unique_ptr<ITimerService> timers, CSweepSession* session)
{
    CFreqSweepDlg dialog(model, prompts, std::move(store), parent, std::move(timers), session);
    // afterCreate runs once the dialog is built and before exec shows it.
    if (afterCreate)
        afterCreate();
    dialog.exec();
}

void CFreqSweepDlg::RegisterLayout()
{
    struct Rule {
        std::int8_t x1, y1, x2, y2;
        std::initializer_list<QWidget*> controls;
    };
    const Ui::CFreqSweepDlg& ui = *m_ui;
    // Each rule hands its four values to AddControl for every control it lists: the amplitude
    // chart ends and the phase chart begins at 50 on the vertical, the buttons use 100 on all
    // four, and the range and sampling group uses 0, 100, 0, 100.
    const Rule rules[] = {
        {0, 0, 100, 50, {m_amplitudeChart}},
        {0, 50, 100, 100, {m_phaseChart}},
        {100,
         100,
         100,
         100,
         {ui.IDC_AUTOSEARCH, ui.IDC_MEASURE, ui.IDC_SAVE, ui.IDC_APPLY, ui.IDCANCEL, ui.IDC_OPEN,
          ui.IDC_SAVEIMAGE, ui.IDC_SAVEHEADER, ui.IDC_ADVICE}},
        {100,
         0,
         100,
         0,
         {ui.IDC_GROUP_FIT, ui.IDC_FITTEXT, ui.IDC_USEFIT, ui.IDC_GROUP_VIEW, ui.IDC_DECIBEL,
          ui.IDC_RESETZOOM, ui.IDC_GROUP_OVERLAY, ui.IDC_STATIC_KEEP, ui.IDC_OVERLAYCOUNT,
          ui.IDC_STATIC_SWEEPS, ui.IDC_OVERLAYS, ui.IDC_REMOVEOVERLAY, ui.IDC_FITOVERLAY}},
        {0, 100, 0, 100, {ui.IDC_PROGRESS}},
        {0, 100, 100, 100, {ui.IDC_PROGRESSTEXT, ui.IDC_SETTLEWARN}},
        {100,
         0,
         100,
         0,
         {ui.IDC_GROUP_MARKER, ui.IDC_STATIC_MARKERHINT, ui.IDC_STATIC_MARKERFRQ, ui.IDC_MARKERFRQ,
          ui.IDC_STATIC_MARKERAMPL, ui.IDC_MARKERAMPL, ui.IDC_STATIC_MARKERPHASE, ui.IDC_MARKERPHASE,
          ui.IDC_USEASCENTER}},
        {0,
         100,
         0,
         100,
         {ui.IDC_GROUP_RANGE, ui.IDC_GROUP_SAMPLING, ui.IDC_STATIC_START, ui.IDC_STARTFRQ, ui.IDC_STATIC_END,
          ui.IDC_ENDFRQ, ui.IDC_STATIC_CENTER, ui.IDC_CENTERFRQ, ui.IDC_STATIC_SPAN, ui.IDC_SPAN,
          ui.IDC_STATIC_STEPFRQ, ui.IDC_STEPFRQ, ui.IDC_STATIC_STEPTIME, ui.IDC_STEPTIME}},
    };
    for (const Rule& rule : rules)
        for (QWidget* control : rule.controls)
            AddControl(control, rule.x1, rule.y1, rule.x2, rule.y2, QSize(0, 0), true);
}

// ---- Closing ---------------------------------------------------------------

void CFreqSweepDlg::done(int result)
{
    // Release runs before the base class closes, so events stop and a plain sweep ends while the
    // dialog still exists.
    Release();
    cdxCDynamicDialog::done(result);
}

void CFreqSweepDlg::Release()
{
    // Reached from done and again from the destructor; the second call returns here.
    if (m_released)
        return;
    m_released = true;
    // The save directory goes back to the store under the same section and value it was read from.
    if (GetStore())
        CRegistry(GetStore()).SetString(DirectorySection, SavePathValue, m_saveDirectory.toStdString());
    // Built the same way as the link given to Subscribe.
    m_model->Unsubscribe(CLink::To<&CFreqSweepDlg::OnModelEvent>(this));
    // A plain sweep ends with its dialog; a centre search carries on and the
    // main dialog follows it.
    if (m_model->IsSearching() && !m_model->IsSearchActive())
        m_model->AbortFreqSweep();
    // No plot tick reaches the dialog after this.
    m_plotTimer->Kill(PlotTimerId);
    m_sweeping = false;
}

// ---- Model events ----------------------------------------------------------

int CFreqSweepDlg::OnModelEvent(const EventRecord& record)
{
    DeliverModelEvent(this, record, &CFreqSweepDlg::HandleModelEvent);
    return 0;
}

void CFreqSweepDlg::HandleModelEvent(const ModelEvent& event)
{
    // Events that arrive after Release change nothing.
    if (m_released)
        return;
    switch (event.id) {
    case CTarvik::EventChange:
        HandleChange(event.code);
        break;
    // The start of a search and its fine phase both turn the search button into its abort form.
    case CTarvik::EventSearchStarted:
    case CTarvik::EventSearchFine:
        UpdateMeasureEnabled();
        m_ui->IDC_AUTOSEARCH->setText(QString::fromLatin1(AbortSearchText));
        UpdateInstrumentControls();
        UpdateProgress();
        break;
    case CTarvik::EventSearchFinished:
        OnSearchFinished(event.code);
        break;
    case CTarvik::EventSweepStarted:
        BeginSweepDisplay();
        break;
    case CTarvik::EventSweepStopped:
        EndSweepDisplay();
        break;
    default:
        break;
    }
}

void CFreqSweepDlg::HandleChange(std::int32_t code)
{
    // Other change codes return before the progress and advice updates; an operating mode change
    // only refreshes Measure and then falls through to them.
    switch (code) {
    case CTarvik::ChangeOpMode:
        UpdateMeasureEnabled();
        break;
    case CTarvik::ChangeSearchStartFrq:
        // SetValue, not SetValueNotify: a value from the model must not go back to it through the
        // change handler.
        m_ui->IDC_STARTFRQ->SetValue(m_model->GetSearchStartFrq());
        ShowRange();
        break;
    case CTarvik::ChangeSearchEndFrq:
        m_ui->IDC_ENDFRQ->SetValue(m_model->GetSearchEndFrq());
        ShowRange();
        break;
    case CTarvik::ChangeSearchStepFrq:
        m_ui->IDC_STEPFRQ->SetValue(m_model->GetSearchStepFrq());
        break;
    case CTarvik::ChangeSearchStepTime:
        m_ui->IDC_STEPTIME->SetValue(m_model->GetSearchStepTime());
        break;
    default:
        return;
    }
    UpdateProgress();
    UpdateAdvice();
}

void CFreqSweepDlg::ShowRange()
{
    const double start = m_ui->IDC_STARTFRQ->GetValue();
    const double end = m_ui->IDC_ENDFRQ->GetValue();
    m_ui->IDC_CENTERFRQ->SetValue((start + end) / 2.0);
    // A reversed range gives a negative span, which the span field's 10 Hz minimum clamps and
    // marks as modified.
    m_ui->IDC_SPAN->SetValue(end - start);
}

void CFreqSweepDlg::OnSearchFinished(std::int32_t result)
{
    UpdateMeasureEnabled();
    m_ui->IDC_AUTOSEARCH->setText(QString::fromLatin1(AutoSearchText));
    UpdateInstrumentControls();
    UpdateProgress();
    // Only a found centre fills the marker: frequency and phase come from the model, and the
    // amplitude is 0 and greyed.
    if (result != CTarvik::SearchFound)
        return;
    m_ui->IDC_MARKERFRQ->SetValueNotify(m_model->GetCenterFrq());
    m_ui->IDC_MARKERAMPL->SetValueNotify(0.0);
    m_ui->IDC_MARKERPHASE->SetValueNotify(m_model->GetPhaseShift() * RadToDeg);
    m_ui->IDC_MARKERFRQ->setEnabled(true);
    m_ui->IDC_MARKERPHASE->setEnabled(true);
    m_ui->IDC_MARKERAMPL->setEnabled(false);
    m_markerSet = true;
    UpdateInstrumentControls();
}

void CFreqSweepDlg::UpdateMeasureEnabled()
{
    // "&Measure" does nothing useful in mode 0, nor while a search runs
    // without a sweep; during the sweep of a search it reads "&Abort" and
    // aborts the search.
    const bool searchWithoutSweep = m_model->IsSearchActive() && !m_sweeping;
    if (m_model->GetOpMode() == CTarvik::ModeSelfExciting)
        EnableWithReason(m_ui->IDC_MEASURE, false,
                         QStringLiteral("A sweep drives the excitation frequency itself: it needs \"Constant "
                                        "Amplitude\", \"Constant Excitation\" or \"Lock-In\", not \"Self "
                                        "Exciting Oscillation\"."));
    else
        EnableWithReason(m_ui->IDC_MEASURE, !searchWithoutSweep,
                         QStringLiteral("The centre search is narrowing down its result."));
}

// ---- Sweep display ---------------------------------------------------------

void CFreqSweepDlg::BeginSweepDisplay()
{
    // Set first, so that UpdateMeasureEnabled below sees the sweep.
    m_sweeping = true;
    m_plotTimer->Arm(PlotTimerId, PlotPeriodMs);

    EnableRangeFields(false);
    m_ui->IDC_MEASURE->setText(QString::fromLatin1(AbortSweepText));
    UpdateMeasureEnabled();
    m_ui->IDC_SAVE->setEnabled(false);
    EnableMarkerFields(false);

    const double step = m_model->GetSearchStepFrq();
    const double span = std::fabs(m_model->GetSearchEndFrq() - m_model->GetSearchStartFrq());
    // Span over step, plus one, capped at 65535; e.g. 1000 to 2000 Hz at 10 Hz gives 101, and a
    // step of 0 or less gives 1.
    const int samples = step > 0 ? static_cast<int>(std::min(span / step, 65534.0)) + 1 : 1;
    m_expectedSamples =
        CSweepAdvice::SampleCount(m_model->GetSearchStartFrq(), m_model->GetSearchEndFrq(), step);
    // The samples lie where the sweep measured them: from its own start,
    // which the box's tuning limits may have moved off the start field.
    const double sweepStart = m_model->GetSweepStartFrq();
    // e.g. fields of 1000 to 2000 Hz with the sweep starting at 950 Hz give an axis from 950 to
    // 2000 Hz.
    const double start = std::min(m_ui->IDC_STARTFRQ->GetValue(), sweepStart);
    const double end = std::max(m_ui->IDC_ENDFRQ->GetValue(), sweepStart);
    m_amplitudeChart->Init(start, end, samples);
    m_phaseChart->Init(start, end, samples);
    // The overlays stay for comparison while the new sweep grows.
    for (const CSweepSession::Trace& trace : m_session->Overlays())
        AddTraceCurves(trace.record, trace.name,
                       CFreqChart::OverlayColour(std::size_t(&trace - m_session->Overlays().data())));
    AlignPlots();

    // m_plotted counts the buffer samples already on the charts; 0 makes the first tick plot from
    // the start.
    m_plotted = 0;
    m_ui->IDC_MARKERFRQ->SetValue(0.0);
    m_ui->IDC_MARKERAMPL->SetValue(0.0);
    m_ui->IDC_MARKERPHASE->SetValue(0.0);
    m_markerSet = false;
    // NaN is passed as the frequency of no marker.
    m_amplitudeChart->SetMarker(std::nan(""));
    m_phaseChart->SetMarker(std::nan(""));
    UpdateInstrumentControls();
    UpdateProgress();
}

void CFreqSweepDlg::EndSweepDisplay()
{
    m_plotTimer->Kill(PlotTimerId);
    // Samples that came after the last tick are plotted before the display ends.
    PlotNewSamples();
    m_sweeping = false;
    // A field change that came in during the sweep was refused by the model.
    m_ui->IDC_STARTFRQ->SetValue(m_model->GetSearchStartFrq());
    m_ui->IDC_ENDFRQ->SetValue(m_model->GetSearchEndFrq());
    ShowRange();
    m_ui->IDC_STEPFRQ->SetValue(m_model->GetSearchStepFrq());
    m_ui->IDC_STEPTIME->SetValue(m_model->GetSearchStepTime());
    EnableRangeFields(true);
    m_ui->IDC_MEASURE->setText(QString::fromLatin1(MeasureText));
    UpdateMeasureEnabled();
    TakeRecordedSweep();
    ShowTraces();
    FillOverlayList();
    UpdateInstrumentControls();
    UpdateProgress();
    UpdateAdvice();
    UpdateFitText();
}

void CFreqSweepDlg::OnTimer(unsigned id)
{
    // Ticks after the sweep has stopped plot nothing.
    if (id == PlotTimerId && m_model->IsSearching())
        PlotNewSamples();
}

void CFreqSweepDlg::PlotNewSamples()
{
    // Only samples below the published count are complete; the storage does
    // not move while the sweep runs.
    const CSweepBuffer& buffer = m_model->GetSweepBuffer();
    const unsigned count = buffer.Count();
    const double* samples = buffer.Data();
    // Each sample where the box was tuned for it.
    const double* frequencies = buffer.Frequencies();
    // Only samples from m_plotted up to the published count are added; e.g. 40 plotted and a count
    // of 55 adds samples 40 to 54.
    for (unsigned i = m_plotted; i < count; ++i) {
        const double frequency = frequencies[i];
        // Each sample is kValuesPerSample doubles: amplitude first, then phase in radians, which
        // is shown in degrees.
        const double* sample = samples + std::size_t(i) * CSweepBuffer::kValuesPerSample;
        m_amplitudeChart->AddPoint(CDataPoint(frequency, sample[0]), 0);
        m_phaseChart->AddPoint(CDataPoint(frequency, sample[1] * RadToDeg), 0);
    }
    m_plotted = count;
    m_amplitudeChart->Refresh();
    m_phaseChart->Refresh();
    AlignPlots();
    UpdateProgress();
}

void CFreqSweepDlg::AlignPlots()
{
    // The charts share one frequency axis: the same room for their value
    // labels puts a frequency at the same x in both.
    C2DScale& amplitude = m_amplitudeChart->Chart().Scale();
    C2DScale& phase = m_phaseChart->Chart().Scale();
    const int width = std::max(amplitude.NeededYLabelWidth(), phase.NeededYLabelWidth());
    // Refreshed only when a width actually changes, since this runs on every plot tick.
    if (amplitude.MinYLabelWidth() == width && phase.MinYLabelWidth() == width)
        return;
    amplitude.SetMinYLabelWidth(width);
    phase.SetMinYLabelWidth(width);
    m_amplitudeChart->Refresh();
    m_phaseChart->Refresh();
}

void CFreqSweepDlg::SetMarker(const CDataPoint& point)
{
    const unsigned count = m_model->GetSweepCount();
    // Without a recorded sweep, a double-click sets no marker.
    if (count == 0)
        return;
    // The sample's index from its frequency, with the sweep's own start and
    // step: the ones the points were plotted with.
    const double start = m_model->GetSweepStartFrq();
    const double step = m_model->GetSweepStepFrq();
    // Nearest sample by rounding, clamped to the recorded ones; e.g. start 1000, step 10 and a
    // click at 1034 give floor(3.4 + 0.5) = 3, the 1030 Hz sample. The frequency field shows the
    // clicked frequency; amplitude and phase are those of that sample.
    const double index = step > 0 ? std::floor((point.m_x - start) / step + 0.5) : 0.0;
    const unsigned k = static_cast<unsigned>(std::clamp(index, 0.0, double(count - 1)));

    m_ui->IDC_MARKERFRQ->SetValueNotify(point.m_x);
    m_ui->IDC_MARKERAMPL->SetValueNotify(m_model->GetSweepValue(k, 0));
    m_ui->IDC_MARKERPHASE->SetValueNotify(m_model->GetSweepValue(k, 1) * RadToDeg);
    EnableMarkerFields(true);
    m_markerSet = true;
    m_amplitudeChart->SetMarker(point.m_x);
    m_phaseChart->SetMarker(point.m_x);
    UpdateInstrumentControls();
}

void CFreqSweepDlg::EnableRangeFields(bool enable)
{
    for (CEntryField* field : {m_ui->IDC_STARTFRQ, m_ui->IDC_ENDFRQ, m_ui->IDC_CENTERFRQ, m_ui->IDC_SPAN,
                               m_ui->IDC_STEPFRQ, m_ui->IDC_STEPTIME})
        field->setEnabled(enable);
}

void CFreqSweepDlg::EnableMarkerFields(bool enable)
{
    for (CEntryField* field : {m_ui->IDC_MARKERFRQ, m_ui->IDC_MARKERAMPL, m_ui->IDC_MARKERPHASE})
        field->setEnabled(enable);
}

// ---- Fields and buttons ----------------------------------------------------

int CFreqSweepDlg::OnFieldChanged(void* field)
{
    // The event data is the field that changed.
    ApplyFields(static_cast<CEntryField*>(field));
    return 0;
}

void CFreqSweepDlg::ApplySweepFields()
{
    // nullptr: every modified field is taken.
    ApplyFields(nullptr);
}

void CFreqSweepDlg::ApplyFields(CEntryField* only)
{
    if (m_released)
        return;
    CEntryField* start = m_ui->IDC_STARTFRQ;
    CEntryField* end = m_ui->IDC_ENDFRQ;
    CEntryField* centre = m_ui->IDC_CENTERFRQ;
    CEntryField* span = m_ui->IDC_SPAN;
    CEntryField* stepFrq = m_ui->IDC_STEPFRQ;
    // The range goes to the model as one triple; the step it asks for is
    // the one last asked, unless the step field changed.
    double newStart = m_model->GetSearchStartFrq();
    double newEnd = m_model->GetSearchEndFrq();
    double newStep = m_model->GetAskedSearchStepFrq();
    CEntryField* changed = nullptr;
    bool refused = false;
    // take hands back a field's value only when the field is modified and chosen by only; it
    // clears the field's flag and records the field for a refusal mark, and a refused read sets
    // refused so that nothing goes to the model.
    auto take = [&](CEntryField* field) -> std::optional<double> {
        if (!field->IsModified() || (only != nullptr && field != only))
            return std::nullopt;
        field->ClearModified();
        const double value = field->GetValue();
        changed = field;
        if (field->IsRefused()) {
            refused = true;
            return std::nullopt;
        }
        return value;
    };
    if (const auto value = take(start))
        newStart = *value;
    if (const auto value = take(end))
        newEnd = *value;
    const auto byCentre = take(centre);
    const auto bySpan = take(span);
    if (byCentre || bySpan) {
        // The other of the two as the range stands, not as typed.
        const double c = byCentre ? *byCentre : (newStart + newEnd) / 2.0;
        const double s = bySpan ? *bySpan : newEnd - newStart;
        // e.g. a range of 1000 to 3000 Hz with only the centre changed to 5000 keeps the span of
        // 2000 and gives 4000 to 6000 Hz.
        newStart = c - s / 2.0;
        newEnd = c + s / 2.0;
    }
    if (const auto value = take(stepFrq))
        newStep = *value;
    // One refused field keeps the whole triple from the model.
    if (changed != nullptr && !refused) {
        m_model->SetSearchRange(newStart, newEnd, newStep);
        // The fields show the range the model holds, with the step the
        // sample limit left.
        start->SetValue(m_model->GetSearchStartFrq());
        end->SetValue(m_model->GetSearchEndFrq());
        stepFrq->SetValue(m_model->GetSearchStepFrq());
        ShowRange();
        // The model's refusal is marked on the last field taken, since take overwrites changed for
        // each field.
        if (m_model->LastRefusal().kind != CTarvik::Refusal::Kind::None)
            changed->ShowRefusal(m_model->LastRefusal().reason);
    }
    CEntryField* stepTime = m_ui->IDC_STEPTIME;
    // Step time is applied on its own, even when a range field was refused.
    if (stepTime->IsModified() && (only == nullptr || only == stepTime)) {
        stepTime->ClearModified();
        const int ms = stepTime->GetIntValue();
        if (!stepTime->IsRefused()) {
            m_model->SetSearchStepTime(ms);
            // The field shows what the model kept.
            stepTime->SetValue(m_model->GetSearchStepTime());
        }
    }
}

void CFreqSweepDlg::OnMeasure()
{
    // When nothing runs, pending edits are applied before the start; otherwise, after
    // confirmation, an active search is aborted as a whole, or else only the sweep.
    if (!m_model->IsSearching()) {
        // The sweep covers the range the fields show.
        ApplySweepFields();
        m_model->StartFreqSweep();
    } else if (!ConfirmAbort()) {
        return;
    } else if (m_model->IsSearchActive()) {
        m_model->AbortSearch();
    } else {
        m_model->AbortFreqSweep();
    }
}

void CFreqSweepDlg::OnAutoSearch()
{
    // A search in its bisection is no longer busy, but it still runs.
    if (m_model->IsSearching() || m_model->IsSearchActive()) {
        if (ConfirmAbort())
            m_model->AbortSearch();
        return;
    }
    // The search starts from the range the fields show.
    ApplySweepFields();
    m_model->StartSearch();
}

void CFreqSweepDlg::OnUseAsCenterFrq()
{
    // Ignored while the model is busy; the phase goes back to the model in radians.
    if (m_model->IsBusy())
        return;
    m_model->SetCenterFrq(m_ui->IDC_MARKERFRQ->GetValue());
    m_model->SetPhaseShift(m_ui->IDC_MARKERPHASE->GetValue() * DegToRad);
}
