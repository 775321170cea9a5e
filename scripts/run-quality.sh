#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Regenerates the quality report: builds the measuring driver against the peer
# converters, measures every accepted rate pair, re-measures converted WAV files
# with an independent script, and writes docs/quality.md with its plots and
# the headline rows of its quality table in README.md.
# Usage: scripts/run-quality.sh [build-dir]   (default build-quality)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build-essential cmake pkg-config libgtest-dev libgmock-dev \
  libsamplerate0-dev libspeexdsp-dev libsoxr-dev libfftw3-dev python3-numpy python3-matplotlib
build=${1:-build-quality}
# Relative to the source tree, or absolute.
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
# numpy and matplotlib come from the distribution, so use its interpreter.
py=/usr/bin/python3

cmake -S . -B "$build" -DMULO_RES_BUILD_QUALITY=ON -DMULO_RES_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" -R '^Quality' --output-on-failure

# Pairs served from the external coefficient library need it on the path.
export LD_LIBRARY_PATH="$build/ext${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
driver="$build/tools/quality/mulo_res_quality"
out="$build/quality"
rm -rf "$out"
check_pairs=8000:16000,16000:8000,48000:8000,8000:12000,44100:48000,48000:44100,8000:11025

echo "== measuring every pair"
"$driver" --out "$out/all"
echo "== writing converted files for $check_pairs"
"$driver" --out "$out/files" --pairs "$check_pairs" --wav "$out/wav"
echo "== falling integer ratios with 441-frame blocks"
"$driver" --out "$out/block441" --block 441 --converters ours \
  --pairs 16000:8000,22050:11025,24000:12000,32000:8000,32000:16000,44100:11025,44100:22050,48000:8000,48000:12000,48000:24000
echo "== re-measuring the files"
"$py" tools/quality/check_wav.py compare "$out/wav" "$out/all/summary.csv" "$out/check.csv"

cli_args=()
cli="$build/tools/cli/zir-resample"
if [ -x "$cli" ]; then
  echo "== converting the 1 kHz files with $cli"
  mkdir -p "$out/cli"
  for p in ${check_pairs//,/ }; do
    in=${p%%:*}
    o=${p##*:}
    "$cli" -q --quality default -b 480 -r "$o" "$out/wav/tone1k_$in.wav" "$out/cli/tone1k_${in}_${o}_ours.wav" ||
      echo "zir-resample refused $in -> $o"
  done
  "$py" tools/quality/check_wav.py compare-cli "$out/cli" "$out/all/summary.csv" "$out/cli-check.csv"
  cli_args=(--cli-check "$out/cli-check.csv")
fi

"$py" tools/quality/report.py --data "$out/all" --docs docs --check "$out/check.csv" \
  --block-data "$out/block441" --readme README.md "${cli_args[@]}"
echo "wrote docs/quality.md, docs/quality/ and the quality headline rows of README.md"
scripts/run-hq-bars.sh "$build"
