#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The element in real pipelines, with gst-inspect-1.0 and gst-launch-1.0.
#   inspect: the plugin lists the element, the element its properties with
#     their defaults.
#   tool QUALITY CHANNELS IN_RATE OUT_RATE [PPM]: audiotestsrc -> muloresample
#     -> wavenc -> filesink gives exactly the frames zir-resample writes for
#     the same input at the same quality (and adjustment), and
#     round(frames * out / in) of them.
#   refuse QUALITY CHANNELS IN_RATE OUT_RATE: the pipeline fails, its first
#     error posted by the element and naming the rates and the library's
#     reason. It runs in mulo_gst_run: gst-launch-1.0 can miss an error posted
#     before its main loop starts and then wait forever.
#   memcheck QUALITY CHANNELS IN_RATE OUT_RATE: the pipeline under valgrind
#     memcheck: no invalid access, nothing definitely lost.
#   installed BUILD_DIR PLUGIN_DIR: installs the build into a temporary
#     prefix; the plugin sits in PLUGIN_DIR below it (as configured), loads
#     the installed library through its run path, and converts from there.
# Environment: GST_PLUGIN_PATH, GST_REGISTRY (set by the test), MULO_GST_REF
# and MULO_GST_RUN (the mulo_gst_ref and mulo_gst_run helpers), MULO_GST_TOOL
# (zir-resample), MULO_GST_PRELOAD (optional: the sanitizer runtimes
# gst-launch-1.0 and gst-inspect-1.0 need to load an instrumented plugin;
# their own leaks are not checked, the check harness test covers the
# element's).
set -euo pipefail
mode=$1
shift
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The registry is scanned in the process itself, so that a preloaded
# sanitizer runtime also serves the scan.
export GST_REGISTRY_FORK=no

gst() {
  if [ -n "${MULO_GST_PRELOAD:-}" ]; then
    LD_PRELOAD=$MULO_GST_PRELOAD ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
      UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 "$@"
  else
    "$@"
  fi
}

fail() {
  echo "FAIL: $*"
  exit 1
}

# A square wave: every harmonic up to the input's Nyquist frequency. 25
# buffers of 1024 frames, the last one cut short by num-buffers' end.
source_caps() { echo "audio/x-raw,format=S16LE,layout=interleaved,rate=$3,channels=$2"; }
source=(audiotestsrc wave=square freq=997 volume=0.6 samplesperbuffer=1023 num-buffers=25)

case "$mode" in
  inspect)
    out=$(gst gst-inspect-1.0 mulores) || fail "gst-inspect-1.0 does not find the plugin"
    grep -q "muloresample" <<<"$out" || fail "the plugin does not list muloresample: $out"
    out=$(gst gst-inspect-1.0 muloresample) || fail "gst-inspect-1.0 does not find the element"
    for want in 'quality *: ' 'Enum "GstMuloResampleQuality" Default: 2, "high"' \
      '(0): default' '(1): medium' '(2): high' 'adjust-ppm *: ' \
      'changeable in NULL, READY, PAUSED or PLAYING state' 'Range: *-10000 - *10000 Default: *0' \
      'engine *: ' 'delay *: ' 'format: S16LE' 'rate: \[ 8000, 192000 \]' \
      'channels: \[ 1, 8 \]' 'GstBaseTransform'; do
      grep -q -- "$want" <<<"$out" || fail "gst-inspect-1.0 muloresample lacks '$want':
$out"
    done
    ;;
  tool)
    quality=$1 channels=$2 in_rate=$3 out_rate=$4 ppm=${5:-0}
    caps=$(source_caps "$quality" "$channels" "$in_rate")
    gst gst-launch-1.0 -q "${source[@]}" ! "$caps" ! wavenc ! filesink location="$tmp/in.wav" ||
      fail "the input pipeline failed"
    gst gst-launch-1.0 -q "${source[@]}" ! "$caps" ! muloresample quality="$quality" adjust-ppm="$ppm" \
      ! "audio/x-raw,rate=$out_rate" ! wavenc ! filesink location="$tmp/out.wav" ||
      fail "the pipeline through muloresample failed"
    adjust=()
    if [ "$ppm" != 0 ]; then adjust=(--adjust-ppm "$ppm"); fi
    "$MULO_GST_TOOL" -q --quality "$quality" "${adjust[@]}" -r "$out_rate" "$tmp/in.wav" \
      "$tmp/tool.wav" || fail "zir-resample failed"
    "$MULO_GST_REF" compare "$tmp/out.wav" "$tmp/tool.wav" || fail "the pipeline's frames differ"
    frames=$(sed -n 's/.*in.wav: \([0-9]*\) frames.*/\1/p' \
      <("$MULO_GST_REF" compare "$tmp/in.wav" "$tmp/in.wav") | head -n 1)
    [ "$frames" = $((25 * 1023)) ] || fail "the input has $frames frames"
    if [ "$ppm" = 0 ]; then
      want=$(((2 * frames * out_rate + in_rate) / (2 * in_rate)))
      got=$(sed -n 's/.*out.wav: \([0-9]*\) frames.*/\1/p' \
        <("$MULO_GST_REF" compare "$tmp/out.wav" "$tmp/out.wav") | head -n 1)
      [ "$got" = "$want" ] || fail "$got output frames, round($frames * $out_rate / $in_rate) = $want"
    fi
    ;;
  refuse)
    quality=$1 channels=$2 in_rate=$3 out_rate=$4
    reason=$("$MULO_GST_REF" refusal "$quality" "$in_rate" "$out_rate" "$channels") ||
      fail "the library accepts this format"
    caps=$(source_caps "$quality" "$channels" "$in_rate")
    rc=0
    gst "$MULO_GST_RUN" "${source[@]}" ! "$caps" ! muloresample quality="$quality" \
      ! "audio/x-raw,rate=$out_rate" ! fakesink >"$tmp/log" 2>&1 || rc=$?
    [ "$rc" != 0 ] || fail "the pipeline ran: $(cat "$tmp/log")"
    [ "$rc" = 1 ] || fail "the pipeline did not run to an error (status $rc): $(cat "$tmp/log")"
    grep -q "does not convert $in_rate Hz to $out_rate Hz" "$tmp/log" ||
      fail "no error naming the rates: $(cat "$tmp/log")"
    grep -qF "$reason" "$tmp/log" || fail "no error naming '$reason': $(cat "$tmp/log")"
    grep -q "^ERROR: from element [^ ]*/GstMuloResample:muloresample0: .*does not convert" \
      "$tmp/log" || fail "the first error does not come from the element: $(cat "$tmp/log")"
    ;;
  memcheck)
    quality=$1 channels=$2 in_rate=$3 out_rate=$4
    caps=$(source_caps "$quality" "$channels" "$in_rate")
    # The registry is written first, outside valgrind: scanning loads every
    # plugin on the system, whose own initialisation is not under test.
    gst-inspect-1.0 muloresample >/dev/null || fail "gst-inspect-1.0 does not find the element"
    # GLib's allocator caches and GStreamer's type and registry data live to
    # the end of the process; only what is lost or touched wrongly counts.
    G_SLICE=always-malloc G_DEBUG=gc-friendly valgrind --error-exitcode=97 \
      --suppressions="$(dirname "$0")/gst_memcheck.supp" \
      --errors-for-leak-kinds=definite --leak-check=full --show-leak-kinds=definite \
      --num-callers=30 gst-launch-1.0 -q "${source[@]}" num-buffers=6 ! "$caps" \
      ! muloresample quality="$quality" ! "audio/x-raw,rate=$out_rate" ! fakesink \
      >"$tmp/log" 2>&1 || fail "valgrind memcheck: $(cat "$tmp/log")"
    grep -q "ERROR SUMMARY: 0 errors" "$tmp/log" || fail "$(cat "$tmp/log")"
    ;;
  installed)
    build=$1 plugin_rel=$2
    case $plugin_rel in /*) fail "plugin directory $plugin_rel is absolute: not relocatable" ;; esac
    cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
    plugin=$tmp/prefix/$plugin_rel/libgstmulores.so
    test -f "$plugin" || fail "no plugin at $plugin"
    lib=$(env -u LD_LIBRARY_PATH ldd "$plugin" | awk '/libmulo_RES.so/ {print $3}')
    case $lib in "$tmp/prefix"/*) ;; *) fail "the installed plugin loads libmulo_RES from '$lib'" ;; esac
    export GST_PLUGIN_PATH=$tmp/prefix/$plugin_rel GST_REGISTRY=$tmp/registry.bin
    gst gst-inspect-1.0 muloresample >/dev/null || fail "gst-inspect-1.0 does not load the installed plugin"
    gst gst-launch-1.0 -q "${source[@]}" ! "$(source_caps high 2 44100)" ! muloresample \
      ! audio/x-raw,rate=48000 ! fakesink || fail "the installed plugin does not convert"
    ;;
  *)
    fail "unknown mode $mode"
    ;;
esac
echo "ok: $mode $*"
