// SPDX-License-Identifier: MIT
// AVX2 form of the high-quality engine (this unit is compiled with -mavx2):
// four outputs at a time, vpmaddwd over sixteen taps (a last eight in 128
// bits), 32-bit lanes, a transposing reduction, and the rounding of
// hq_walk.h in vector form (packs saturates as sat16 does).
#include <immintrin.h>

#include "hq/hq_walk.h"

namespace res {
namespace {

inline __m256i ld(const int16_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
inline __m128i ld128(const int16_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline __m128i fold(__m256i v) {
  return _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}

inline __m128i reduce4(__m128i a0, __m128i a1, __m128i a2, __m128i a3) {
  const __m128i s01 = _mm_add_epi32(_mm_unpacklo_epi32(a0, a1), _mm_unpackhi_epi32(a0, a1));
  const __m128i s23 = _mm_add_epi32(_mm_unpacklo_epi32(a2, a3), _mm_unpackhi_epi32(a2, a3));
  return _mm_add_epi32(_mm_unpacklo_epi64(s01, s23), _mm_unpackhi_epi64(s01, s23));
}

struct Avx2Form {
  template <int kParts>
  void group(const int16_t* const* xs, const int16_t* const* rows, int32_t taps, int32_t k,
             int16_t* out, int count) const {
    __m256i a[4], b[4];
    for (int j = 0; j < 4; ++j) {
      a[j] = _mm256_setzero_si256();
      b[j] = _mm256_setzero_si256();
    }
    int32_t m = 0;
    for (; m + 16 <= taps; m += 16) {
      for (int j = 0; j < 4; ++j) {
        const __m256i xv = ld(xs[j] + m);
        a[j] = _mm256_add_epi32(a[j], _mm256_madd_epi16(xv, ld(rows[j] + m)));
        if (kParts == 2) {
          b[j] = _mm256_add_epi32(b[j], _mm256_madd_epi16(xv, ld(rows[j] + taps + m)));
        }
      }
    }
    __m128i a4[4], b4[4];
    for (int j = 0; j < 4; ++j) {
      a4[j] = fold(a[j]);
      b4[j] = fold(b[j]);
    }
    if (m < taps) {
      for (int j = 0; j < 4; ++j) {
        const __m128i xv = ld128(xs[j] + m);
        a4[j] = _mm_add_epi32(a4[j], _mm_madd_epi16(xv, ld128(rows[j] + m)));
        if (kParts == 2) {
          b4[j] = _mm_add_epi32(b4[j], _mm_madd_epi16(xv, ld128(rows[j] + taps + m)));
        }
      }
    }
    __m128i v = reduce4(a4[0], a4[1], a4[2], a4[3]);
    if (kParts == 2) {
      v = _mm_add_epi32(v,
                        _mm_sra_epi32(reduce4(b4[0], b4[1], b4[2], b4[3]), _mm_cvtsi32_si128(k)));
    }
    v = _mm_srai_epi32(_mm_add_epi32(v, _mm_set1_epi32(8192)), 14);
    const __m128i p = _mm_packs_epi32(v, v);
    if (count == 4) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out), p);
    } else {
      alignas(16) int16_t tmp[8];
      _mm_store_si128(reinterpret_cast<__m128i*>(tmp), p);
      for (int j = 0; j < count; ++j) {
        out[j] = tmp[j];
      }
    }
  }
};

int32_t block1(HqConverter* s, int32_t n, int16_t* out) {
  return hq_walk<1>(s, n, out, Avx2Form());
}
int32_t block2(HqConverter* s, int32_t n, int16_t* out) {
  return hq_walk<2>(s, n, out, Avx2Form());
}

}  // namespace

HqBlockFn hq_block_avx2(int32_t parts) { return parts == 2 ? block2 : block1; }

}  // namespace res
