/*
 * Writes a message to a stream and to the system log, and decides whether a window could be seen
 * at all.
 */
#include "MessageLog.h"

#include <QGuiApplication>

#include <syslog.h>

void MessageLog::Write(const QString& text, std::FILE* stream)
{
    const QByteArray utf8 = text.toUtf8();
    std::fprintf(stream, "%s\n", utf8.constData());
    std::fflush(stream);
    // Line breaks of a box's text become blanks in the one-line log entry.
    QByteArray line = utf8;
    line.replace('\n', ' ');
    // The text goes in as a "%s" argument, so percent signs in it are printed, not read as
    // formats.
    openlog("tarvik-plus", LOG_PID, LOG_USER);
    syslog(LOG_NOTICE, "%s", line.constData());
    closelog();
}

bool MessageLog::HaveVisibleDisplay()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return false;
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}
