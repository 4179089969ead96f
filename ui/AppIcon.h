#pragma once

#include <QIcon>

// The program's icon (a resonance curve on a dark face), drawn at 16, 32 and
// 48 pixels.
QIcon TarvikAppIcon();
