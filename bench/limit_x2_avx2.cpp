// SPDX-License-Identifier: MIT
// AVX2 form of the limit kernel (this unit alone is built with -mavx2).
//
// Outputs are computed "vertically": one 256-bit multiply-add of the samples
// at offset j against the broadcast tap pair (h[j], h[j+1]) gives the partial
// sums of taps j and j+1 for eight windows two frames apart, so a tile of 16
// input frames needs one unaligned load per offset, two multiply-adds per
// output and no horizontal reduction. Two tiles run together so that every
// coefficient vector read is used four times.
//
// Two multiply-adds per output is the floor for 32 taps per output with
// 16-bit multiply-adds; on the machine this was tuned on (one 256-bit
// multiply-add per cycle) the loop runs at that bound. Fully unrolling the tap
// loop measured slower.
#include <immintrin.h>

#include "limit_x2.h"

namespace bench {
namespace {

inline __m256i load(const int16_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

inline __m256i round15(__m256i s) {
  return _mm256_srai_epi32(_mm256_add_epi32(s, _mm256_set1_epi32(16384)), 15);
}

// e0/o0: phase 0 at even/odd positions of the tile, e1/o1: phase 1. Writes
// the 32 outputs of the 16 input frames in stream order.
inline void store_tile(__m256i e0, __m256i o0, __m256i e1, __m256i o1, int16_t* out) {
  e0 = round15(e0);
  o0 = round15(o0);
  e1 = round15(e1);
  o1 = round15(o1);
  const __m256i a = _mm256_unpacklo_epi32(e0, e1);  // per lane: frames 2k (p0 p1), k = 0, 1
  const __m256i b = _mm256_unpacklo_epi32(o0, o1);  // frames 2k+1
  const __m256i c = _mm256_unpackhi_epi32(e0, e1);  // k = 2, 3
  const __m256i d = _mm256_unpackhi_epi32(o0, o1);
  const __m256i f01 = _mm256_packs_epi32(_mm256_unpacklo_epi64(a, b), _mm256_unpackhi_epi64(a, b));
  const __m256i f23 = _mm256_packs_epi32(_mm256_unpacklo_epi64(c, d), _mm256_unpackhi_epi64(c, d));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(f01, f23, 0x20));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16),
                      _mm256_permute2x128_si256(f01, f23, 0x31));
}

}  // namespace

void limit_x2_avx2(const int16_t* work, int32_t in_frames, const LimitCoefs& c, int16_t* out) {
  const __m256i* c0 = reinterpret_cast<const __m256i*>(c.pairs[0]);
  const __m256i* c1 = reinterpret_cast<const __m256i*>(c.pairs[1]);
  int32_t i = 0;
  for (; i + 32 <= in_frames; i += 32) {
    const int16_t* x = work + i;
    __m256i ae0 = _mm256_setzero_si256(), ao0 = ae0, ae1 = ae0, ao1 = ae0;
    __m256i be0 = ae0, bo0 = ae0, be1 = ae0, bo1 = ae0;
    for (int m = 0; m < kLimitTaps / 2; ++m) {
      const int j = 2 * m;
      const __m256i k0 = _mm256_load_si256(c0 + m);
      const __m256i k1 = _mm256_load_si256(c1 + m);
      const __m256i xa = load(x + j);
      const __m256i xb = load(x + j + 1);
      const __m256i xc = load(x + j + 16);
      const __m256i xd = load(x + j + 17);
      ae0 = _mm256_add_epi32(ae0, _mm256_madd_epi16(xa, k0));
      ao0 = _mm256_add_epi32(ao0, _mm256_madd_epi16(xb, k0));
      ae1 = _mm256_add_epi32(ae1, _mm256_madd_epi16(xa, k1));
      ao1 = _mm256_add_epi32(ao1, _mm256_madd_epi16(xb, k1));
      be0 = _mm256_add_epi32(be0, _mm256_madd_epi16(xc, k0));
      bo0 = _mm256_add_epi32(bo0, _mm256_madd_epi16(xd, k0));
      be1 = _mm256_add_epi32(be1, _mm256_madd_epi16(xc, k1));
      bo1 = _mm256_add_epi32(bo1, _mm256_madd_epi16(xd, k1));
    }
    store_tile(ae0, ao0, ae1, ao1, out + 2 * i);
    store_tile(be0, bo0, be1, bo1, out + 2 * i + 32);
  }
  for (; i + 16 <= in_frames; i += 16) {
    const int16_t* x = work + i;
    __m256i e0 = _mm256_setzero_si256(), o0 = e0, e1 = e0, o1 = e0;
    for (int m = 0; m < kLimitTaps / 2; ++m) {
      const __m256i xa = load(x + 2 * m);
      const __m256i xb = load(x + 2 * m + 1);
      e0 = _mm256_add_epi32(e0, _mm256_madd_epi16(xa, _mm256_load_si256(c0 + m)));
      o0 = _mm256_add_epi32(o0, _mm256_madd_epi16(xb, _mm256_load_si256(c0 + m)));
      e1 = _mm256_add_epi32(e1, _mm256_madd_epi16(xa, _mm256_load_si256(c1 + m)));
      o1 = _mm256_add_epi32(o1, _mm256_madd_epi16(xb, _mm256_load_si256(c1 + m)));
    }
    store_tile(e0, o0, e1, o1, out + 2 * i);
  }
  if (i < in_frames) {
    limit_x2_scalar(work + i, in_frames - i, c, out + 2 * i);
  }
}

}  // namespace bench
