#!/usr/bin/env bash
# Rewrites the "Find resonance" section of docs/accuracy.md (between its
# markers, placed after the page's introduction when missing) from a fresh run
# of find_accuracy_table.
# Usage: bench/accuracy/make_find_doc.sh [build folder] [--no-hint]   (from the repository root)
set -euo pipefail
build="${1:-build}"
shift || true
cmake --build "$build" --target find_accuracy_table
section="$("$build/bench/accuracy/find_accuracy_table" "$@")"
begin='<!-- find resonance: begin -->'
end='<!-- find resonance: end -->'
SECTION="$section" python3 - "$begin" "$end" <<'PY'
import os, sys
begin, end = sys.argv[1], sys.argv[2]
section = os.environ["SECTION"]
text = open("docs/accuracy.md", encoding="utf-8").read()
block = begin + "\n\n" + section.strip() + "\n\n" + end + "\n"
if begin in text and end in text:
    head, rest = text.split(begin, 1)
    text = head + block + rest.split(end, 1)[1].lstrip("\n")
else:
    # Headline first: right before the search's own headline.
    at = text.find("## Headline")
    at = at if at >= 0 else len(text)
    text = text[:at] + block + "\n" + text[at:]
open("docs/accuracy.md.new", "w", encoding="utf-8").write(text)
PY
mv docs/accuracy.md.new docs/accuracy.md
