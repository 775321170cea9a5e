#!/usr/bin/env bash
# Builds with warnings as errors and runs every test: the Release build, then
# the whole suite again under AddressSanitizer + UndefinedBehaviorSanitizer,
# and the ARMv7-A NEON build with every test run under emulation.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build-essential cmake libgtest-dev libgmock-dev \
  g++-arm-linux-gnueabihf gcc-arm-linux-gnueabihf qemu-user
# release: host build; asan: the suite under ASan+UBSan; armhf: ARMv7-A NEON
# cross build, every test run under qemu-arm -cpu cortex-a7.
for preset in release asan armhf; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
echo "all tests passed"
