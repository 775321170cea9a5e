#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets (clang, ASan+UBSan) and runs each for a bounded
# time from its committed seed corpus; fails on any finding. The external
# coefficient library is on the loader's path, so the polyphase engine's mid
# rows are reached too. The libraries' diagnostic lines (stderr) are dropped;
# libFuzzer's own output and sanitizer reports are kept.
#   MULO_RES_FUZZ_SECONDS  seconds per target (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh clang libclang-rt-14-dev cmake
secs=${MULO_RES_FUZZ_SECONDS:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for bin in build/fuzz/fuzz/fuzz_*; do
  name=$(basename "$bin")
  seeds=fuzz/corpus/${name#fuzz_}
  mkdir -p "$work/$name" "$work/$name.artifacts"
  [ -d "$seeds" ] && cp "$seeds"/* "$work/$name/" 2>/dev/null || true
  log="$work/$name.log"
  if LD_LIBRARY_PATH="$PWD/build/fuzz/ext" \
     "$bin" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -close_fd_mask=2 \
       -artifact_prefix="$work/$name.artifacts/" "$work/$name" >"$log" 2>&1; then
    runs=$(grep -Eo 'Done [0-9]+ runs in [0-9]+ second' "$log" | tail -1)
    echo "$name: ${runs:-?}s, corpus $(ls "$work/$name" | wc -l) inputs (seeds $(ls "$seeds" 2>/dev/null | wc -l))"
  else
    echo "$name: FINDING" >&2
    tail -40 "$log" >&2
    mkdir -p fuzz/findings && cp "$work/$name.artifacts/"* fuzz/findings/ 2>/dev/null || true
    status=1
  fi
done
exit $status
