#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that the hand-written sources are formatted and carry their licence
# line, then builds with warnings as errors and runs every test: the Release build, then
# the whole suite again under AddressSanitizer + UndefinedBehaviorSanitizer
# (LeakSanitizer included), under ThreadSanitizer, and the ARMv7-A NEON and
# AArch64 builds with every test run under emulation; then valgrind memcheck over the
# lifecycle stress, and every fuzz target for MULO_RES_FUZZ_SECONDS (60).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build-essential cmake pkg-config libsndfile1-dev libgtest-dev libgmock-dev \
  g++-arm-linux-gnueabihf gcc-arm-linux-gnueabihf qemu-user \
  g++-aarch64-linux-gnu gcc-aarch64-linux-gnu \
  valgrind clang clang-format libclang-rt-14-dev libasound2-dev alsa-utils \
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-tools \
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good \
  python3-dev pybind11-dev python3-pybind11 python3-numpy python3-pytest python3-venv python3-pip \
  python3-setuptools python3-wheel python3-soundfile python3-dask python3-distributed
echo "== sources"
scripts/check-format.sh
scripts/check-spdx.sh
# release: host build; asan: the suite under ASan+UBSan+LSan; tsan: the suite
# under ThreadSanitizer; armhf: ARMv7-A NEON cross build, every test run under
# qemu-arm -cpu cortex-a7; aarch64: A64 cross build, every test run under
# qemu-aarch64 -cpu cortex-a53.
for preset in release asan tsan armhf aarch64; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
echo "== valgrind"
scripts/run-valgrind.sh
echo "== fuzz"
scripts/run-fuzz.sh
echo "all tests passed"
