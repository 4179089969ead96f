#pragma once

#include <QString>

class QWidget;

// Message boxes and the file dialog in one place: the dialogs ask through
// this interface, so the desktop shows real boxes, a headless run prints the
// texts, and tests answer from a script.
class IUserPrompts {
public:
    enum class Icon {
        None,
        Information,
        Exclamation,
        Stop
    };

    virtual ~IUserPrompts() = default;

    // Shows `text` with an OK button and returns when it is dismissed.
    virtual void ShowMessage(QWidget* parent, const QString& text, Icon icon = Icon::None) = 0;

    // Save-file dialog starting in `directory`; `filter` in Qt's form
    // ("Comma separated value (*.csv)"); `defaultSuffix` without the dot.
    // Asks before overwriting. Empty when the user cancelled.
    virtual QString GetSaveFileName(QWidget* parent, const QString& directory, const QString& filter,
                                    const QString& defaultSuffix) = 0;

    // Asks a yes/no question; true for yes. Where nobody can answer, the
    // answer is yes: the action asked about goes ahead as it always did.
    virtual bool Confirm(QWidget* parent, const QString& text)
    {
        (void)parent;
        (void)text;
        return true;
    }

    // Open-file dialog starting in `directory`; empty when cancelled or
    // where nobody can choose.
    virtual QString GetOpenFileName(QWidget* parent, const QString& directory, const QString& filter)
    {
        (void)parent;
        (void)directory;
        (void)filter;
        return {};
    }
};
