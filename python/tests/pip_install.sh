#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the package the two ways a user does, offline over Debian's
# packages: `pip install --no-build-isolation` into a venv, and a wheel from
# `pip wheel` installed into another venv. Each install must import without
# LD_LIBRARY_PATH, run on the library bundled into it, and convert exactly
# like the module of the CMake build tree.
# Usage: pip_install.sh PYTHON PACKAGE_SOURCE_DIR WORK_DIR (MULO_RES_BUILD_DIR set)
set -euo pipefail
py=$1
src=$2
work=$3
rm -rf "$work"
mkdir -p "$work/tree"
# A copy of what the build reads, so that the source tree gets no build output.
cp -r "$src" "$work/tree/python"
cp -r "$src/../include" "$work/tree/include"
cp "$src/../CMakeLists.txt" "$work/tree/CMakeLists.txt"
rm -rf "$work/tree/python/build" "$work/tree/python/"*.egg-info

check='
import hashlib
import numpy as np
import mulo_res
x = (np.sin(np.arange(4410) * 0.05) * 20000).astype(np.int16)
y = np.stack([x, x[::-1]], axis=1)
out = [mulo_res.resample(x, 44100, 48000, q) for q in ("default", "medium", "high")]
out.append(mulo_res.resample(y, 48000, 16000, "default", aligned=False))
print(mulo_res.library_path())
print(mulo_res.__version__, hashlib.sha256(b"".join(o.tobytes() for o in out)).hexdigest())
'
expected=$(cd "$work" && PYTHONPATH="$MULO_RES_BUILD_DIR/python" "$py" -c "$check" 2>/dev/null | sed 1d)

verify() {  # venv, how it was installed
  local venv=$1 how=$2 out got lib
  out=$(cd "$work" && env -u LD_LIBRARY_PATH -u PYTHONPATH "$venv/bin/python" -c "$check" 2>/dev/null)
  lib=$(echo "$out" | sed -n 1p)
  got=$(echo "$out" | sed 1d)
  case "$lib" in
    "$venv"/*) ;;
    *)
      echo "$how: runs on $lib, not the library bundled into $venv" >&2
      exit 1
      ;;
  esac
  if [ "$got" != "$expected" ]; then
    echo "$how: converts differently from the build tree's module: '$got' vs '$expected'" >&2
    exit 1
  fi
  echo "$how: ok ($got, $lib)"
}

"$py" -m venv --system-site-packages "$work/venv-pip"
"$work/venv-pip/bin/pip" install --quiet --no-index --no-build-isolation "$work/tree/python"
verify "$work/venv-pip" "pip install"

"$py" -m venv --system-site-packages "$work/venv-wheel"
"$work/venv-wheel/bin/pip" wheel --quiet --no-index --no-build-isolation --no-deps \
  -w "$work/wheels" "$work/tree/python"
"$work/venv-wheel/bin/pip" install --quiet --no-index "$work/wheels"/mulo_res-*.whl
verify "$work/venv-wheel" "pip wheel"
