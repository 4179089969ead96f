#pragma once

#include "IUserPrompts.h"

// IUserPrompts with Qt's message box and file dialog. The box title is the
// program's name, as message boxes of the program always were.
class CQtUserPrompts final : public IUserPrompts {
public:
    static constexpr const char* kBoxTitle = "Tarvik plus";

    void ShowMessage(QWidget* parent, const QString& text, Icon icon = Icon::None) override;
    QString GetSaveFileName(QWidget* parent, const QString& directory, const QString& filter,
                            const QString& defaultSuffix) override;
    bool Confirm(QWidget* parent, const QString& text) override;
    QString GetOpenFileName(QWidget* parent, const QString& directory, const QString& filter) override;
};
