// SPDX-License-Identifier: MIT
// AVX2 helpers shared by the AVX2 kernel units of the integer-ratio, polyphase and high-quality
// engines (which are compiled with -mavx2). Internal linkage for the reason res_simd_sse2.h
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

// Splits `frames` interleaved stereo frames of src into the plain frames of
// l and r (any alignment).
inline void split_stereo(const int16_t* src, int32_t frames, int16_t* l, int16_t* r) {
  // Per 128-bit half: L0 L1 L2 L3 R0 R1 R2 R3.
  const __m256i m = _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15, 0, 1, 4,
                                     5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
  int32_t f = 0;
  for (; f + 16 <= frames; f += 16) {
    // Eight left values in the low half, eight right values in the high half.
    const __m256i a = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(load256(src + 2 * f), m), 0xD8);
    const __m256i b =
        _mm256_permute4x64_epi64(_mm256_shuffle_epi8(load256(src + 2 * f + 16), m), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(l + f), _mm256_permute2x128_si256(a, b, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(r + f), _mm256_permute2x128_si256(a, b, 0x31));
  }
  for (; f < frames; ++f) {
    l[f] = src[2 * f];
    r[f] = src[2 * f + 1];
  }
}

// [sum a, sum b, sum c, sum d] of four partial-sum vectors.
inline __m128i reduce4(__m256i a, __m256i b, __m256i c, __m256i d) {
  const __m256i h = _mm256_hadd_epi32(_mm256_hadd_epi32(a, b), _mm256_hadd_epi32(c, d));
  return _mm_add_epi32(_mm256_castsi256_si128(h), _mm256_extracti128_si256(h, 1));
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
