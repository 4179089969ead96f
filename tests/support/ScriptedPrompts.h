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
    QStringList saveFilters;      // the filter each save dialog offered
    std::deque<QString> openFileNames;
    QStringList questions;     // every Confirm text, in order
    std::deque<bool> answers;  // Confirm's answers; yes once they run out

    void ShowMessage(QWidget*, const QString& text, Icon icon = Icon::None) override
    {
        messages.push_back({text, icon});
    }

    QString GetSaveFileName(QWidget*, const QString& directory, const QString& filter,
                            const QString&) override
    {
        saveDirectories << directory;
        saveFilters << filter;
        if (saveFileNames.empty())
            return {};
        QString name = saveFileNames.front();
        saveFileNames.pop_front();
        return name;
    }

    bool Confirm(QWidget*, const QString& text) override
    {
        questions << text;
        if (answers.empty())
            return true;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }

    QString GetOpenFileName(QWidget*, const QString&, const QString&) override
    {
        if (openFileNames.empty())
            return {};
        QString name = openFileNames.front();
        openFileNames.pop_front();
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
