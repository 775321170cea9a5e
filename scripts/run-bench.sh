#!/usr/bin/env bash
# Benchmarks this library against the peer resamplers and writes the table to
# docs/performance.md (and prints it).
#
# Installs the peers' -dev packages and Google Benchmark when missing,
# configures a Release build with the benchmarks in build-bench/, runs every
# benchmark (JSON in build-bench/bench.json) and turns the results into
# Markdown with bench/report.py. Extra arguments go to the benchmark binary
# (for example --benchmark_filter=8000_16000).
#
# The 11025 -> 16000 row needs libmulo_RES_ext.so: one built in build-bench/
# is put on LD_LIBRARY_PATH; otherwise the dynamic loader's normal search
# applies, and without the library that row is reported as skipped.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-bench"
cd "$root"

scripts/deps.sh build-essential cmake pkg-config python3 libbenchmark-dev \
  libspeexdsp-dev libsamplerate0-dev libsoxr-dev libswresample-dev libavutil-dev \
  libzita-resampler-dev

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMULO_RES_BUILD_BENCH=ON \
  -DMULO_RES_BUILD_TESTS=OFF -DMULO_RES_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"

ext="$(find "$build" -name 'libmulo_RES_ext.so' -print -quit)"
if [ -n "$ext" ]; then
  export LD_LIBRARY_PATH="$(dirname "$ext")${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
fi

"$build/bench/mulo_res_bench" \
  --benchmark_repetitions=5 --benchmark_min_time=0.1 \
  --benchmark_report_aggregates_only=true \
  --benchmark_out="$build/bench.json" --benchmark_out_format=json "$@" >&2
python3 bench/report.py "$build/bench.json" docs/performance.md
