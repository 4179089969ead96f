#!/usr/bin/env bash
# Installs what is missing, builds, and starts Tarvik plus on the simulated
# detector box. Extra arguments go to the program.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
"$root/scripts/build.sh" "$root/build"
exec "$root/build/app/tarvik-plus" --simulate "$@"
