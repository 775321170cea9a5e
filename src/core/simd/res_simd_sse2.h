// SPDX-License-Identifier: MIT
// SSE2 helpers shared by the SSE2 (and AVX2) kernel units of the integer-ratio,
// polyphase and high-quality engines.
//
// Included only by units compiled for x86. Everything here has internal
// linkage (an unnamed namespace): every unit gets its own copy, compiled
// with that unit's flags, so the linker can never hand a baseline unit a
// copy built for a wider instruction set.
#ifndef MULO_RES_CORE_SIMD_SSE2_H
#define MULO_RES_CORE_SIMD_SSE2_H

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace res {
namespace simd {
namespace {

inline __m128i load128(const int16_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// [sum a, sum b, sum c, sum d] of four partial-sum vectors.
inline __m128i reduce4(__m128i a, __m128i b, __m128i c, __m128i d) {
  const __m128i ab = _mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
  const __m128i cd = _mm_add_epi32(_mm_unpacklo_epi32(c, d), _mm_unpackhi_epi32(c, d));
  return _mm_add_epi32(_mm_unpacklo_epi64(ab, cd), _mm_unpackhi_epi64(ab, cd));
}

// (s + 16384) >> 15 in every lane, wrapping like the scalar form.
inline __m128i round_q15(__m128i s) {
  return _mm_srai_epi32(_mm_add_epi32(s, _mm_set1_epi32(16384)), 15);
}

// Stores the first `count` (1..8) int16 values of v.
inline void store_part(int16_t* out, __m128i v, int count) {
  if (count == 8) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
    return;
  }
  alignas(16) int16_t tmp[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(tmp), v);
  std::memcpy(out, tmp, static_cast<std::size_t>(count) * sizeof(int16_t));
}

}  // namespace
}  // namespace simd
}  // namespace res

#endif
