// SPDX-License-Identifier: MIT
// SSE2 form of the high-quality engine's dot products: pmaddwd over eight
// taps at a time, 32-bit lanes (exact: see hq_walk.h).
#include <emmintrin.h>

#include "hq/hq_walk.h"

namespace res {
namespace {

inline int32_t hsum(__m128i v) {
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4E));
  v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xB1));
  return _mm_cvtsi128_si32(v);
}

template <int kParts>
struct Sse2Dot {
  void operator()(const int16_t* x, const int16_t* row, int32_t taps, int32_t* hi,
                  int32_t* lo) const {
    __m128i a = _mm_setzero_si128();
    __m128i b = _mm_setzero_si128();
    for (int32_t m = 0; m < taps; m += 8) {
      const __m128i xv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + m));
      a = _mm_add_epi32(
          a, _mm_madd_epi16(xv, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + m))));
      if (kParts == 2) {
        b = _mm_add_epi32(
            b,
            _mm_madd_epi16(xv, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + taps + m))));
      }
    }
    *hi = hsum(a);
    *lo = kParts == 2 ? hsum(b) : 0;
  }
};

int32_t block1(HqConverter* s, int32_t n, int16_t* out) {
  return hq_walk<1>(s, n, out, Sse2Dot<1>());
}
int32_t block2(HqConverter* s, int32_t n, int16_t* out) {
  return hq_walk<2>(s, n, out, Sse2Dot<2>());
}

}  // namespace

HqBlockFn hq_block_sse2(int32_t parts) { return parts == 2 ? block2 : block1; }

}  // namespace res
