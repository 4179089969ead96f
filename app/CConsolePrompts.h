#pragma once

#include "IUserPrompts.h"

#include <cstdio>

// IUserPrompts for runs without a display: messages go to a stream
// (standard error by default) and the system log, and no file can be
// chosen.
class CConsolePrompts final : public IUserPrompts {
public:
    explicit CConsolePrompts(std::FILE* stream = stderr) : m_stream(stream) {}

    void ShowMessage(QWidget* parent, const QString& text, Icon icon = Icon::None) override;
    QString GetSaveFileName(QWidget* parent, const QString& directory, const QString& filter,
                            const QString& defaultSuffix) override;

private:
    std::FILE* m_stream;
};
