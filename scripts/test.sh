#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
# Tests touch nothing outside their own folders: the state of the devices,
# /tmp and the home folder is recorded now and compared at the end, pass or
# fail.
state="$(mktemp "${TMPDIR:-/tmp}/tarvik-machine-state-XXXXXX")"
"$root/scripts/machine-state.sh" record "$state"
finish() {
  local status=$?
  "$root/scripts/machine-state.sh" check "$state" || status=1
  rm -f "$state"
  exit $status
}
trap finish EXIT
# The layout is part of the code: a file that differs from .clang-format fails.
"$root/scripts/format.sh" --check
"$root/scripts/build.sh" "$root/build"
cd "$root/build"
# The automation tests need a session bus of their own; dbus-run-session
# gives the whole run a private one that ends with it.
dbus-run-session -- ctest --output-on-failure -j "$(nproc)"

# The Python client, installed as a lab would install it (no network: its
# dependencies are Debian's), tested against the headless server on the
# simulated box; each case starts its own private bus.
venv="$root/build/python-venv"
[ -x "$venv/bin/python" ] || /usr/bin/python3 -m venv --system-site-packages "$venv"
"$venv/bin/pip" install -q --no-index --no-build-isolation --force-reinstall --no-deps "$root/python"
rm -rf "$root/python/build" "$root/python/tarvik.egg-info"
cd "$root/python"
TARVIK_PROGRAM="$root/build/app/tarvik-plus" \
  dbus-run-session -- "$venv/bin/python" -m unittest discover -s tests -t . -v
