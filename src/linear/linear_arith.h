// SPDX-License-Identifier: MIT
// The fixed-point arithmetic of one interpolated value, shared by the
// frame-by-frame loop and the scheduled loops so that both give the same
// values.
#ifndef MULO_RES_LINEAR_LINEAR_ARITH_H
#define MULO_RES_LINEAR_LINEAR_ARITH_H

#include <cstdint>

#if defined(__ARM_FEATURE_SAT) && __ARM_FEATURE_SAT
#include <arm_acle.h>
#endif

// The upper word of a signed 64-bit product is taken with an arithmetic shift.
static_assert((static_cast<int64_t>(-1) >> 1) == -1, "arithmetic right shift required");

namespace res {
namespace linear {

// Upper word of the signed 64-bit product x * w: floor(x * w / 2^32).
inline int32_t mul_hi32(int32_t x, int32_t w) {
  return static_cast<int32_t>((static_cast<int64_t>(x) * w) >> 32);
}

inline int32_t clamp16(int32_t v) {
  if (v > INT16_MAX) {
    return INT16_MAX;
  }
  if (v < INT16_MIN) {
    return INT16_MIN;
  }
  return v;
}

// Interpolated sum v (about a quarter of the 16-bit result) to the stored sample.
template <typename Sample>
Sample to_sample(int32_t v);

template <>
inline int16_t to_sample<int16_t>(int32_t v) {
  // |v| stays below 2^14, so 4 * v cannot overflow.
#if defined(__ARM_FEATURE_SAT) && __ARM_FEATURE_SAT
  // One ssat instead of two compares and selects.
  return static_cast<int16_t>(__ssat(4 * v, 16));
#else
  return static_cast<int16_t>(clamp16(4 * v));
#endif
}

template <>
inline int32_t to_sample<int32_t>(int32_t v) {
  // The 16-bit result goes into the upper half of the word; the clamped
  // values 32767 * 65536 and -32768 * 65536 both fit in int32.
  return clamp16(v >> 14) * 65536;
}

// One output value from the older and the newer input value and their weights.
template <typename Sample>
inline Sample lerp_value(int32_t prev, int32_t cur, int32_t w_old, int32_t w_new) {
  return to_sample<Sample>(mul_hi32(cur, w_new) + mul_hi32(prev, w_old));
}

}  // namespace linear
}  // namespace res

#endif
