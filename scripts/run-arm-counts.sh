#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Counts the instructions per output frame of every conversion on ARM, ours
# beside the peers, writes the tables to docs/arm.md (and prints them) and the
# ARM columns of the summary of docs/performance.md and of the README's
# headline rows.
#
# Builds the ARMv7-A NEON (armhf) and AArch64 libraries with the benchmark
# drivers in build-arm-counts/<arch>/, linked against Debian's builds of
# speexdsp, libsamplerate, soxr and libswresample for the same architecture
# (installed through multiarch), builds the instruction-count plugin for the
# host's qemu, and runs bench/arm_counts.py: every driver runs under
# qemu-arm -cpu cortex-a7 or qemu-aarch64 -cpu cortex-a53 with the plugin,
# the quality-class rows included (the opt-in converters at the nominal and
# the adjusted ratio beside the peer settings of their class; on ARMv7-A soxr
# is counted with its default setting and with SOXR_USE_SIMD32=1).
# JOBS sets the builds' parallelism and the emulator processes at once
# (default: the CPUs up to 6, the machine may be shared).
# Installs what is missing when run as root (the peers' foreign-architecture
# packages with libc6 of that architecture pinned to the host's libc6
# version, so that the host's C library is never upgraded or removed).
# Usage: scripts/run-arm-counts.sh [ARCH...]   (ARCH: armhf, aarch64; default both)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-arm-counts"
cd "$root"
export JOBS="${JOBS:-$(($(nproc) < 6 ? $(nproc) : 6))}"

archs=("$@")
[ ${#archs[@]} -eq 0 ] && archs=(armhf aarch64)

scripts/deps.sh build-essential cmake pkg-config python3 qemu-user
peer_pkgs=(libspeexdsp-dev libsamplerate0-dev libsoxr-dev libswresample-dev)

# Debian architecture, GNU triplet and toolchain file of each target.
debian_arch() { [ "$1" = armhf ] && echo armhf || echo arm64; }
triplet() { [ "$1" = armhf ] && echo arm-linux-gnueabihf || echo aarch64-linux-gnu; }
toolchain() { [ "$1" = armhf ] && echo cmake/toolchains/armv7a-neon.cmake || echo cmake/toolchains/aarch64.cmake; }

# The peers of one foreign architecture, through multiarch.
install_peers() {
  local darch="$1" missing=() pkg
  for pkg in "${peer_pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg:$darch" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$pkg:$darch")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing $darch peers; as root run:" >&2
    echo "  dpkg --add-architecture $darch && apt-get update" >&2
    echo "  apt-get install -y --no-install-recommends libc6:$darch=\$(dpkg-query -W -f='\${Version}' libc6:\$(dpkg --print-architecture)) ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  if ! dpkg --print-foreign-architectures | grep -qx "$darch"; then
    dpkg --add-architecture "$darch"
  fi
  apt-get update >/dev/null
  local libc
  libc="$(dpkg-query -W -f='${Version}' "libc6:$(dpkg --print-architecture)")"
  echo "installing: ${missing[*]} (libc6:$darch=$libc)"
  apt-get install -y --no-install-recommends "libc6:$darch=$libc" "${missing[@]}" >/dev/null
}

mkdir -p "$build"
cc -O2 -Wall -Wextra -Werror -shared -fPIC -o "$build/qemu_insn_count.so" bench/qemu_insn_count.c

args=()
for arch in "${archs[@]}"; do
  case "$arch" in armhf | aarch64) ;; *) echo "unknown architecture: $arch" >&2; exit 1 ;; esac
  t="$(triplet "$arch")"
  scripts/deps.sh "g++-$t" "gcc-$t"
  install_peers "$(debian_arch "$arch")"
  cmake -S . -B "$build/$arch" -DCMAKE_TOOLCHAIN_FILE="$(toolchain "$arch")" \
    -DCMAKE_BUILD_TYPE=Release -DMULO_RES_WERROR=ON -DMULO_RES_BUILD_BENCH=ON \
    -DMULO_RES_BUILD_TESTS=OFF -DMULO_RES_BUILD_EXAMPLES=OFF -DMULO_RES_BUILD_TOOLS=OFF \
    -DPKG_CONFIG_EXECUTABLE="/usr/bin/$t-pkg-config" >/dev/null
  cmake --build "$build/$arch" -j"$JOBS" --target mulo_res_callgrind_driver \
    mulo_res_count_driver mulo_RES_ext
  args+=("$arch=$build/$arch")
done

python3 bench/arm_counts.py docs/arm.md "$build/qemu_insn_count.so" "${args[@]}"
# The performance summary and the README's headline carry the ARM counts beside
# the x86 times.
python3 bench/update_readme.py docs/performance.md README.md docs/arm.md
