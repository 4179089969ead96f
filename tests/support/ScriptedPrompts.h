#pragma once

#include "IUserPrompts.h"

#include <QString>
#include <QStringList>

#include <deque>

// IUserPrompts for tests: records every message and answers the file
// dialog from a script (empty, as if cancelled, once it runs out).
class ScriptedPrompts final : public IUserPrompts {
public:
    struct Message {
        QString text;
        Icon icon;
    };

    std::vector<Message> messages;
    std::deque<QString> saveFileNames;
    QStringList saveDirectories;  // the directory each save dialog started in

    void ShowMessage(QWidget*, const QString& text, Icon icon = Icon::None) override
    {
        messages.push_back({text, icon});
    }

    QString GetSaveFileName(QWidget*, const QString& directory, const QString&, const QString&) override
    {
        saveDirectories << directory;
        if (saveFileNames.empty())
            return {};
        QString name = saveFileNames.front();
        saveFileNames.pop_front();
        return name;
    }

    QStringList Texts() const
    {
        QStringList texts;
        for (const Message& message : messages)
            texts << message.text;
        return texts;
    }
};
