# SPDX-License-Identifier: MIT
# Cross build for 32-bit ARMv7-A with NEON (hard-float), tests run under qemu-arm.
# Needs: g++-arm-linux-gnueabihf gcc-arm-linux-gnueabihf qemu-user
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
# Baseline flags for every target. The NEON kernels also carry -mfpu=neon on
# their own sources, so a command-line CMAKE_CXX_FLAGS cannot drop NEON.
set(CMAKE_C_FLAGS_INIT "-march=armv7-a -mfpu=neon -mfloat-abi=hard")
set(CMAKE_CXX_FLAGS_INIT "-march=armv7-a -mfpu=neon -mfloat-abi=hard")
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# A Cortex-A7 faults on ARMv8-only instructions, as the target would.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm;-cpu;cortex-a7;-L;/usr/arm-linux-gnueabihf)
# The emulated loader is the cross one (-L); a C library of the same
# architecture installed through multiarch (/lib/arm-linux-gnueabihf, as the ARM instruction
# counts install for the peers) is listed in the host's loader cache and would
# be found before the cross one, and a loader and C library of different
# builds break threads and fork. The run path of every binary built here
# names the cross C library first.
set(CMAKE_BUILD_RPATH /usr/arm-linux-gnueabihf/lib)
