# SPDX-License-Identifier: MIT
# Cross build for 64-bit ARMv8-A (AArch64, NEON always present), tests run
# under qemu-aarch64.
# Needs: g++-aarch64-linux-gnu gcc-aarch64-linux-gnu qemu-user
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# A Cortex-A53 (ARMv8.0-A): later extensions fault, as on the target.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64;-cpu;cortex-a53;-L;/usr/aarch64-linux-gnu)
# The emulated loader is the cross one (-L); a C library of the same
# architecture installed through multiarch (/lib/aarch64-linux-gnu, as the ARM instruction
# counts install for the peers) is listed in the host's loader cache and would
# be found before the cross one, and a loader and C library of different
# builds break threads and fork. The run path of every binary built here
# names the cross C library first.
set(CMAKE_BUILD_RPATH /usr/aarch64-linux-gnu/lib)
