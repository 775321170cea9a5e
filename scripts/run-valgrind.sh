#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs one representative test binary under valgrind memcheck: the lifecycle
# stress (every rate pair and channel count, every engine, the host module,
# the external library loaded and unloaded), from the release build. Fails
# on any invalid read or write, use of uninitialised values, or leak
# (definite, indirect or possible).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh valgrind cmake
cmake --preset release >/dev/null
cmake --build --preset release --target stress_lifecycle_ext mulo_RES_ext >/dev/null
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if LD_LIBRARY_PATH=build/release/ext valgrind --tool=memcheck --error-exitcode=1 \
     --leak-check=full --show-leak-kinds=definite,indirect,possible \
     --errors-for-leak-kinds=definite,indirect,possible \
     build/release/tests/stress_lifecycle_ext --gtest_brief=1 >"$log" 2>&1; then
  grep -E '^lifecycle:' "$log" || true
  grep -E 'ERROR SUMMARY|in use at exit|definitely lost' "$log" | sed 's/^==[0-9]*== //'
else
  echo "valgrind: FINDING" >&2
  grep -v '^\[Func\]' "$log" | tail -60 >&2
  exit 1
fi
