/*
 * Main window of the instrument program: it builds the controls, creates the model through the
 * injected services and keeps the two in step. User actions call a model setter, then re-read what
 * the model took and report any refusal in the message line. Model events arrive through
 * OnModelEvent and refresh the matching controls, the busy state and the progress bar. The model
 * must exist and its last configuration be loaded before the controls are filled from it. Shutdown
 * runs once: it unsubscribes, closes the port, drops the model and stores the window placement.
 */
#include "CTarvikAppDlg.h"

#include "AppIcon.h"
#include "CAboutDlg.h"
#include "CAppLock.h"
#include "CCfgDialog.h"
#include "CEntryField.h"
#include "CModeChangeReminder.h"
#include "CRecorderDlg.h"
#include "CRegistry.h"
#include "CSettingsStore.h"
#include "CSweepAdvice.h"
#include "CTarvik.h"
#include "IAutoProxy.h"
#include "IUserPrompts.h"
#include "StatusText.h"
#include "ui_CTarvikAppDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

namespace {

// The model works in radians; the phase field shows degrees.
constexpr double RadToDeg = 180.0 / std::numbers::pi;
constexpr double DegToRad = std::numbers::pi / 180.0;
// Default handed to the store reads, so a missing placement key reads as -1.
constexpr std::int32_t NotStored = -1;  // 0xFFFFFFFF
// Size of a system icon: a restored window keeps at least this much of
// itself on the screen.
constexpr int IconSize = 32;

// Show commands of a stored placement.
constexpr std::int32_t ShowNormal = 1;
// Only written to the store; RestoreWindowPlacement does not act on it.
constexpr std::int32_t ShowMinimized = 2;

QFont StatusFont()
{
    // Fixed pitch, 14 pixels per line: the status columns rely on it.
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    // The style hint lets font matching fall back to another fixed-pitch face when the named
    // family is missing.
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPixelSize(12);
    font.setWeight(QFont::Normal);
    return font;
}

QString BandwidthText(double hz)
{
    char text[32];
    // No decimals: 1234.6 Hz reads "1235Hz".
    std::snprintf(text, sizeof text, "%.0fHz", hz);
    return QString::fromLatin1(text);
}

}  // namespace

// The timer channels are built on the services' timer object, so that pointer must be set.
CTarvikAppDlg::CTarvikAppDlg(Services services, QWidget* parent)
    : QDialog(parent), m_services(std::move(services)), m_timerChannels(*m_services.timers),
      m_ui(std::make_unique<Ui::CTarvikAppDlg>())
{
    // Everything below uses the widgets that setupUi creates.
    m_ui->setupUi(this);

    // 1. The entry fields.
    // No bounds of the field's own: the model refuses 0 Hz or less and
    // holds the rest to the box's tuning limits, as it does for every front.
    constexpr double kUnbounded = std::numeric_limits<double>::max();
    m_ui->IDC_CENTERFRQ->Setup(m_ui->IDC_CENTERFRQ, 0.0, "Hz", 2, 1.0, 0, -kUnbounded, kUnbounded);
    m_ui->IDC_OFFSETFRQ->Setup(m_ui->IDC_OFFSETFRQ, 0.0, "Hz", 2, 0.1, 0, -2000.0, 2000.0);
    m_ui->IDC_PHASESHIFT->Setup(m_ui->IDC_PHASESHIFT, -90.0, "\u00B0", 2, 1.0, 0, -3600.0, 3600.0);
    // Every entry field in the dialog shares the dialog's timer channels.
    for (CEntryField* field : findChildren<CEntryField*>())
        field->UseTimers(m_timerChannels);

    connect(m_ui->IDC_APPLY, &QPushButton::clicked, this, &CTarvikAppDlg::ApplyEntryFields);
    // activated fires only on a user's choice, so the setCurrentIndex calls in ReloadLists do not
    // feed back into the model.
    connect(m_ui->IDC_LOCKRANGE, &QComboBox::activated, this, &CTarvikAppDlg::OnLockRangeSelected);
    connect(m_ui->IDC_OPMODE, &QComboBox::activated, this, &CTarvikAppDlg::OnOpModeSelected);
    connect(m_ui->IDC_INPUTGAIN, &QComboBox::activated, this, [this](int index) {
        // The list is re-read because the model may refuse or adjust the gain; ReportRefusal comes
        // last so its message replaces the one UpdateStatus shows.
        m_model->SetInputGain(static_cast<unsigned>(index));
        ReloadLists();
        UpdateStatus();
        ReportRefusal(QStringLiteral("Amplitude"));
    });
    connect(m_ui->IDC_OUTPUTGAIN, &QComboBox::activated, this, [this](int index) {
        m_model->SetOutputGain(static_cast<unsigned>(index));
        ReloadLists();
        UpdateStatus();
        ReportRefusal(QStringLiteral("Gain"));
    });
    connect(m_ui->IDC_BANDWIDTH, &QComboBox::activated, this, [this](int index) {
        m_model->SetOutputLP(static_cast<unsigned>(index));
        ReloadLists();
        ReportRefusal(QStringLiteral("Bandwidth"));
    });
    // Text typed into a list that names no entry is not what the box runs.
    for (QComboBox* list : {m_ui->IDC_INPUTGAIN, m_ui->IDC_OUTPUTGAIN, m_ui->IDC_BANDWIDTH})
        if (list->lineEdit() != nullptr)
            connect(list->lineEdit(), &QLineEdit::editingFinished, this, &CTarvikAppDlg::ReloadLists);
    connect(m_ui->IDC_AUTORANGE, &QCheckBox::clicked, this, [this](bool on) {
        m_model->SetInputAutoGain(on ? 1 : 0);
        // The box is set from the model, so a refused change unticks it again.
        m_ui->IDC_AUTORANGE->setChecked(m_model->GetInputAutoGain() != 0);
        ReportRefusal(QStringLiteral("Auto range"));
    });
    connect(m_ui->IDC_OUTPUTPOL, &QCheckBox::clicked, this,
            [this](bool on) { m_model->SetOutputPol(on ? 1 : 0); });
    connect(m_ui->IDC_TIPGUARD, &QCheckBox::clicked, this, [this](bool on) {
        m_model->SetAutoTipGuard(on ? 1 : 0);
        m_ui->IDC_TIPGUARD->setChecked(m_model->GetAutoTipGuard() != 0);
        ReportRefusal(QStringLiteral("Tip guard"));
    });
    connect(m_ui->IDC_TIPGUARDPOL, &QCheckBox::clicked, this,
            [this](bool on) { m_model->SetTipGuardPol(on ? 1 : 0); });
    connect(m_ui->IDC_CONFIG, &QPushButton::clicked, this, &CTarvikAppDlg::OnConfig);
    connect(m_ui->IDC_AUTOSEARCH, &QPushButton::clicked, this, &CTarvikAppDlg::OnAutoSearch);
    connect(m_ui->IDC_FINDRESONANCE, &QPushButton::clicked, this, &CTarvikAppDlg::OnFindResonance);
    connect(m_ui->IDC_SEARCHDLG, &QPushButton::clicked, this, &CTarvikAppDlg::OnSearchDialog);
    // The recorder's window, one per main window.
    auto* recorder = new QPushButton(tr("&Recorder..."), m_ui->IDC_AUTOSEARCH->parentWidget());
    recorder->setObjectName(QStringLiteral("IDC_RECORDER"));
    recorder->setToolTip(
        tr("Record the frequency shift, amplitude and lock over time; strip chart and noise spectrum"));
    recorder->setAutoDefault(false);
    // Beside the lock range, clear of "Find resonance" below the search buttons.
    const QRect lockRange = m_ui->IDC_LOCKRANGE->geometry();
    // Placed 8 pixels right of the lock range list, sized like the search button but 6 pixels
    // narrower.
    recorder->setGeometry(lockRange.right() + 8, lockRange.top() - 1, m_ui->IDC_AUTOSEARCH->width() - 6,
                          m_ui->IDC_AUTOSEARCH->height());
    connect(recorder, &QPushButton::clicked, this, [this] {
        if (m_model == nullptr)
            return;
        // One recorder window per main window: a second click finds the existing child and raises
        // it.
        auto* window = findChild<CRecorderDlg*>();
        if (window == nullptr)
            window = new CRecorderDlg(*m_model, this);
        window->show();
        window->raise();
    });
    connect(m_ui->IDC_ABOUT, &QPushButton::clicked, this, &CTarvikAppDlg::OnAbout);
    // The group's mnemonic ("Operating &mode") moves to the control after
    // it, the mode list, as a dialog's group box always did.
    m_ui->IDC_GROUP_OPMODE->installEventFilter(this);

    // 3. The model, and its events.
    m_model = m_services.createModel();
    // The same link is used in Shutdown to unsubscribe.
    m_model->Subscribe(CLink::To<&CTarvikAppDlg::OnModelEvent>(this));

    // 4. The last configuration. The calibration box is shown once per
    // user: an ordinary user cannot store the nominal calibration that
    // would keep it away.
    const CTarvik::LoadReport load = m_model->LoadConfiguration(CTarvik::LastConfigName);
    // The notice needs no calibration found, a store that was not busy and the model's notice flag
    // still set; clearing the flag afterwards keeps it from showing again.
    if (!load.calibrationFound && load.config != CTarvik::LoadReport::Config::Busy &&
        m_model->GetCalibrationNotice() != 0) {
        m_services.prompts->ShowMessage(this, QString::fromUtf8(NoCalibrationText),
                                        IUserPrompts::Icon::Exclamation);
        m_model->SetCalibrationNotice(0);
    }
    // A first start has no last configuration; anything else is told.
    const std::string storeNote =
        load.config == CTarvik::LoadReport::Config::NeverSaved ? load.storeProblem : load.message;

    // 5. The port.
    const std::string port = m_model->GetComPort();
    QString message = QStringLiteral("Initializing...");
    // A port that does not open replaces the start-up message with one naming it.
    if (!m_model->OpenPort(port))
        message = QStringLiteral("LPT%1 is not available!").arg(QString::fromStdString(port));

    // 6. Entry fields apply themselves shortly after they were stepped.
    for (CEntryField* field : {m_ui->IDC_CENTERFRQ, m_ui->IDC_OFFSETFRQ, m_ui->IDC_PHASESHIFT}) {
        // A stepped field reports through OnEntryFieldChanged after the commit delay and applies
        // only itself.
        field->SetChangeHandler(CLink::To<&CTarvikAppDlg::OnEntryFieldChanged>(this));
        field->SetCommitDelay(100);
    }
    // Each field's refusal is shown with the field's name in front.
    connect(m_ui->IDC_CENTERFRQ, &CEntryField::inputRefused, this, [this](CEntryField*, const QString& why) {
        ShowMessage(QStringLiteral("Center freq.: ") + why);
    });
    connect(m_ui->IDC_OFFSETFRQ, &CEntryField::inputRefused, this, [this](CEntryField*, const QString& why) {
        ShowMessage(QStringLiteral("Offset freq.: ") + why);
    });
    connect(m_ui->IDC_PHASESHIFT, &CEntryField::inputRefused, this,
            [this](CEntryField*, const QString& why) { ShowMessage(QStringLiteral("Phase shift: ") + why); });

    // 7. Fixed pitch for the status columns.
    m_ui->IDC_STATUS->setFont(StatusFont());
    m_ui->IDC_MESSAGE->setFont(StatusFont());

    // 8.-11.
    UpdateTitleAndBandwidth();
    LoadControlsFromModel();
    UpdateModeControls();
    UpdateTipGuardControls();
    // Set before the first ShowMessage, since every message carries it.
    m_storeNote = QString::fromStdString(storeNote);
    m_ui->IDC_MESSAGE->setToolTip(m_storeNote);
    UpdateStatus();
    // Last, so the start-up or port message replaces the status message UpdateStatus just showed.
    ShowMessage(message);

    // 13. The icon.
    setWindowIcon(TarvikAppIcon());
    SetToolTips();
    // Started and stopped only by UpdateBusyProgress.
    m_busyTimer = new QTimer(this);
    connect(m_busyTimer, &QTimer::timeout, this, &CTarvikAppDlg::UpdateBusyProgress);

    // 14. Where the window was.
    if (!RestoreWindowPlacement()) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (screen != nullptr) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
}

CTarvikAppDlg::~CTarvikAppDlg()
{
    // Shutdown guards itself, so an earlier call is not repeated here.
    Shutdown();
}

void CTarvikAppDlg::Shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    if (m_pAutoProxy != nullptr) {
        // The automation proxy is told the dialog is going and the link is dropped, which also
        // stops CanExit refusing.
        m_pAutoProxy->OnDialogDestroyed();
        m_pAutoProxy = nullptr;
    }
    if (m_model) {
        // Unsubscribed before the model is dropped, so no event reaches this window after it.
        m_model->Unsubscribe(CLink::To<&CTarvikAppDlg::OnModelEvent>(this));
        if (m_model->IsPortOpen())
            m_model->ClosePort();
        m_model.reset();
    }
    // Needs no model, so the placement is stored whether or not one existed.
    SaveWindowPlacement();
}

// ---- Model events ----------------------------------------------------------

int CTarvikAppDlg::OnModelEvent(const EventRecord& record)
{
    // The record goes on to HandleModelEvent through DeliverModelEvent; the result is always 0.
    DeliverModelEvent(this, record, &CTarvikAppDlg::HandleModelEvent);
    return 0;
}

void CTarvikAppDlg::HandleModelEvent(const ModelEvent& event)
{
    // After Shutdown the model is gone and late events are ignored.
    if (!m_model)
        return;
    // Relies on the event ids from SearchStarted to FindFinished being one contiguous range.
    if (event.id >= CTarvik::EventSearchStarted && event.id <= CTarvik::EventFindFinished)
        UpdateBusyProgress();
    // Find events are handled before the two switches below.
    HandleFindEvent(event);
    switch (event.id) {
    case CTarvik::EventSearchStarted:
    case CTarvik::EventSearchFine:
    case CTarvik::EventSearchFinished:
    case CTarvik::EventSweepStarted:
    case CTarvik::EventSweepStopped:
        UpdateBusyControls();
        break;
    default:
        break;
    }
    switch (event.id) {
    case CTarvik::EventChange:
        HandleChange(event.code);
        break;
    case CTarvik::EventSearchStarted:
        m_ui->IDC_SEARCHDLG->setEnabled(false);
        // While a search runs the button aborts it; OnAutoSearch checks IsSearching for that.
        m_ui->IDC_AUTOSEARCH->setText(QString::fromLatin1(AbortSearchText));
        ShowMessage(QStringLiteral("Searching input frequency"));
        break;
    case CTarvik::EventSearchFine:
        m_ui->IDC_SEARCHDLG->setEnabled(false);
        m_ui->IDC_AUTOSEARCH->setText(QString::fromLatin1(AbortSearchText));
        ShowMessage(QStringLiteral("Adjusting center frequency"));
        break;
    case CTarvik::EventSearchProgress:
        // The frequency text is cut to 19 characters.
        ShowMessage(QStringLiteral("Searching InputFrq=") + FormatFrequency(event.value).left(19));
        break;
    case CTarvik::EventSearchFinished:
        m_ui->IDC_SEARCHDLG->setEnabled(true);
        m_ui->IDC_AUTOSEARCH->setText(QString::fromLatin1(AutoSearchText));
        // The search may have moved the centre frequency, so the field is reloaded.
        m_ui->IDC_CENTERFRQ->SetValue(m_model->GetCenterFrq());
        ShowSearchOutcome(event.code);
        break;
    default:
        break;
    }
}

void CTarvikAppDlg::ShowSearchOutcome(std::int32_t result)
{
    // The model's reason (why, and what setting would work) follows.
    const SearchOutcome outcome = m_model->GetSearchOutcome();
    // The model's reason is shown only when its stored outcome is for this event's result, so an
    // earlier search's reason never appears.
    const QString reason = outcome.result == result ? QString::fromStdString(outcome.reason) : QString();
    // Not found always says so, with the reason if any; a found result shows only a reason; other
    // results show nothing.
    if (result == CTarvik::SearchNotFound)
        ShowMessage(QStringLiteral("Could not find Center Frequency !") +
                    (reason.isEmpty() ? QString() : QStringLiteral(" ") + reason));
    else if (result == CTarvik::SearchFound && !reason.isEmpty())
        ShowMessage(reason);
}

void CTarvikAppDlg::HandleChange(std::int32_t code)
{
    switch (code) {
    case CTarvik::ChangeOpMode:
        UpdateModeControls();
        UpdateTipGuardControls();
        break;
    case CTarvik::ChangeCenterFrq:
        m_ui->IDC_CENTERFRQ->SetValue(m_model->GetCenterFrq());
        break;
    case CTarvik::ChangeOffsetFrq:
        m_ui->IDC_OFFSETFRQ->SetValue(m_model->GetOffsetFrq());
        break;
    case CTarvik::ChangePhaseShift:
        m_ui->IDC_PHASESHIFT->SetValue(m_model->GetPhaseShift() * RadToDeg);
        break;
    case CTarvik::ChangeLockRange:
        m_ui->IDC_LOCKRANGE->setCurrentIndex(m_model->GetLockRange());
        break;
    case CTarvik::ChangeInputAutoGain:
        m_ui->IDC_AUTORANGE->setChecked(m_model->GetInputAutoGain() != 0);
        UpdateStatus();
        break;
    case CTarvik::ChangeInputGain:
        m_ui->IDC_INPUTGAIN->setCurrentIndex(m_model->GetInputGain());
        break;
    case CTarvik::ChangeOutputGain:
        m_ui->IDC_OUTPUTGAIN->setCurrentIndex(m_model->GetOutputGain());
        break;
    case CTarvik::ChangeOutputLP:
        m_ui->IDC_BANDWIDTH->setCurrentIndex(m_model->GetOutputLP());
        break;
    case CTarvik::ChangeOutputPol:
        m_ui->IDC_OUTPUTPOL->setChecked(m_model->GetOutputPol() != 0);
        UpdateStatus();
        break;
    case CTarvik::ChangeAutoTipGuard:
        m_ui->IDC_TIPGUARD->setChecked(m_model->GetAutoTipGuard() != 0);
        UpdateTipGuardControls();
        UpdateStatus();
        break;
    case CTarvik::ChangeTipGuardPol:
        m_ui->IDC_TIPGUARDPOL->setChecked(m_model->GetTipGuardPol() != 0);
        break;
    default:
        // Measured values (ids from ChangeFrqShift to ChangeLocked, a contiguous range) refresh
        // only the status area.
        if (code >= CTarvik::ChangeFrqShift && code <= CTarvik::ChangeLocked)
            UpdateStatus();
        break;
    }
}

// ---- User actions ----------------------------------------------------------

int CTarvikAppDlg::OnEntryFieldChanged(void* field)
{
    // A field that stepped applies itself only: what was typed into another
    // field waits for its own Enter or Apply.
    ApplyField(static_cast<CEntryField*>(field));
    return 0;
}

double CTarvikAppDlg::OffsetLimit(int lockRange) const
{
    // Half the lock range's width times OffsetLimitFactor bounds the offset either way.
    return m_model->LockRangeWidth(lockRange) / 2.0 * OffsetLimitFactor;
}

void CTarvikAppDlg::ApplyEntryFields()
{
    // Fields that were not edited return early in ApplyField.
    for (CEntryField* field : {m_ui->IDC_CENTERFRQ, m_ui->IDC_OFFSETFRQ, m_ui->IDC_PHASESHIFT})
        ApplyField(field);
}

bool CTarvikAppDlg::ReportRefusal(const QString& what)
{
    if (!m_model)
        return false;
    const CTarvik::Refusal refusal = m_model->LastRefusal();
    // No refusal recorded: nothing is shown and the caller goes on.
    if (refusal.kind == CTarvik::Refusal::Kind::None)
        return false;
    ShowMessage(what + QStringLiteral(": ") + QString::fromStdString(refusal.reason));
    return true;
}

bool CTarvikAppDlg::ApplyField(CEntryField* field)
{
    // No model, no field or nothing edited counts as success.
    if (!m_model || field == nullptr || !field->IsModified())
        return true;
    // Cleared before the value is read, so a refused entry is not applied again by a later Apply.
    field->ClearModified();
    const double value = field->GetValue();
    // A refused entry never reaches the model.
    if (field->IsRefused())
        return false;  // the field showed why
    QString what;
    if (field == m_ui->IDC_CENTERFRQ) {
        what = QStringLiteral("Center freq.");
        m_model->SetCenterFrq(value);
    } else if (field == m_ui->IDC_OFFSETFRQ) {
        what = QStringLiteral("Offset freq.");
        const double limit = OffsetLimit(m_model->GetLockRange());
        // The offset is held to the current lock range's limit before it reaches the model.
        m_model->SetOffsetFrq(std::clamp(value, -limit, limit));
    } else if (field == m_ui->IDC_PHASESHIFT) {
        what = QStringLiteral("Phase shift");
        m_model->SetPhaseShift(value * DegToRad);
    } else {
        // Any other field is left alone.
        return true;
    }
    // Read before the fields are reloaded, so the refusal belongs to this setter.
    const bool refused = ReportRefusal(what);
    // The field shows what the model took (or kept).
    if (field == m_ui->IDC_CENTERFRQ)
        field->SetValue(m_model->GetCenterFrq());
    else if (field == m_ui->IDC_OFFSETFRQ)
        field->SetValue(m_model->GetOffsetFrq());
    else
        field->SetValue(m_model->GetPhaseShift() * RadToDeg);
    // More than the box's resolution away from what was asked: it was held
    // to a limit, and the user should not have to spot that in the digits.
    constexpr double kHeldBeyond = 0.5;  // Hz or degrees
    // Example: 2500 typed into the offset with a 450 Hz limit shows "Offset freq.: held to" with
    // the field's 450 text; a refusal already gave its own message, so it is not repeated.
    if (!refused && std::fabs(field->GetValue() - value) > kHeldBeyond)
        ShowMessage(what + QStringLiteral(": held to ") + field->text());
    return !refused;
}

void CTarvikAppDlg::ReloadLists()
{
    if (!m_model)
        return;
    // Each list is put back to the model's value, undoing a refused choice.
    m_ui->IDC_INPUTGAIN->setCurrentIndex(m_model->GetInputGain());
    m_ui->IDC_OUTPUTGAIN->setCurrentIndex(m_model->GetOutputGain());
    m_ui->IDC_BANDWIDTH->setCurrentIndex(m_model->GetOutputLP());
    m_ui->IDC_LOCKRANGE->setCurrentIndex(m_model->GetLockRange());
    m_ui->IDC_OPMODE->setCurrentIndex(m_model->GetOpMode());
    // setCurrentIndex leaves typed text alone when the index stays.
    for (QComboBox* list : {m_ui->IDC_INPUTGAIN, m_ui->IDC_OUTPUTGAIN, m_ui->IDC_BANDWIDTH})
        if (list->isEditable())
            list->setEditText(list->itemText(list->currentIndex()));
}

void CTarvikAppDlg::UpdateBusyControls()
{
    if (!m_model)
        return;
    // Must be set before UpdateModeControls and UpdateTipGuardControls below, which read it.
    m_busy = m_model->IsBusy();
    static const QString kWhy = QStringLiteral("Not while a search or sweep runs");
    const std::initializer_list<QWidget*> controls = {
        m_ui->IDC_CENTERFRQ, m_ui->IDC_OFFSETFRQ,  m_ui->IDC_APPLY,     m_ui->IDC_OPMODE, m_ui->IDC_INPUTGAIN,
        m_ui->IDC_AUTORANGE, m_ui->IDC_OUTPUTGAIN, m_ui->IDC_BANDWIDTH, m_ui->IDC_CONFIG,
    };
    for (QWidget* control : controls) {
        // The idle tip is saved only on the first busy pass, so a later busy pass does not save
        // kWhy as the idle tip.
        if (m_busy && !m_idleToolTips.contains(control))
            m_idleToolTips.insert(control, control->toolTip());
        control->setEnabled(!m_busy);
        control->setToolTip(m_busy ? kWhy : m_idleToolTips.value(control));
    }
    // These also depend on the operating mode.
    for (QWidget* control :
         {static_cast<QWidget*>(m_ui->IDC_PHASESHIFT), static_cast<QWidget*>(m_ui->IDC_LOCKRANGE),
          static_cast<QWidget*>(m_ui->IDC_TIPGUARD)}) {
        // Only tips here; enabling these depends on the mode too and is done by the two calls
        // below.
        if (m_busy && !m_idleToolTips.contains(control))
            m_idleToolTips.insert(control, control->toolTip());
        control->setToolTip(m_busy ? kWhy : m_idleToolTips.value(control));
    }
    UpdateModeControls();
    UpdateTipGuardControls();
    ReloadLists();
}

void CTarvikAppDlg::OnLockRangeSelected(int index)
{
    m_model->SetLockRange(static_cast<unsigned>(index));
    // A refused range reloads the lists so the old range shows again.
    if (ReportRefusal(QStringLiteral("Lock range"))) {
        ReloadLists();
        return;
    }
    // Uses the new range: with a limit of 45 Hz an offset of 60 Hz is pulled to 45 Hz through the
    // field.
    const double limit = OffsetLimit(index);
    const double offset = m_model->GetOffsetFrq();
    if (offset > limit)
        m_ui->IDC_OFFSETFRQ->SetValueNotify(limit);
    else if (offset < -limit)
        m_ui->IDC_OFFSETFRQ->SetValueNotify(-limit);
    UpdateStatus();
}

void CTarvikAppDlg::OnOpModeSelected(int index)
{
    m_model->SetOpMode(static_cast<unsigned>(index));
    if (ReportRefusal(QStringLiteral("Operating mode"))) {
        ReloadLists();
        return;
    }
    // The reminder is modal and shown only when the model asks for it.
    if (m_model->GetDisplayReminder()) {
        CModeChangeReminder reminder(*m_model, this);
        reminder.exec();
    }
    UpdateStatus();
}

void CTarvikAppDlg::OnConfig()
{
    // Taken before the dialog so the machine-wide values can be compared afterwards.
    const CalibrationData calibration = m_model->GetCalibration();
    const std::int32_t checkRate = m_model->GetCheckRate();
    const std::string port = m_model->GetComPort();
    CCfgDialog dialog(*m_model, this, &m_timerChannels, m_services.store);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_model->SetHardwareType(dialog.GetHardwareType());
    // The title and the bandwidth texts come from the model's hardware type, so both are rebuilt.
    UpdateTitleAndBandwidth();
    // Check rate, port and calibration are machine-wide: a user who cannot
    // write the machine store keeps them for this session only, and is told.
    const CalibrationData now = m_model->GetCalibration();
    // Compared value by value with exact equality.
    const bool machineChanged = now.RefFrq != calibration.RefFrq ||
                                now.PhaseCalibration != calibration.PhaseCalibration ||
                                now.AmplitudeCalibration != calibration.AmplitudeCalibration ||
                                m_model->GetCheckRate() != checkRate || m_model->GetComPort() != port;
    // Nothing machine-wide changed, or no store: nothing to tell.
    if (!machineChanged || !m_services.store)
        return;
    // An empty problem means the machine store can be written.
    const std::string problem = m_services.store->WriteProblem(CSettingsStore::Scope::Machine);
    if (!problem.empty())
        ShowMessage(QString::fromLatin1(MachineScopeNotKeptText) + QStringLiteral(" (") +
                    QString::fromStdString(problem) + QStringLiteral(")."));
}

void CTarvikAppDlg::OnAutoSearch()
{
    // The same button aborts a running search.
    if (m_model->IsSearching()) {
        m_model->AbortSearch();
        return;
    }
    // With the show-search flag at 1, a mode other than 0 and a dialog opener, the sweep dialog
    // opens and starts the search through the callback; otherwise the search starts at once.
    if (m_model->GetShowSearch() == 1 && m_model->GetOpMode() != 0 && m_services.openSweepDialog) {
        m_services.openSweepDialog(*m_model, this, [this] { m_model->StartSearch(); });
        return;
    }
    m_model->StartSearch();
}

void CTarvikAppDlg::OnFindResonance()
{
    // The same button aborts a running find.
    if (m_model->IsFinding()) {
        m_model->AbortFind();
        return;
    }
    // The search range is the hint; the model says why it will not start.
    if (!m_model->StartFind(m_model->GetSearchStartFrq(), m_model->GetSearchEndFrq()))
        ShowMessage(QStringLiteral("Find resonance: ") +
                    QString::fromStdString(m_model->LastRefusal().reason));
}

void CTarvikAppDlg::HandleFindEvent(const ModelEvent& event)
{
    switch (event.id) {
    case CTarvik::EventFindStarted:
        // Search buttons stay disabled while a find runs.
        m_ui->IDC_FINDRESONANCE->setText(QString::fromLatin1(AbortFindText));
        m_ui->IDC_SEARCHDLG->setEnabled(false);
        m_ui->IDC_AUTOSEARCH->setEnabled(false);
        UpdateBusyControls();
        break;
    case CTarvik::EventFindFinished:
        m_ui->IDC_FINDRESONANCE->setText(QString::fromLatin1(FindText));
        m_ui->IDC_SEARCHDLG->setEnabled(true);
        UpdateBusyControls();
        // A find changes settings, so every control is reloaded before its outcome is shown.
        LoadControlsFromModel();
        ShowMessage(QString::fromStdString(m_model->GetFindOutcome().reason));
        break;
    default:
        break;
    }
}

void CTarvikAppDlg::OnSearchDialog()
{
    // Opened without a callback, so nothing starts when it closes.
    if (m_services.openSweepDialog)
        m_services.openSweepDialog(*m_model, this, {});
}

void CTarvikAppDlg::OnAbout()
{
    // The version text is empty when no provider was given.
    CAboutDlg about(m_services.productVersion ? m_services.productVersion() : QString(), this);
    about.exec();
}

// ---- Control state ---------------------------------------------------------

void CTarvikAppDlg::LoadControlsFromModel()
{
    // The bandwidth list must already hold its entries for its index to take.
    m_ui->IDC_CENTERFRQ->SetValue(m_model->GetCenterFrq());
    m_ui->IDC_OFFSETFRQ->SetValue(m_model->GetOffsetFrq());
    m_ui->IDC_PHASESHIFT->SetValue(m_model->GetPhaseShift() * RadToDeg);
    m_ui->IDC_LOCKRANGE->setCurrentIndex(m_model->GetLockRange());
    m_ui->IDC_INPUTGAIN->setCurrentIndex(m_model->GetInputGain());
    m_ui->IDC_OUTPUTGAIN->setCurrentIndex(m_model->GetOutputGain());
    m_ui->IDC_BANDWIDTH->setCurrentIndex(m_model->GetOutputLP());
    m_ui->IDC_AUTORANGE->setChecked(m_model->GetInputAutoGain() != 0);
    m_ui->IDC_OUTPUTPOL->setChecked(m_model->GetOutputPol() != 0);
    m_ui->IDC_TIPGUARD->setChecked(m_model->GetAutoTipGuard() != 0);
    m_ui->IDC_TIPGUARDPOL->setChecked(m_model->GetTipGuardPol() != 0);
}

void CTarvikAppDlg::UpdateModeControls()
{
    const unsigned mode = m_model->GetOpMode();
    m_ui->IDC_OPMODE->setCurrentIndex(static_cast<int>(mode));
    const bool lockIn = mode == CTarvik::ModeLockIn;
    // The lock range is unused in Lock-In and locked while busy; the find button stays enabled
    // while finding so it can abort.
    m_ui->IDC_LOCKRANGE->setEnabled(!lockIn && !m_busy);
    m_ui->IDC_AUTOSEARCH->setEnabled(!lockIn && !m_model->IsFinding());
    m_ui->IDC_FINDRESONANCE->setEnabled(!m_busy || m_model->IsFinding());
    m_ui->IDC_PHASESHIFT->setEnabled(mode != CTarvik::ModeSelfExciting && !m_busy);
}

void CTarvikAppDlg::UpdateTipGuardControls()
{
    // In Lock-In both tip-guard controls are off whatever the busy state.
    if (m_model->GetOpMode() == CTarvik::ModeLockIn) {
        m_ui->IDC_TIPGUARD->setEnabled(false);
        m_ui->IDC_TIPGUARDPOL->setEnabled(false);
        return;
    }
    m_ui->IDC_TIPGUARD->setEnabled(!m_busy);
    // The polarity follows the tip-guard box, busy or not.
    m_ui->IDC_TIPGUARDPOL->setEnabled(m_ui->IDC_TIPGUARD->isChecked());
}

void CTarvikAppDlg::UpdateTitleAndBandwidth()
{
    // Hardware type 2 gets the longer title.
    const QString title = m_model->GetHardwareType() == 2
                              ? QStringLiteral("Zelvorix Tarvik plus for low frequency")
                              : QStringLiteral("Zelvorix Tarvik plus");
    setWindowTitle(title + m_services.titleSuffix);
    QComboBox* bandwidth = m_ui->IDC_BANDWIDTH;
    // Rebuilt with three entries, one per filter index 0..2; clear drops the selection, so the
    // model's index is set again afterwards.
    bandwidth->clear();
    for (int index = 0; index < 3; ++index)
        bandwidth->addItem(BandwidthText(m_model->OutputFilterBandwidth(index)));
    bandwidth->setCurrentIndex(m_model->GetOutputLP());
}

StatusSnapshot CTarvikAppDlg::Snapshot(const CTarvik& model)
{
    // Copies status and settings into a plain snapshot so BuildStatusText works without the model.
    const InstrumentStatus status = model.GetStatus();
    const InstrumentSettings settings = model.GetSettings();
    StatusSnapshot s;
    s.portOpen = status.PortOpen;
    s.detected = status.Detected;
    s.locked = status.Locked;
    s.amplitudeStatus = status.AmplitudeStatus;
    s.opMode = settings.OpMode;
    // Centre plus offset plus measured shift, e.g. 150000 + 20 - 3.5 = 150016.5 Hz.
    s.currentFrq = settings.CenterFrq + settings.OffsetFrq + status.FrqShift;
    s.frqShift = status.FrqShift;
    s.lockInAmplitude = status.Amplitude;
    s.lockInPhase = status.Phase;
    s.inputAutoGain = settings.InputAutoGain;
    s.outputPol = settings.OutputPol;
    s.autoTipGuard = settings.AutoTipGuard;
    s.inputFullScale = model.InputFullScale(settings.InputGain);
    s.outputScale = model.OutputScale(settings.LockRange);
    s.outputSensitivity = model.OutputSensitivity(settings.OutputGain, settings.LockRange);
    s.outputGainFactor = model.OutputGainFactor(settings.OutputGain);
    // Radians per volt of the phase output: 1 / (sin(pi/2) x phase calibration).
    const double phaseCalibration = model.GetPhaseCalibration();
    // A zero calibration gives 0 instead of dividing by zero.
    s.phaseSensitivity = phaseCalibration != 0.0 ? 1.0 / phaseCalibration : 0.0;
    s.linkError = QString::fromStdString(model.GetLinkError());
    return s;
}

void CTarvikAppDlg::UpdateStatus()
{
    if (!m_model)
        return;
    const StatusText text = BuildStatusText(Snapshot(*m_model));
    QString area = text.area;
    // Line breaks are made single and a trailing one dropped, so the box shows no empty last line.
    area.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (area.endsWith(QLatin1Char('\n')))
        area.chop(1);
    m_ui->IDC_STATUS->setPlainText(area);
    // A standing note goes in front of every status message until it is cleared.
    ShowMessage(m_standingNote.isEmpty() ? text.message
                                         : m_standingNote + QStringLiteral(" ") + text.message);
}

void CTarvikAppDlg::SetStandingNote(const QString& note)
{
    m_standingNote = note;
    UpdateStatus();
}

void CTarvikAppDlg::ShowMessage(const QString& text)
{
    // The store note rides behind every message, two spaces apart.
    const QString shown = m_storeNote.isEmpty() ? text : text + QStringLiteral("  ") + m_storeNote;
    m_ui->IDC_MESSAGE->setText(shown);
    // The message shows from its start; the whole line, a long reason or
    // the store note included, is in the tip.
    m_ui->IDC_MESSAGE->setCursorPosition(0);
    m_ui->IDC_MESSAGE->setToolTip(shown);
}

QString CTarvikAppDlg::Message() const
{
    // Reads back what the message line shows, store note included.
    return m_ui->IDC_MESSAGE->text();
}

QString CTarvikAppDlg::StatusAreaText() const
{
    return m_ui->IDC_STATUS->toPlainText();
}

// ---- Closing ---------------------------------------------------------------

bool CTarvikAppDlg::CanExit()
{
    // An attached automation proxy or a held application lock keeps the program open.
    const bool locked =
        m_pAutoProxy != nullptr || (m_services.appLock != nullptr && m_services.appLock->IsLocked());
    if (!locked)
        return true;
    m_services.prompts->ShowMessage(this, QStringLiteral("Cannot exit"));
    return false;
}

void CTarvikAppDlg::reject()
{
    // Closing by Escape or reject ends the job and saves only when exit is allowed.
    if (!CanExit())
        return;
    EndJobAndSave();
    QDialog::reject();
}

void CTarvikAppDlg::EndJobAndSave()
{
    if (!m_model)
        return;
    // A running search or sweep holds temporary settings in the model
    // (phase shift, mode, gain); ending it first puts the user's back, so
    // those are what the last configuration keeps.
    m_model->AbortRunningJob();
    // Saved after the job ended, so the user's own settings are what is kept.
    const CTarvik::SaveReport report = m_model->SaveConfiguration(CTarvik::LastConfigName);
    // An unreadable store was told at start-up; anything else (a full disk,
    // no rights) is news.
    const bool toldAtStart =
        m_services.store && !m_services.store->Problem(CSettingsStore::Scope::User).empty();
    if (!report.message.empty() && !toldAtStart)
        std::fprintf(stderr, "%s\n", report.message.c_str());
}

void CTarvikAppDlg::EndNow()
{
    // The loops of modal windows above this one (the sweep dialog, a
    // message box, a file dialog) end when control returns to them; each is
    // done here without asking, innermost first.
    for (int i = 0; i < 16; ++i) {
        // At most 16 windows are ended, which bounds the loop if one does not go away.
        QWidget* modal = QApplication::activeModalWidget();
        // Stops when no modal window is left or this window is the topmost one.
        if (modal == nullptr || modal == this)
            break;
        // Dialogs are ended as rejected; other modal windows are hidden.
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->done(QDialog::Rejected);
        else
            modal->hide();
    }
    // QDialog::done bypasses reject, so CanExit is not asked here.
    EndJobAndSave();
    QDialog::done(QDialog::Rejected);
}

void CTarvikAppDlg::UpdateBusyProgress()
{
    QProgressBar* bar = m_ui->IDC_BUSYPROGRESS;
    // The only place the timer stops: not busy, or no model.
    if (!m_model || !m_model->IsBusy()) {
        m_busyTimer->stop();
        bar->hide();
        return;
    }
    // Started once per busy period; later events leave the running timer alone.
    if (!m_busyTimer->isActive())
        m_busyTimer->start(BusyProgressPeriodMs);
    bar->show();
    const MeasurementProgress progress = m_model->GetProgress();
    if (progress.steps == 0) {
        // A range of 0..0 is Qt's busy indicator.
        bar->setRange(0, 0);  // no count to show: a busy indicator
        return;
    }
    // Held to the step count, so 205 of 200 shows 200 and the value never leaves the range.
    const unsigned i = std::min(progress.step, progress.steps);
    bar->setRange(0, int(progress.steps));
    bar->setValue(int(i));
    // Finds and sweeps report in the message line; other activities leave it as it is.
    if (progress.activity == MeasurementActivity::Finding)
        ShowMessage(QStringLiteral("Find resonance: %1, %2 left")
                        .arg(QString::fromStdString(m_model->GetFindStage()))
                        .arg(QString::fromStdString(CSweepAdvice::FormatDuration(progress.remainingS))));
    else if (progress.activity == MeasurementActivity::Sweeping ||
             progress.activity == MeasurementActivity::SearchSweeping)
        ShowMessage(QStringLiteral("Sweep: sample %1 of %2, %3 left")
                        .arg(i)
                        .arg(progress.steps)
                        .arg(QString::fromStdString(CSweepAdvice::FormatDuration(progress.remainingS))));
}

void CTarvikAppDlg::SetToolTips()
{
    const Ui::CTarvikAppDlg& ui = *m_ui;
    const struct {
        QWidget* control;
        const char* tip;
    } tips[] = {
        {ui.IDC_CENTERFRQ, "Centre frequency of the loop (Hz); Enter applies it."},
        {ui.IDC_OFFSETFRQ, "Offset added to the centre frequency (Hz), within 90 % of the lock range."},
        {ui.IDC_PHASESHIFT,
         "Phase between excitation and detected signal (degrees); not used in Self Exciting "
         "Oscillation, where the loop sets it."},
        {ui.IDC_SEARCHDLG, "Opens the sweep dialog: record, fit, compare and save sweeps."},
        {ui.IDC_AUTOSEARCH, "Finds the resonance and sets the centre frequency; aborts a running search."},
        {ui.IDC_FINDRESONANCE,
         "Finds the cantilever's resonance within the search range (set it in the search dialog), measures "
         "f0 and Q and locks the loop on it; aborts a running find, which puts the settings back."},
        {ui.IDC_OPMODE, "How the box drives the cantilever."},
        {ui.IDC_LOCKRANGE, "Frequency range the loop follows around the centre frequency."},
        {ui.IDC_BANDWIDTH, "Low-pass of the frequency-shift output."},
        {ui.IDC_INPUTGAIN, "Input range of the detector signal."},
        {ui.IDC_AUTORANGE, "Chooses the input range from the signal level every 500 ms."},
        {ui.IDC_OUTPUTGAIN, "Gain of the frequency-shift output."},
        {ui.IDC_OUTPUTPOL, "Sign of the frequency-shift output."},
        {ui.IDC_TIPGUARD, "Retracts the tip when the loop loses lock."},
        {ui.IDC_TIPGUARDPOL, "Direction of the tip-guard signal."},
        {ui.IDC_STATUS, "Measured input amplitude, frequency shift, output scale and lock status."},
        {ui.IDC_MESSAGE, "What the instrument does, and why something was refused."},
        {ui.IDC_BUSYPROGRESS, "Progress of the running sweep or search."},
        {ui.IDC_APPLY, "Applies the edited fields (Enter)."},
        {ui.IDC_CONFIG, "Port, status rate and calibration."},
        {ui.IDC_ABOUT, "Version and makers of the program."},
    };
    // The tips are UTF-8 text.
    for (const auto& t : tips)
        t.control->setToolTip(QString::fromUtf8(t.tip));
}

void CTarvikAppDlg::keyPressEvent(QKeyEvent* event)
{
    // A stray Escape must not end the instrument's program.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Only a bare Escape is swallowed; with modifiers it passes on.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CTarvikAppDlg::closeEvent(QCloseEvent* event)
{
    // The window's close button is refused under the same rule as reject.
    if (!CanExit()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

bool CTarvikAppDlg::eventFilter(QObject* watched, QEvent* event)
{
    // The group box's mnemonic gives focus to the mode list and the shortcut goes no further.
    if (watched == m_ui->IDC_GROUP_OPMODE && event->type() == QEvent::Shortcut) {
        m_ui->IDC_OPMODE->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// ---- Placement -------------------------------------------------------------

bool CTarvikAppDlg::RestoreWindowPlacement()
{
    CRegistry registry(m_services.store);
    const std::int32_t flags = registry.GetInt(PlacementSection, "flags", NotStored);
    const std::int32_t showCmd = registry.GetInt(PlacementSection, "showCmd", NotStored);
    const std::int32_t x1 = registry.GetInt(PlacementSection, "x1", NotStored);
    const std::int32_t y1 = registry.GetInt(PlacementSection, "y1", NotStored);
    // Any missing key counts as no placement; the caller then centres the window.
    if (flags == NotStored || showCmd == NotStored || x1 == NotStored || y1 == NotStored)
        return false;

    // A corner that lies on some screen stays where it was; a window whose
    // corner is on no screen (a monitor unplugged, a smaller desktop) comes
    // back whole on the primary screen.
    QPoint position(x1, y1);
    // A 32 by 32 square at the stored corner must lie entirely inside some screen's available
    // area.
    const QRect corner(position, QSize(IconSize, IconSize));
    bool onScreen = false;
    for (const QScreen* screen : QGuiApplication::screens())
        onScreen = onScreen || screen->availableGeometry().contains(corner);
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!onScreen && primary != nullptr) {
        const QRect area = primary->availableGeometry();
        const QSize frame = frameGeometry().size();
        // Pulls the window inside the primary screen so its whole frame fits; the max keeps
        // std::clamp's lower bound not above its upper one when the frame is wider than the area.
        // With an area 1920 wide, a 500-pixel frame and x1 = 3000, x becomes 1420.
        position.setX(std::clamp(x1, area.left(), std::max(area.left(), area.right() + 1 - frame.width())));
        position.setY(std::clamp(y1, area.top(), std::max(area.top(), area.bottom() + 1 - frame.height())));
    }
    // The show command is not replayed: a window closed while minimised
    // comes back normal, since a program that starts as an icon looks like
    // one that did not start.
    move(position);
    return true;
}

void CTarvikAppDlg::SaveWindowPlacement()
{
    CRegistry registry(m_services.store);
    const QPoint position = pos();
    // The four values are written as one batch.
    registry.BeginBatch();
    registry.SetInt(PlacementSection, "flags", 0);
    // Recorded, but RestoreWindowPlacement moves the window back without it.
    registry.SetInt(PlacementSection, "showCmd", isMinimized() ? ShowMinimized : ShowNormal);
    registry.SetInt(PlacementSection, "x1", position.x());
    registry.SetInt(PlacementSection, "y1", position.y());
    registry.CommitBatch();
}
