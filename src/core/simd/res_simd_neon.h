// SPDX-License-Identifier: MIT
// NEON helpers shared by the NEON kernel units of the integer-ratio, polyphase and high-quality
// engines (ARMv7-A with -mfpu=neon, or AArch64). Internal linkage for the reason res_simd_sse2.h
// gives.
#ifndef MULO_RES_CORE_SIMD_NEON_H
#define MULO_RES_CORE_SIMD_NEON_H

#if defined(__arm__) && !defined(__ARM_NEON)
#error "this unit needs NEON: build it with -mfpu=neon"
#endif
#include <arm_neon.h>

namespace res {
namespace simd {
namespace {

// [sum a, sum b, sum c, sum d] of four partial-sum vectors.
inline int32x4_t reduce4(int32x4_t a, int32x4_t b, int32x4_t c, int32x4_t d) {
  const int32x2_t ab = vpadd_s32(vadd_s32(vget_low_s32(a), vget_high_s32(a)),
                                 vadd_s32(vget_low_s32(b), vget_high_s32(b)));
  const int32x2_t cd = vpadd_s32(vadd_s32(vget_low_s32(c), vget_high_s32(c)),
                                 vadd_s32(vget_low_s32(d), vget_high_s32(d)));
  return vcombine_s32(ab, cd);
}

// The same four sums by pairwise adds only. The high-quality kernels use
// this order: there GCC keeps every step an AArch64 addp, where reduce4's
// mix of adds and pairwise adds costs extra moves.
inline int32x4_t reduce4_pairwise(int32x4_t a, int32x4_t b, int32x4_t c, int32x4_t d) {
  const auto pair = [](int32x4_t v) { return vpadd_s32(vget_low_s32(v), vget_high_s32(v)); };
  return vcombine_s32(vpadd_s32(pair(a), pair(b)), vpadd_s32(pair(c), pair(d)));
}

// (s + 16384) >> 15, wrapping like the scalar form, narrowed with saturation.
inline int16x4_t round_narrow(int32x4_t s) {
  return vqmovn_s32(vshrq_n_s32(vaddq_s32(s, vdupq_n_s32(16384)), 15));
}

}  // namespace
}  // namespace simd
}  // namespace res

#endif
