#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Benchmarks this library against the peer resamplers and writes the table to
# docs/performance.md (and prints it), its largest-block rows into the summary
# of that page and the rows of the most common conversions into README.md;
# then the throughput of 1, 2, 4 and 8 threads with a converter each (default,
# MEDIUM and HIGH converters) as the scaling section of docs/performance.md.
#
# Installs the peers' -dev packages and Google Benchmark when missing,
# configures a Release build with the benchmarks in build-bench/, runs every
# benchmark (JSON in build-bench/bench.json) and turns the results into
# Markdown with bench/report.py, the quality-class tables included (the
# opt-in converters against the peer settings of their class, as
# bench/peer_classes.py defines them). Each benchmark runs five times, the
# repetitions of all benchmarks shuffled together, and the fastest repetition
# counts, so that a burst of other load on the machine spoils at most some
# repetitions of a benchmark rather than all of them. Extra arguments go to
# the benchmark binary (for example --benchmark_filter=8000_16000).
#
# The 11025 -> 16000 row needs libmulo_RES_ext.so: the one the build makes in
# build-bench/ext/ is put on LD_LIBRARY_PATH; without it that row of ours is
# reported as skipped.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-bench"
cd "$root"
# Build parallelism: JOBS, else the CPUs up to 6 (the machine may be shared).
jobs="${JOBS:-$(($(nproc) < 6 ? $(nproc) : 6))}"

scripts/deps.sh build-essential cmake pkg-config python3 libbenchmark-dev \
  libspeexdsp-dev libsamplerate0-dev libsoxr-dev libswresample-dev libavutil-dev \
  libzita-resampler-dev

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMULO_RES_BUILD_BENCH=ON \
  -DMULO_RES_BUILD_TESTS=OFF -DMULO_RES_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$build" -j"$jobs"

# The build puts the external coefficient library in ext/ of the build tree.
if [ -f "$build/ext/libmulo_RES_ext.so" ]; then
  export LD_LIBRARY_PATH="$build/ext${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
fi

"$build/bench/mulo_res_bench" \
  --benchmark_repetitions=5 --benchmark_min_time=0.1 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true \
  --benchmark_out="$build/bench.json" --benchmark_out_format=json "$@" >&2
python3 bench/report.py "$build/bench.json" docs/performance.md
# T = 1, 2, 4, 8 threads, each its own converter: the scaling table, as a
# section of docs/performance.md. Every repetition is kept; the best counts.
"$build/bench/mulo_res_bench_threads" \
  --benchmark_repetitions=3 --benchmark_min_time=0.2 --benchmark_enable_random_interleaving=true \
  --benchmark_out="$build/bench_threads.json" --benchmark_out_format=json >&2
python3 bench/scaling_report.py "$build/bench_threads.json" docs/performance.md
python3 bench/update_readme.py docs/performance.md README.md
# The long-run count of adjusted converters (10^8 input frames per case).
"$build/bench/mulo_res_drift_count" | tee "$build/drift_count.txt"
