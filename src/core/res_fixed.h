// SPDX-License-Identifier: MIT
// Fixed-point rounding and saturation shared by every kernel.
#ifndef MULO_RES_CORE_FIXED_H
#define MULO_RES_CORE_FIXED_H

#include <cstdint>

namespace res {

// Exact product of two 16-bit values as an unsigned 32-bit word, so that sums
// of such products wrap modulo 2^32 without signed overflow.
inline uint32_t mul16(int16_t a, int16_t b) {
  return static_cast<uint32_t>(static_cast<int32_t>(a) * static_cast<int32_t>(b));
}

// Arithmetic right shift of a 32-bit two's-complement word.
inline int32_t asr32(uint32_t v, int s) { return static_cast<int32_t>(v) >> s; }

// Q15 accumulator to int16: (acc + 16384) >> 15 (round half up), saturated.
// The addition wraps modulo 2^32, as the 32-bit accumulator does.
inline int16_t round_q15_sat16(uint32_t acc) {
  const int32_t r = asr32(acc + 16384u, 15);
  if (r > INT16_MAX) {
    return INT16_MAX;
  }
  if (r < INT16_MIN) {
    return INT16_MIN;
  }
  return static_cast<int16_t>(r);
}

}  // namespace res

#endif
