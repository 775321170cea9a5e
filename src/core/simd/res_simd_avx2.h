// SPDX-License-Identifier: MIT
// AVX2 helpers shared by the AVX2 kernel units of both engines (which are
// compiled with -mavx2). Internal linkage for the reason res_simd_sse2.h
// gives.
#ifndef MULO_RES_CORE_SIMD_AVX2_H
#define MULO_RES_CORE_SIMD_AVX2_H

#include <immintrin.h>

#include <cstdint>

#include "core/simd/res_simd_sse2.h"

namespace res {
namespace simd {
namespace {

inline __m256i load256(const int16_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Eight partial-sum vectors -> [sum q0 .. sum q7].
inline __m256i reduce8(const __m256i* q) {
  const __m256i h01 = _mm256_hadd_epi32(q[0], q[1]);
  const __m256i h23 = _mm256_hadd_epi32(q[2], q[3]);
  const __m256i h45 = _mm256_hadd_epi32(q[4], q[5]);
  const __m256i h67 = _mm256_hadd_epi32(q[6], q[7]);
  const __m256i a = _mm256_hadd_epi32(h01, h23);  // [q0..q3 low lanes | q0..q3 high lanes]
  const __m256i b = _mm256_hadd_epi32(h45, h67);
  return _mm256_add_epi32(_mm256_permute2x128_si256(a, b, 0x20),
                          _mm256_permute2x128_si256(a, b, 0x31));
}

// Rounds eight sums and narrows them, saturating, to eight int16 in order.
inline __m128i round_pack8(__m256i s) {
  const __m256i r = _mm256_srai_epi32(_mm256_add_epi32(s, _mm256_set1_epi32(16384)), 15);
  const __m256i p = _mm256_packs_epi32(r, r);  // per lane: r0..r3 r0..r3 | r4..r7 r4..r7
  return _mm256_castsi256_si128(_mm256_permute4x64_epi64(p, 0x08));
}

}  // namespace
}  // namespace simd
}  // namespace res

#endif
