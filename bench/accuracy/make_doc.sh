#!/usr/bin/env bash
# Rewrites docs/accuracy.md from a fresh run of accuracy_table.
# Usage: bench/accuracy/make_doc.sh [build folder]   (from the repository root)
set -euo pipefail
build="${1:-build}"
cmake --build "$build" --target accuracy_table
table="$("$build/bench/accuracy/accuracy_table")"
{
    sed -n '1,/^## Table$/p' docs/accuracy.md
    echo
    echo "$table"
} > docs/accuracy.md.new
mv docs/accuracy.md.new docs/accuracy.md
