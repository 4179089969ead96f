#pragma once

#include <QString>

#include <cstdio>

// Where a message goes when nobody can see a box: one line on `stream`
// (standard error by default) and the same text in the system log, so a
// server started by the bus or by systemd leaves a trace of it.
namespace MessageLog {

void Write(const QString& text, std::FILE* stream = stderr);

// Whether a window can be seen: a GUI application on a platform that
// draws somewhere (offscreen and minimal do not).
bool HaveVisibleDisplay();

}  // namespace MessageLog
