#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
# The layout is part of the code: a file that differs from .clang-format fails.
"$root/scripts/format.sh" --check
"$root/scripts/build.sh" "$root/build"
cd "$root/build"
# The automation tests need a session bus of their own; dbus-run-session
# gives the whole run a private one that ends with it.
exec dbus-run-session -- ctest --output-on-failure -j "$(nproc)"
