#!/usr/bin/env bash
# Installs what is missing, builds, and starts Tarvik plus on the simulated
# detector box. Extra arguments go to the program. Without a display the
# program itself runs in its console mode, with a live status line.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
"$root/scripts/build.sh" "$root/build"
exec "$root/build/app/tarvik-plus" --simulate "$@"
