/*
 * Modal reminder that shows the mode-switch position for the model's operating mode and, on OK,
 * stores whether the reminder should show again.
 */
#include "CModeChangeReminder.h"

#include "CTarvik.h"
#include "ui_CModeChangeReminder.h"

CModeChangeReminder::CModeChangeReminder(CTarvik& model, QWidget* parent)
    : QDialog(parent), m_model(model), m_ui(std::make_unique<Ui::CModeChangeReminder>())
{
    m_ui->setupUi(this);
    m_ui->IDC_SWITCHSETTING->setText(SwitchSetting(m_model.GetOpMode()));
    connect(m_ui->IDOK, &QPushButton::clicked, this, &QDialog::accept);
}

CModeChangeReminder::~CModeChangeReminder() = default;

QString CModeChangeReminder::SwitchSetting(unsigned opMode)
{
    switch (opMode) {
    case 0:
        return QStringLiteral("Self Osc.");
    case 1:
        return QStringLiteral("Const. Ampl.");
    default:
        return QStringLiteral("Const. Excit.");  // 2, and Lock-In runs on the same switch position
    }
}

QString CModeChangeReminder::SwitchSettingText() const
{
    return m_ui->IDC_SWITCHSETTING->text();
}

void CModeChangeReminder::accept()
{
    // Checked stores 0, which turns the reminder off; unchecked stores 1. Only OK passes through
    // here, so closing otherwise leaves the setting as it was.
    m_model.SetDisplayReminder(m_ui->IDC_DONTSHOW->isChecked() ? 0 : 1);
    QDialog::accept();
}
