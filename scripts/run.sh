#!/usr/bin/env bash
# Installs what is missing, builds, and starts Tarvik plus on the simulated
# detector box. Extra arguments go to the program. Without a display (no
# DISPLAY or WAYLAND_DISPLAY and no QT_QPA_PLATFORM) the program runs in its
# console mode instead, with a live status line.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
"$root/scripts/build.sh" "$root/build"
program="$root/build/app/tarvik-plus"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display: starting the console mode (QT_QPA_PLATFORM=offscreen runs the window headless)." >&2
  exec "$program" --simulate --console "$@"
fi
exec "$program" --simulate "$@"
