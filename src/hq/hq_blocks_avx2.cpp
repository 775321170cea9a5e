// SPDX-License-Identifier: MIT
// AVX2 form of the high-quality engine's dot products (this unit is compiled
// with -mavx2): vpmaddwd over sixteen taps at a time, a last group of eight in
// 128 bits, 32-bit lanes (exact: see hq_walk.h).
#include <immintrin.h>

#include "hq/hq_walk.h"

namespace res {
namespace {

inline __m128i fold(__m256i v) {
  return _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}

template <int kParts>
struct Avx2Dot {
  void operator()(const int16_t* x, const int16_t* row, int32_t taps, int32_t* hi,
                  int32_t* lo) const {
    __m256i a = _mm256_setzero_si256();
    __m256i b = _mm256_setzero_si256();
    int32_t m = 0;
    for (; m + 16 <= taps; m += 16) {
      const __m256i xv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + m));
      a = _mm256_add_epi32(
          a, _mm256_madd_epi16(xv, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + m))));
      if (kParts == 2) {
        b = _mm256_add_epi32(
            b, _mm256_madd_epi16(
                   xv, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + taps + m))));
      }
    }
    __m128i a4 = fold(a);
    __m128i b4 = fold(b);
    if (m < taps) {
      const __m128i xv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + m));
      a4 = _mm_add_epi32(
          a4, _mm_madd_epi16(xv, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + m))));
      if (kParts == 2) {
        b4 = _mm_add_epi32(
            b4,
            _mm_madd_epi16(xv, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + taps + m))));
      }
    }
    __m128i h = _mm_hadd_epi32(a4, b4);
    h = _mm_hadd_epi32(h, h);
    *hi = _mm_cvtsi128_si32(h);
    *lo = kParts == 2 ? _mm_extract_epi32(h, 1) : 0;
  }
};

int32_t block1(HqConverter* s, int32_t n, int16_t* out) {
  return hq_walk<1>(s, n, out, Avx2Dot<1>());
}
int32_t block2(HqConverter* s, int32_t n, int16_t* out) {
  return hq_walk<2>(s, n, out, Avx2Dot<2>());
}

}  // namespace

HqBlockFn hq_block_avx2(int32_t parts) { return parts == 2 ? block2 : block1; }

}  // namespace res
