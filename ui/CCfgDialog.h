#pragma once

#include <QDialog>

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class CEntryField;
class CNamedConfigurations;
class CSettingsStore;
class CTarvik;
class CTimerChannels;

namespace Ui {
class CCfgDialog;
}

// "Tarvik plus Configuration": user-interface options, status update rate,
// parallel port and calibration. Reads the model when it opens and, on OK,
// writes back only what the user changed. The low-frequency choice is handed
// back (GetHardwareType) for the caller to set on the model. OK checks every
// changed value first (a finite number, calibration above 0, the status
// check's floor, no search or sweep running); a refusal marks the field,
// says why in the message line, applies nothing and keeps the dialog open.
class CCfgDialog : public QDialog {
    Q_OBJECT
public:
    // The fields' timers run on channels of `timers` (the main window's);
    // without it each field keeps its own.
    // `store` (the model's) lists and deletes named configurations; without
    // it the group of named configurations is greyed.
    CCfgDialog(CTarvik& model, QWidget* parent = nullptr, CTimerChannels* timers = nullptr,
               std::shared_ptr<CSettingsStore> store = nullptr);
    ~CCfgDialog() override;

    // 1 normal, 2 low-frequency mode; the model's type until OK.
    std::int32_t GetHardwareType() const { return m_hardwareType; }

public slots:
    void accept() override;

    QString Message() const;

    // Named configurations: the name in the list's text, saved, loaded or
    // deleted at once; the message line says what happened or why not.
    void OnSaveConfiguration();
    void OnLoadConfiguration();
    void OnDeleteConfiguration();

private:
    // Hands a changed field's value to the model through `set`; false when
    // the field could not read it or the model refused it (the field and
    // the message line then say why).
    bool Apply(CEntryField* field, const QString& label, const std::function<void(double)>& set);
    void ShowMessage(const QString& text);
    // The names in the store, the typed one kept.
    void FillConfigurationNames();
    std::string ConfigurationName() const;

    CTarvik& m_model;
    std::unique_ptr<Ui::CCfgDialog> m_ui;
    std::int32_t m_hardwareType = 1;
    std::unique_ptr<CNamedConfigurations> m_configurations;
};
