// SPDX-License-Identifier: MIT
// The loops of the integer-ratio NEON form written as inline assembly, one
// unit per ABI: ratio_blocks_neon_a32.cpp (ARMv7-A) and
// ratio_blocks_neon_a64.cpp (AArch64); the build adds the one of its target
// (src/ratio/sources.cmake). The intrinsics unit, ratio_blocks_neon.cpp,
// calls them for the bulk of a block and finishes the rest itself.
#ifndef MULO_RES_RATIO_NEON_ASM_H
#define MULO_RES_RATIO_NEON_ASM_H

#include <cstdint>

#include "ratio/ratio_coefs.h"

namespace res {
namespace neon_asm {

// In the assembly loops the final (sum + 16384) >> 15 with saturation
// is one rounding narrow (vqrshrn; sqrshrn on A64): it equals the wrapping
// scalar form because no sum of these tables comes within 16384 of the int32
// range (each loop checks its table).
constexpr bool rounding_fits(const int16_t* h, int rows, int n) {
  for (int k = 0; k < rows; ++k) {
    int64_t mag = 0;
    for (int j = 0; j < n; ++j) {
      mag += h[k * n + j] < 0 ? -h[k * n + j] : h[k * n + j];
    }
    if (mag * 32768 + 16384 > INT32_MAX) {
      return false;
    }
  }
  return true;
}
template <int Mode>
constexpr bool kRoundingFits = rounding_fits(RatioGeom<Mode>::coef,
                                             RatioGeom<Mode>::up ? RatioGeom<Mode>::factor : 1,
                                             RatioGeom<Mode>::stored_taps);

#if defined(__arm__)
// Interpolator by 2 (mono): `groups` groups of 16 input frames, 32 outputs each.
void interp2_a32(const int16_t* x, int32_t groups, int16_t* out);
// Decimator by 2 (mono): `groups` groups of 16 outputs.
void decim2_a32(const int16_t* x, int32_t groups, int16_t* out);
// The decimator by 6 of C channels over a whole block: its output frames.
template <int C>
int32_t decim6_a32(const int16_t* work, int32_t in_frames, int16_t* out);
extern template int32_t decim6_a32<1>(const int16_t* work, int32_t in_frames, int16_t* out);
extern template int32_t decim6_a32<2>(const int16_t* work, int32_t in_frames, int16_t* out);
constexpr int32_t kInterp6Frames = 8;  // input frames per group of interp6_asm
#else
constexpr int32_t kInterp6Frames = 4;  // input frames per group of interp6_asm
// Interpolator by 2: mono in groups of 32 input frames (64 outputs), stereo
// in groups of 16 input frames (32 output frames).
void interp2_a64(const int16_t* x, int32_t groups, int16_t* out);
void interp2_stereo_a64(const int16_t* x, int32_t groups, int16_t* out);
// Decimator by 2: mono in groups of 16 outputs, stereo of 8 output frames.
void decim2_a64(const int16_t* x, int32_t groups, int16_t* out);
void decim2_stereo_a64(const int16_t* x, int32_t groups, int16_t* out);
// Decimator by 6: mono in groups of 16 outputs, stereo of 8 or 4 output
// frames.
void decim6_a64(const int16_t* x, int32_t groups, int16_t* out);
void decim6_stereo8_a64(const int16_t* x, int32_t groups, int16_t* out);
void decim6_stereo_a64(const int16_t* x, int32_t groups, int16_t* out);
// One output frame of the decimator by 6 (stereo) from its window at x.
void decim6_stereo_one_a64(const int16_t* x, int16_t* out);
#endif
// Interpolator by 6 (mono): `groups` groups of kInterp6Frames input frames.
void interp6_asm(const int16_t* x, int32_t groups, int16_t* out);

}  // namespace neon_asm
}  // namespace res

#endif
