#!/usr/bin/env bash
# Builds the library (Release) and runs the example: a tone converted through
# the public interface for a few representative rate pairs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build-essential cmake libgtest-dev libgmock-dev
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
for pair in "8000 48000 1" "48000 8000 2" "16000 8000 1" "44100 44100 2"; do
  # shellcheck disable=SC2086
  build/release/examples/tone_convert $pair
  echo
done
