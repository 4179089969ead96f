/*
 * Edits the model's options. The constructor copies each value from the model into entry fields,
 * check boxes and the port list, then clears the fields' own modified flags so that only the
 * user's edits count later. accept writes the check boxes, then each entry field through Apply in
 * a fixed order, and stops at the first refusal; the port and the low-frequency choice follow only
 * when every field passed. Named configurations are saved and loaded through the model, but listed
 * and deleted through a CNamedConfigurations built on the store, and every such action reports in
 * the message line.
 */
#include "CCfgDialog.h"

#include "CEntryField.h"
#include "CNamedConfigurations.h"
#include "CTarvik.h"
#include "NumberText.h"
#include "ui_CCfgDialog.h"

#include <cstdint>
#include <initializer_list>
#include <string>

namespace {

// The port list's index for a stored port text ("2" -> 1); -1 (no entry)
// for text that is not a port number.
int PortIndex(const std::string& portText)
{
    // Unparsable text becomes 0, which lies outside 1..3 and so gives -1; e.g. "3" gives 2 and "4"
    // gives -1.
    const std::int32_t port = NumberText::ParseInt32(portText).value_or(0);
    return port >= 1 && port <= 3 ? port - 1 : -1;
}

}  // namespace

CCfgDialog::CCfgDialog(CTarvik& model, QWidget* parent, CTimerChannels* timers,
                       std::shared_ptr<CSettingsStore> store)
    : QDialog(parent), m_model(model), m_ui(std::make_unique<Ui::CCfgDialog>())
{
    m_ui->setupUi(this);
    // Setup takes value, unit, decimals, step, logarithmic flag, minimum and maximum; e.g. the
    // reference frequency steps by 1 Hz within 23 to 25 MHz.
    m_ui->IDC_REFFRQ->Setup(m_ui->IDC_REFFRQ, m_model.GetRefFrq(), "Hz", 2, 1.0, 0, 23000000.0, 25000000.0);
    m_ui->IDC_PHASECAL->Setup(m_ui->IDC_PHASECAL, m_model.GetPhaseCalibration(), "V", 2, 0.1, 0, 0.0, 10.0);
    m_ui->IDC_AMPLCAL->Setup(m_ui->IDC_AMPLCAL, m_model.GetAmplitudeCalibration(), "V", 2, 0.1, 0, 0.0, 11.0);
    m_ui->IDC_CHECKRATE->Setup(m_ui->IDC_CHECKRATE,
                               static_cast<double>(static_cast<std::uint32_t>(m_model.GetCheckRate())), "ms",
                               0, 100.0, 0, 0.0, 65000.0);
    // Opening clamps out-of-range stored values into the fields; that is
    // not a change the user made.
    m_ui->IDC_REFFRQ->ClearModified();
    m_ui->IDC_PHASECAL->ClearModified();
    m_ui->IDC_AMPLCAL->ClearModified();
    m_ui->IDC_CHECKRATE->ClearModified();
    if (timers != nullptr)
        for (CEntryField* field : findChildren<CEntryField*>())
            field->UseTimers(*timers);

    connect(m_ui->IDOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->IDCANCEL, &QPushButton::clicked, this, &QDialog::reject);

    m_ui->IDC_SHOWSEARCH->setChecked(m_model.GetShowSearch() != 0);
    m_ui->IDC_DISPLAYREMINDER->setChecked(m_model.GetDisplayReminder() != 0);

    const int port = PortIndex(m_model.GetComPort());
    // A stored port beyond the list's entries gets no selection, the same as unreadable text.
    m_ui->IDC_COMPORT->setCurrentIndex(port >= 0 && port < m_ui->IDC_COMPORT->count() ? port : -1);

    m_hardwareType = m_model.GetHardwareType();
    // Any stored type other than 2 leaves the box unchecked; accept later writes back only 1 or 2.
    m_ui->IDC_LOWFREQ->setChecked(m_hardwareType == 2);

    if (store)
        m_configurations = std::make_unique<CNamedConfigurations>(std::move(store));
    for (QWidget* control : std::initializer_list<QWidget*>{m_ui->IDC_CONFIGNAME, m_ui->IDC_CONFIGSAVE,
                                                            m_ui->IDC_CONFIGLOAD, m_ui->IDC_CONFIGDELETE})
        control->setEnabled(m_configurations != nullptr);
    FillConfigurationNames();
    connect(m_ui->IDC_CONFIGSAVE, &QPushButton::clicked, this, &CCfgDialog::OnSaveConfiguration);
    connect(m_ui->IDC_CONFIGLOAD, &QPushButton::clicked, this, &CCfgDialog::OnLoadConfiguration);
    connect(m_ui->IDC_CONFIGDELETE, &QPushButton::clicked, this, &CCfgDialog::OnDeleteConfiguration);
}

CCfgDialog::~CCfgDialog() = default;

void CCfgDialog::FillConfigurationNames()
{
    if (!m_configurations)
        return;
    // clear() also empties the editable text, so what the user typed is kept first and put back
    // after the list is rebuilt.
    const QString typed = m_ui->IDC_CONFIGNAME->currentText();
    m_ui->IDC_CONFIGNAME->clear();
    for (const std::string& name : m_configurations->List())
        m_ui->IDC_CONFIGNAME->addItem(QString::fromStdString(name));
    m_ui->IDC_CONFIGNAME->setCurrentText(typed);
}

std::string CCfgDialog::ConfigurationName() const
{
    return m_ui->IDC_CONFIGNAME->currentText().toStdString();
}

void CCfgDialog::OnSaveConfiguration()
{
    const std::string name = ConfigurationName();
    // A running job holds temporary settings (phase, gain): they are no
    // configuration of the user's.
    if (m_model.IsBusy()) {
        ShowMessage(QStringLiteral("Configuration \"%1\" not saved: a search or sweep is running.")
                        .arg(QString::fromStdString(name)));
        return;
    }
    const CTarvik::SaveReport report = m_model.SaveConfiguration(name);
    // The saved note and the model's message are joined by one space; e.g. a save with message X
    // gives "Configuration "a" saved. X", and when there is neither the line is emptied.
    QString text = report.saved
                       ? QStringLiteral("Configuration \"%1\" saved.").arg(QString::fromStdString(name))
                       : QString();
    if (!report.message.empty())
        text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + QString::fromStdString(report.message);
    ShowMessage(text);
    FillConfigurationNames();
}

void CCfgDialog::OnLoadConfiguration()
{
    const std::string name = ConfigurationName();
    const CTarvik::LoadReport report = m_model.LoadConfiguration(name);
    // Any message from the model replaces the loaded note, even after a successful load.
    if (report.config == CTarvik::LoadReport::Config::Loaded && report.message.empty())
        ShowMessage(QStringLiteral("Configuration \"%1\" loaded.").arg(QString::fromStdString(name)));
    else
        ShowMessage(QString::fromStdString(report.message));
}

void CCfgDialog::OnDeleteConfiguration()
{
    const CNamedConfigurations::Result result = m_configurations->Delete(ConfigurationName());
    ShowMessage(QString::fromStdString(result.message));
    FillConfigurationNames();
}

QString CCfgDialog::Message() const
{
    return m_ui->IDC_MESSAGE->text();
}

void CCfgDialog::ShowMessage(const QString& text)
{
    m_ui->IDC_MESSAGE->setText(text);
}

bool CCfgDialog::Apply(CEntryField* field, const QString& label, const std::function<void(double)>& set)
{
    // A spin step still inside its commit delay is committed first; that sets the field's own
    // flag, so the step counts as a change below.
    field->CommitPendingStep();
    if (!field->IsModified())
        return true;
    const double value = field->GetValue();
    // GetValue has just read any typed text; a refused read left the old value, and its reason
    // keeps set from being called.
    std::string reason = field->IsRefused() ? field->Refusal() : std::string();
    if (reason.empty()) {
        set(value);
        // Whether the model took the value is read from LastRefusal right after this set, before
        // anything else reaches the model.
        const CTarvik::Refusal refusal = m_model.LastRefusal();
        if (refusal.kind == CTarvik::Refusal::Kind::None) {
            // Only an accepted value clears the field's flag; a refused field stays modified, so
            // the next OK tries it again.
            field->ClearModified();
            return true;
        }
        reason = refusal.reason;
        field->ShowRefusal(reason);
    }
    ShowMessage(label + QStringLiteral(": ") + QString::fromStdString(reason));
    return false;
}

void CCfgDialog::accept()
{
    // Each changed value goes to the model in turn, which takes it or says
    // why not; the first refusal keeps the dialog open with that reason.
    m_model.SetShowSearch(m_ui->IDC_SHOWSEARCH->isChecked() ? 1 : 0);
    m_model.SetDisplayReminder(m_ui->IDC_DISPLAYREMINDER->isChecked() ? 1 : 0);
    // The || chain stops at the first refusal: both check boxes and the fields before it have
    // already reached the model, while later fields, the port and the hardware type have not; e.g.
    // a refused amplitude calibration leaves the check rate and phase calibration applied.
    if (!Apply(m_ui->IDC_CHECKRATE, QStringLiteral("Status update rate"),
               [this](double v) { m_model.SetCheckRate(CEntryField::IntOf(v)); }) ||
        !Apply(m_ui->IDC_PHASECAL, QStringLiteral("Phase calibration"),
               [this](double v) { m_model.SetPhaseCalibration(v); }) ||
        !Apply(m_ui->IDC_AMPLCAL, QStringLiteral("Amplitude calibration"),
               [this](double v) { m_model.SetAmplitudeCalibration(v); }) ||
        !Apply(m_ui->IDC_REFFRQ, QStringLiteral("Reference frequency"),
               [this](double v) { m_model.SetRefFrq(v); }))
        return;

    const int selected = m_ui->IDC_COMPORT->currentIndex();
    // The port is reopened only when the choice differs from the model's; index 1 is opened as
    // "2", and no selection (-1) against a valid stored port asks for port 0.
    if (selected != PortIndex(m_model.GetComPort()))
        m_model.OpenPort(NumberText::Integer(selected + 1));

    // Set only after everything was applied; the caller reads it through GetHardwareType.
    m_hardwareType = m_ui->IDC_LOWFREQ->isChecked() ? 2 : 1;
    QDialog::accept();
}
