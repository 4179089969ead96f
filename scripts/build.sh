#!/usr/bin/env bash
# Configures (once) and builds into a build folder.
#   scripts/build.sh [build-dir] [extra cmake -D options...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true

werror=OFF
if [ "${CI:-}" = "true" ]; then werror=ON; fi

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DTARVIK_WERROR=$werror "$@"
fi
cmake --build "$build" -j "$(nproc)"
