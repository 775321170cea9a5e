#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Main job: builds the library and the command-line tool (Release), writes a
# test file (a 3 s stereo chirp at 48000 Hz), converts it with zir-resample to
# a few rates and prints what each conversion did.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build-essential cmake pkg-config libsndfile1-dev libgtest-dev libgmock-dev
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
tool=build/release/tools/cli/zir-resample
work=build/release/example
mkdir -p "$work"

build/release/tools/cli/zir-test-signal -r 48000 -c 2 -s 3 "$work/chirp48k.wav"
echo "test file: $work/chirp48k.wav (3 s stereo chirp at -6 dBFS, 50 Hz to 21.6 kHz, 48000 Hz)"

# convert IN RATE OUT: prints the converter and the tool's report, at the
# level a device gets (--quality default), which has the engines shown below.
# A pair the library does not convert (yet) is shown with the tool's message
# and skipped.
convert() {
  echo
  echo "== zir-resample --quality default -r $2 $1 $3"
  local report rc=0
  report=$("$tool" --quality default --info -r "$2" "$1" "$3") || rc=$?
  if [ "$rc" -eq 4 ]; then
    echo "(skipped: the library does not convert this pair in this build)"
    return
  elif [ "$rc" -ne 0 ]; then
    exit "$rc"
  fi
  # Without the input and pair lines: the header above names them.
  echo "$report" | sed -n '3,$p'
}

# Integer-ratio decimators and interpolator, polyphase (a built-in and an
# external-library table), linear interpolation.
convert "$work/chirp48k.wav" 24000 "$work/chirp24k.wav"
convert "$work/chirp48k.wav" 8000 "$work/chirp8k.wav"
convert "$work/chirp8k.wav" 48000 "$work/chirp8k_48k.wav"
convert "$work/chirp24k.wav" 32000 "$work/chirp24k_32k.wav"
convert "$work/chirp8k.wav" 11025 "$work/chirp8k_11k.wav"
convert "$work/chirp48k.wav" 44100 "$work/chirp44k.wav"
echo
echo "output files are in $work"
