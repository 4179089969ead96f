/*
 * Messages go to MessageLog with the stream; every file choice returns an empty name.
 */
#include "CConsolePrompts.h"

#include "MessageLog.h"

void CConsolePrompts::ShowMessage(QWidget*, const QString& text, Icon)
{
    MessageLog::Write(text, m_stream);
}

QString CConsolePrompts::GetSaveFileName(QWidget*, const QString&, const QString&, const QString&)
{
    return {};
}
