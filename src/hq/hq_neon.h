// SPDX-License-Identifier: MIT
// What the NEON units of the high-quality engine share (each includes it and
// compiles its own copy with its flags): the multiply-add of eight lanes
// and the store of the first outputs of four.
#ifndef MULO_RES_HQ_NEON_H
#define MULO_RES_HQ_NEON_H

#include "core/simd/res_simd_neon.h"

namespace res {
namespace {

// acc + the products of x's and c's eight lanes, in 32-bit lanes. A64 names
// the high halves' multiply itself (smlal2): left to itself GCC moves a
// high half into a register of its own when the row vector is used by
// several outputs.
inline int32x4_t mac8(int32x4_t acc, int16x8_t x, int16x8_t c) {
  acc = vmlal_s16(acc, vget_low_s16(x), vget_low_s16(c));
#if defined(__aarch64__)
  return vmlal_high_s16(acc, x, c);
#else
  return vmlal_s16(acc, vget_high_s16(x), vget_high_s16(c));
#endif
}

// Stores the first count (1 .. 4) of the four outputs in p, one lane at a
// time: no buffer on the stack (and so no stack guard in the walk the group
// is inlined into).
inline void store_first(int16x4_t p, int16_t* out, int count) {
  switch (count) {
    case 4:
      vst1_s16(out, p);
      break;
    case 3:
      vst1_lane_s16(out + 2, p, 2);
      [[fallthrough]];
    case 2:
      vst1_lane_s16(out + 1, p, 1);
      [[fallthrough]];
    default:
      vst1_lane_s16(out, p, 0);
      break;
  }
}

}  // namespace
}  // namespace res

#endif
