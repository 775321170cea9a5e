#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a temporary prefix and checks the installed layout:
# the module and its two links in the module directory, the configuration
# snippet in conf.d, the module finding the installed library through its run
# path; then aplay plays through the PCMs the snippet defines, with alsa-lib
# reading modules from the installed directory.
# Usage: alsa_install_test.sh BUILD_DIR WORK_DIR MODULE_DIR CONF_DIR CLI_SCRIPT CONVERTER...
# (MODULE_DIR and CONF_DIR as configured, relative to the prefix)
set -euo pipefail
build=$1 work=$2 module_rel=$3 conf_rel=$4 cli=$5
shift 5
rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
case $module_rel in /*) echo "module directory $module_rel is absolute: not relocatable"; exit 1;; esac
modules=$prefix/$module_rel
conf=$prefix/$conf_rel/50-mulo.conf
test -f "$modules/libasound_module_rate_mulo.so" || { echo "no module in $modules"; exit 1; }
for name in mulo_medium mulo_default; do
  link=$modules/libasound_module_rate_$name.so
  [ "$(readlink "$link")" = libasound_module_rate_mulo.so ] || { echo "$link is not a link to the module"; exit 1; }
done
test -f "$conf" || { echo "no snippet at $conf"; exit 1; }
! grep -Eq '^[^#]*rate_converter' "$conf" ||
  { echo "the snippet must not set defaults.pcm.rate_converter"; exit 1; }
# The installed module resolves the installed library, not the build tree's.
lib=$(env -u LD_LIBRARY_PATH ldd "$modules/libasound_module_rate_mulo.so" | awk '/libmulo_RES.so/ {print $3}')
case $lib in "$prefix"/*) ;; *) echo "installed module loads libmulo_RES from '$lib'"; exit 1;; esac

export MULO_ALSA_MODULES=$modules MULO_ALSA_CONF=$conf
# The one line that makes a converter the default: a plug PCM then converts through it.
for conv in "$@"; do
  case $conv in mulo) quality=high;; mulo_medium) quality=medium;; *) quality=default;; esac
  printf '<%s>\ndefaults.pcm.rate_converter "%s"\npcm.plugged { type plug slave { pcm device_play rate 48000 } }\n' \
    "$conf" "$conv" >"$work/default_$conv.conf"
  MULO_ALSA_CONF=$work/default_$conv.conf MULO_ALSA_PCM=plugged bash "$cli" play "$conv" "$quality" 1 16000
done
# The PCMs the snippet defines.
for conv in "$@"; do
  case $conv in mulo) quality=high;; mulo_medium) quality=medium;; *) quality=default;; esac
  MULO_ALSA_PCM="$conv:SLAVE=device_play,RATE=48000" bash "$cli" play "$conv" "$quality" 2 44100
done
rm -rf "$work"
