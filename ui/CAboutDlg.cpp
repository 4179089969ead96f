/*
 * Builds the About dialog from its form: the program icon at 32 pixels, the version template
 * filled with the given product version, and OK to accept; VersionText reads the filled line back.
 */
#include "CAboutDlg.h"

#include "AppIcon.h"
#include "ui_CAboutDlg.h"

CAboutDlg::CAboutDlg(const QString& productVersion, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::CAboutDlg>())
{
    m_ui->setupUi(this);
    connect(m_ui->IDOK, &QPushButton::clicked, this, &QDialog::accept);
    m_ui->IDC_ICON->setPixmap(TarvikAppIcon().pixmap(32, 32));
    m_ui->IDC_VERSION->PreSubclassWindow();
    m_ui->IDC_VERSION->SetTemplateText(productVersion);
}

CAboutDlg::~CAboutDlg() = default;

QString CAboutDlg::VersionText() const
{
    return m_ui->IDC_VERSION->text();
}
