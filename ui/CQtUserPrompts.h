#pragma once

#include "IUserPrompts.h"

// IUserPrompts with Qt's message box and file dialog. The box title is the
// program's name, as message boxes of the program always were.
// Without a visible display (offscreen, minimal) no box is shown: messages
// go to standard error and the system log, questions are answered yes, and
// no file can be chosen.
class CQtUserPrompts final : public IUserPrompts {
public:
    static constexpr const char* kBoxTitle = "Tarvik plus";

    void ShowMessage(QWidget* parent, const QString& text, Icon icon = Icon::None) override;
    QString GetSaveFileName(QWidget* parent, const QString& directory, const QString& filter,
                            const QString& defaultSuffix) override;
    bool Confirm(QWidget* parent, const QString& text) override;
    QString GetOpenFileName(QWidget* parent, const QString& directory, const QString& filter) override;
};
