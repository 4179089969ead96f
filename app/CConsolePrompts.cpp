#include "CConsolePrompts.h"

void CConsolePrompts::ShowMessage(QWidget*, const QString& text, Icon)
{
    std::fprintf(m_stream, "%s\n", text.toUtf8().constData());
    std::fflush(m_stream);
}

QString CConsolePrompts::GetSaveFileName(QWidget*, const QString&, const QString&, const QString&)
{
    return {};
}
