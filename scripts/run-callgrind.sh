#!/usr/bin/env bash
# Counts the instructions per output frame of every conversion with callgrind
# and writes the table to docs/instructions.md (and prints it).
#
# Installs valgrind when missing, builds the driver (Release, in
# build-callgrind/) and runs bench/instructions.py. The 11025 -> 16000 row
# needs libmulo_RES_ext.so: one built in build-callgrind/ is put on
# LD_LIBRARY_PATH; otherwise the dynamic loader's normal search applies.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-callgrind"
cd "$root"

scripts/deps.sh build-essential cmake python3 valgrind

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMULO_RES_BUILD_BENCH=ON \
  -DMULO_RES_BUILD_TESTS=OFF -DMULO_RES_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"

ext="$(find "$build" -name 'libmulo_RES_ext.so' -print -quit)"
if [ -n "$ext" ]; then
  export LD_LIBRARY_PATH="$(dirname "$ext")${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
fi

python3 bench/instructions.py "$build/bench/mulo_res_callgrind_driver" docs/instructions.md
