#pragma once

#include <QDialog>

#include <memory>

class CTarvik;

namespace Ui {
class CModeChangeReminder;
}

// "Mode change": tells which position the controller's mode switch must
// have for the model's operating mode; OK with "Do not show this reminder
// again" checked turns the reminder off.
class CModeChangeReminder : public QDialog {
    Q_OBJECT
public:
    CModeChangeReminder(CTarvik& model, QWidget* parent = nullptr);
    ~CModeChangeReminder() override;

    // The switch position for an operating mode ("Self Osc." ...).
    static QString SwitchSetting(unsigned opMode);
    QString SwitchSettingText() const;

public slots:
    void accept() override;

private:
    CTarvik& m_model;
    std::unique_ptr<Ui::CModeChangeReminder> m_ui;
};
