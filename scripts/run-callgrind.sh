#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Counts the instructions per output frame of every conversion with callgrind
# and writes the table to docs/instructions.md (and prints it).
#
# Installs valgrind when missing, builds the driver (Release, in
# build-callgrind/) and runs bench/instructions.py. The 11025 -> 16000 row
# needs libmulo_RES_ext.so: the one the build makes in build-callgrind/ext/ is
# put on LD_LIBRARY_PATH.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-callgrind"
cd "$root"

scripts/deps.sh build-essential cmake python3 valgrind

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMULO_RES_BUILD_BENCH=ON \
  -DMULO_RES_BUILD_TESTS=OFF -DMULO_RES_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"

# The build puts the external coefficient library in ext/ of the build tree.
if [ -f "$build/ext/libmulo_RES_ext.so" ]; then
  export LD_LIBRARY_PATH="$build/ext${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
fi

python3 bench/instructions.py "$build/bench/mulo_res_callgrind_driver" docs/instructions.md
