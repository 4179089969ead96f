#!/usr/bin/env bash
# Type, mode and owner of what a test run must leave as it found it.
#   scripts/machine-state.sh record FILE   writes the present state to FILE
#   scripts/machine-state.sh check FILE    fails, naming each change, when the
#                                          present state differs from FILE
set -euo pipefail

state() {
  for path in /dev/null /dev/zero /tmp "${HOME:-/root}"; do
    stat -c '%n: %F, mode %a, owner %U:%G' "$path" 2>/dev/null || echo "$path: missing"
  done
}

case "${1:-}" in
  record) state >"$2" ;;
  check)
    now="$(state)"
    if ! changes="$(diff "$2" - <<<"$now")"; then
      echo "The run changed the machine outside its own folders (before < > after):" >&2
      echo "$changes" | grep '^[<>]' >&2
      exit 1
    fi
    ;;
  *)
    echo "usage: $0 record|check FILE" >&2
    exit 2
    ;;
esac
