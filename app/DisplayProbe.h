#pragma once

#include <functional>
#include <string>

// Whether the window can be opened at all, asked before Qt is started (Qt's
// window platforms end the process when their display does not answer).
// A platform named in QT_QPA_PLATFORM that draws without a display
// (offscreen, minimal, ...) counts as openable; xcb and wayland are tried
// by connecting to their sockets, as the platform itself would.
namespace DisplayProbe {

// Reads an environment variable; null when unset.
using Environment = std::function<const char*(const char* name)>;

struct Verdict {
    bool canOpen = false;
    std::string reason;  // why not, for the one line that says so
};

Verdict Check(const Environment& environment);
// Check() on the process environment.
Verdict Check();

}  // namespace DisplayProbe
