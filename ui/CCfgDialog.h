#pragma once

#include <QDialog>

#include <cstdint>
#include <memory>

class CTarvik;

namespace Ui {
class CCfgDialog;
}

// "Tarvik plus Configuration": user-interface options, status update rate,
// parallel port and calibration. Reads the model when it opens and, on OK,
// writes back only what the user changed. The low-frequency choice is handed
// back (GetHardwareType) for the caller to set on the model.
class CCfgDialog : public QDialog {
    Q_OBJECT
public:
    CCfgDialog(CTarvik& model, QWidget* parent = nullptr);
    ~CCfgDialog() override;

    // 1 normal, 2 low-frequency mode; the model's type until OK.
    std::int32_t GetHardwareType() const { return m_hardwareType; }

public slots:
    void accept() override;

private:
    CTarvik& m_model;
    std::unique_ptr<Ui::CCfgDialog> m_ui;
    std::int32_t m_hardwareType = 1;
};
