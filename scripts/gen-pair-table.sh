#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Writes docs/pairs.md's table of every accepted pair from the library itself:
# builds list_pairs (which asks ZIR_Resampler_GetInfo, so the rows come from
# the route table) in the release build, runs it with the external
# coefficient library on the loader path (the mid rows), and replaces the
# lines between the two pair-table markers of docs/pairs.md.
#   scripts/gen-pair-table.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/release}"
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
cd "$root"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake --preset release >/dev/null
fi
cmake --build "$build" --target list_pairs mulo_RES_ext >/dev/null
table="$(LD_LIBRARY_PATH="$build/ext${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
  "$build/tools/list_pairs/list_pairs")"
python3 - "$root/docs/pairs.md" "$table" <<'PY'
import sys
path, table = sys.argv[1], sys.argv[2]
begin = "<!-- pair table: written by scripts/gen-pair-table.sh -->"
end = "<!-- end of pair table -->"
text = open(path).read()
a = text.index(begin) + len(begin)
b = text.index(end)
open(path, "w").write(text[:a] + "\n" + table.strip() + "\n" + text[b:])
PY
echo "docs/pairs.md: pair table written"
