#!/usr/bin/env bash
# Builds the Qt-free core with AddressSanitizer + UBSan, then with
# ThreadSanitizer, each in its own folder, and runs the core's tests.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
state="$(mktemp "${TMPDIR:-/tmp}/tarvik-machine-state-XXXXXX")"
"$root/scripts/machine-state.sh" record "$state"
finish() {
  local status=$?
  "$root/scripts/machine-state.sh" check "$state" || status=1
  rm -f "$state"
  exit $status
}
trap finish EXIT

run() {
  local build="$1" flags="$2"
  "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Debug -DTARVIK_CORE_ONLY=ON \
    -DTARVIK_BENCHMARKS=OFF -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags"
  (cd "$build" && ctest --output-on-failure -j "$(nproc)")
}

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
run "$root/build-asan" "-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all"

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
run "$root/build-tsan" "-fsanitize=thread -fno-omit-frame-pointer"
