#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Plays a WAV file with aplay, or records with arecord, through a `type rate`
# PCM using one of the module's converters, with a private configuration
# (HOME holds .asoundrc) and the device side replaced by alsa-lib's `file`
# PCM over `null`: no sound card needed. The device-side (playback) or
# client-side (capture) frames must be the library's own stream for the same
# input after the queue delay the converter reports in its dump, and exactly
# as many frames as the periods give.
# In refuse mode aplay must fail with the converter's refusal line. In
# play-own-periods mode aplay keeps its own period choice (125 ms: 5512 ->
# 6000 frames at 44100 Hz, off the rate ratio); the quality levels then
# convert at the period ratio, and the output must be that pair's stream.
# Usage: alsa_cli_test.sh play|capture|refuse|play-own-periods CONVERTER QUALITY CHANNELS CLIENT_RATE
# Environment: MULO_ALSA_MODULES (directory alsa-lib reads modules from),
#              MULO_ALSA_REF (the mulo_alsa_ref helper),
#              MULO_ALSA_CONF (optional: a file the private configuration includes)
#              MULO_ALSA_PCM (optional: PCM name to open instead of under_test)
#              MULO_ALSA_PRELOAD (optional: sanitizer runtimes aplay/arecord need
#              to load an instrumented module; their own leaks are not checked)
set -euo pipefail
mode=$1 converter=$2 quality=$3 channels=$4 rate=$5
device_rate=48000
side=$([ "$mode" = capture ] && echo capture || echo play)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# 100 ms periods on both sides: the period ratio is the rate ratio.
period=$((rate / 10))
device_period=$((device_rate / 10))
{
  if [ -n "${MULO_ALSA_CONF:-}" ]; then echo "<$MULO_ALSA_CONF>"; fi
  cat <<CONF
pcm.device_play {
	type file
	file "$tmp/device.raw"
	format raw
	slave.pcm { type null }
}
# The file PCM reads its infile into the whole region a reader maps, but the
# rate PCM maps the whole buffer and takes one period of it; a copy PCM in
# between maps only what it takes.
pcm.device_capture {
	type copy
	slave.pcm {
		type file
		file "$tmp/device_copy.raw"
		infile "$tmp/device_in.raw"
		format raw
		slave.pcm { type null }
	}
}
pcm.under_test {
	type rate
	slave { pcm device_$side rate $device_rate }
	converter "$converter"
}
CONF
} >"$tmp/.asoundrc"
pcm=${MULO_ALSA_PCM:-under_test}
run() {
  local preload=()
  if [ -n "${MULO_ALSA_PRELOAD:-}" ]; then
    preload=(env "LD_PRELOAD=$MULO_ALSA_PRELOAD" "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1")
  fi
  HOME=$tmp ALSA_PLUGIN_DIR=$MULO_ALSA_MODULES "${preload[@]}" "$@" >"$tmp/log" 2>&1 ||
    { cat "$tmp/log"; exit 1; }
}
queue_delay() {
  local d
  d=$(sed -n 's/.*queue delay: \([0-9]*\) frames.*/\1/p' "$tmp/log" | head -n 1)
  if [ -z "$d" ]; then
    echo "no queue delay in the converter's dump:"; cat "$tmp/log"; exit 1
  fi
  echo "$d"
}

if [ "$mode" = refuse ]; then
  "$MULO_ALSA_REF" gen "$tmp/in.wav" "$rate" "$channels" "$period" 7
  if (run aplay -D "$pcm" "$tmp/in.wav") >/dev/null; then
    echo "aplay played $channels channels through $converter"; exit 1
  fi
  line="converter $converter refuses $rate Hz -> $device_rate Hz, $channels channels"
  grep -q "$line" "$tmp/log" || { echo "no refusal line '$line':"; cat "$tmp/log"; exit 1; }
elif [ "$mode" = play-own-periods ]; then
  frames=$((rate * 3 / 4))
  "$MULO_ALSA_REF" gen "$tmp/in.wav" "$rate" "$channels" "$frames" 5
  run aplay -v -D "$pcm" "$tmp/in.wav"
  delay=$(queue_delay)
  read -r in_period out_period < <(sed -n 's/.*periods \([0-9]*\) -> \([0-9]*\) frames.*/\1 \2/p' "$tmp/log")
  read -r conv_in conv_out < <(sed -n 's/.*converting at the period ratio: \([0-9]*\) Hz -> \([0-9]*\) Hz.*/\1 \2/p' "$tmp/log")
  if [ -z "${conv_in:-}" ]; then
    echo "periods $in_period -> $out_period: no conversion at the period ratio"; cat "$tmp/log"; exit 1
  fi
  periods=$(((frames + in_period - 1) / in_period))
  "$MULO_ALSA_REF" compare "$conv_in" "$conv_out" "$channels" "$quality" "$delay" \
    "$tmp/in.wav" "$tmp/device.raw" $((periods * out_period))
elif [ "$mode" = play ]; then
  # 0.75 s of input: the last period is partial, aplay fills it with silence.
  frames=$((rate * 3 / 4))
  "$MULO_ALSA_REF" gen "$tmp/in.wav" "$rate" "$channels" "$frames" 7
  run aplay -v -D "$pcm" --period-size=$period --buffer-size=$((4 * period)) "$tmp/in.wav"
  delay=$(queue_delay)
  periods=$(((frames + period - 1) / period))
  "$MULO_ALSA_REF" compare "$rate" "$device_rate" "$channels" "$quality" "$delay" \
    "$tmp/in.wav" "$tmp/device.raw" $((periods * device_period))
else
  # The device side captures 0.8 s from infile; 6 client periods are recorded.
  "$MULO_ALSA_REF" gen "$tmp/device_in.raw" "$device_rate" "$channels" $((device_rate * 8 / 10)) 11
  frames=$((6 * period))
  run arecord -v -D "$pcm" -f S16_LE -c "$channels" -r "$rate" -t raw \
    --period-size=$period --buffer-size=$((4 * period)) -s "$frames" "$tmp/client.raw"
  delay=$(queue_delay)
  "$MULO_ALSA_REF" compare "$device_rate" "$rate" "$channels" "$quality" "$delay" \
    "$tmp/device_in.raw" "$tmp/client.raw" "$frames"
fi
