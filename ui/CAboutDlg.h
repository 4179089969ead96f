#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class CAboutDlg;
}

// "About Tarvik plus": icon, product line, version line (the template
// "Version %1" filled with the product version) and the maker's texts.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    CAboutDlg(const QString& productVersion, QWidget* parent = nullptr);
    ~CAboutDlg() override;

    QString VersionText() const;

private:
    std::unique_ptr<Ui::CAboutDlg> m_ui;
};
