#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Measures the MEDIUM and HIGH converters against their bars (every pair of
# the fourteen standard rates, mono, beside soxr HQ, speexdsp q4 and the ideal
# converter; stereo and 8-channel spot checks) and writes the MEDIUM and HIGH
# section of docs/quality.md.
# Usage: scripts/run-hq-bars.sh [build-dir]   (default build-quality)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build-essential cmake pkg-config libsamplerate0-dev libspeexdsp-dev libsoxr-dev \
  libfftw3-dev python3
build=${1:-build-quality}
cmake -S . -B "$build" -DMULO_RES_BUILD_QUALITY=ON -DMULO_RES_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target mulo_res_hq_bars
driver="$build/tools/quality/mulo_res_hq_bars"
out="$build/hq_bars"
rm -rf "$out"
spot=48000:16000,16000:48000,44100:48000,48000:44100,44100:16000,96000:48000,192000:8000,8000:192000,11025:192000,192000:11025
echo "== every pair, mono"
"$driver" --out "$out/mono"
echo "== spot checks, stereo and 8 channels"
"$driver" --out "$out/stereo" --channels 2 --converters high,medium --pairs "$spot"
"$driver" --out "$out/oct" --channels 8 --converters high,medium --pairs "$spot"
python3 tools/quality/hq_report.py "$out/mono" "$out/stereo" "$out/oct" docs/quality.md
echo "== adjusted ratio (+-1000 ppm), every pair, mono"
drift=44100:48000,48000:44100,16000:48000,48000:16000,48000:48000,8000:16000,96000:48000,44100:16000,48000:8000,11025:192000,192000:8000
"$driver" --out "$out/drift_plus" --converters high,medium --adjust-ppm 1000
"$driver" --out "$out/drift_minus" --converters high,medium --adjust-ppm -1000
python3 tools/quality/drift_report.py "$out/mono" "$out/drift_plus" "$out/drift_minus" \
  docs/quality.md "$drift"
