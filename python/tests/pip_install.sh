#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the package the ways a user does, offline over Debian's packages:
# `pip install --no-build-isolation` into a venv and a wheel from `pip wheel`
# installed into another venv, both with the build tree's library bundled;
# and `pip install` against the library installed into a prefix, found by
# pkg-config. Each install must import without LD_LIBRARY_PATH, run on the
# library it was built with, and convert exactly like the module of the CMake
# build tree.
# Usage: pip_install.sh PYTHON PACKAGE_SOURCE_DIR WORK_DIR
#        (MULO_RES_BUILD_DIR: the build tree; MULO_RES_CMAKE: cmake, to install it)
set -euo pipefail
py=$1
src=$2
work=$3
rm -rf "$work"
mkdir -p "$work"

# A copy of what the build reads, one per install: the source tree gets no
# build output, and no install sees another's.
fresh_tree() {
  local tree=$work/tree-$1
  mkdir -p "$tree"
  cp -r "$src" "$tree/python"
  cp -r "$src/../include" "$tree/include"
  cp "$src/../CMakeLists.txt" "$tree/CMakeLists.txt"
  rm -rf "$tree/python/build" "$tree/python/"*.egg-info
  echo "$tree/python"
}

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

verify() {  # venv, how it was installed, directory the library must be in
  local venv=$1 how=$2 where=$3 out got lib
  out=$(cd "$work" && env -u LD_LIBRARY_PATH -u PYTHONPATH "$venv/bin/python" -c "$check" 2>/dev/null)
  lib=$(echo "$out" | sed -n 1p)
  got=$(echo "$out" | sed 1d)
  case "$lib" in
    "$where"/*) ;;
    *)
      echo "$how: runs on $lib, not the library in $where" >&2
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
"$work/venv-pip/bin/pip" install --quiet --no-index --no-build-isolation "$(fresh_tree pip)"
verify "$work/venv-pip" "pip install" "$work/venv-pip"

"$py" -m venv --system-site-packages "$work/venv-wheel"
"$work/venv-wheel/bin/pip" wheel --quiet --no-index --no-build-isolation --no-deps \
  -w "$work/wheels" "$(fresh_tree wheel)"
"$work/venv-wheel/bin/pip" install --quiet --no-index "$work/wheels"/mulo_res-*.whl
verify "$work/venv-wheel" "pip wheel" "$work/venv-wheel"

"$MULO_RES_CMAKE" --install "$MULO_RES_BUILD_DIR" --prefix "$work/prefix" >/dev/null
pc_dir=$(dirname "$(find "$work/prefix" -name mulo_RES.pc | head -n 1)")
"$py" -m venv --system-site-packages "$work/venv-pc"
env -u MULO_RES_BUILD_DIR PKG_CONFIG_PATH="$pc_dir" \
  "$work/venv-pc/bin/pip" install --quiet --no-index --no-build-isolation "$(fresh_tree pc)"
verify "$work/venv-pc" "pip install, installed library" "$work/prefix"
