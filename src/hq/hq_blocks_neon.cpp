// SPDX-License-Identifier: MIT
// NEON form of the high-quality engine's dot products (ARMv7-A; this unit is
// compiled with -mfpu=neon): vmlal over four taps at a time into 32-bit lanes
// (exact: see hq_walk.h).
#if defined(__arm__) && !defined(__ARM_NEON)
#error "this unit needs NEON: build it with -mfpu=neon"
#endif
#include <arm_neon.h>

#include "hq/hq_walk.h"

namespace res {
namespace {

inline int32_t hsum(int32x4_t v) {
  int32x2_t s = vadd_s32(vget_low_s32(v), vget_high_s32(v));
  s = vpadd_s32(s, s);
  return vget_lane_s32(s, 0);
}

template <int kParts>
struct NeonDot {
  void operator()(const int16_t* x, const int16_t* row, int32_t taps, int32_t* hi,
                  int32_t* lo) const {
    int32x4_t a = vdupq_n_s32(0);
    int32x4_t b = vdupq_n_s32(0);
    for (int32_t m = 0; m < taps; m += 8) {
      const int16x8_t xv = vld1q_s16(x + m);
      const int16x8_t h = vld1q_s16(row + m);
      a = vmlal_s16(a, vget_low_s16(xv), vget_low_s16(h));
      a = vmlal_s16(a, vget_high_s16(xv), vget_high_s16(h));
      if (kParts == 2) {
        const int16x8_t l = vld1q_s16(row + taps + m);
        b = vmlal_s16(b, vget_low_s16(xv), vget_low_s16(l));
        b = vmlal_s16(b, vget_high_s16(xv), vget_high_s16(l));
      }
    }
    *hi = hsum(a);
    *lo = kParts == 2 ? hsum(b) : 0;
  }
};

int32_t block1(HqConverter* s, int32_t n, int16_t* out) {
  return hq_walk<1>(s, n, out, NeonDot<1>());
}
int32_t block2(HqConverter* s, int32_t n, int16_t* out) {
  return hq_walk<2>(s, n, out, NeonDot<2>());
}

}  // namespace

HqBlockFn hq_block_neon(int32_t parts) { return parts == 2 ? block2 : block1; }

}  // namespace res
