// SPDX-License-Identifier: MIT
// AVX2 form of the high-quality engine (this unit is compiled with -mavx2):
// four outputs at a time, vpmaddwd over sixteen taps (a last eight in 128
// bits), 32-bit lanes, a transposing reduction, and the rounding of
// hq_walk.h in vector form (packs saturates as sat16 does).
#include <immintrin.h>

#include "core/simd/res_simd_avx2.h"
#include "hq/hq_drift_walk.h"
#include "hq/hq_form_blocks.h"
#include "hq/hq_walk.h"
#include "hq/hq_x86.h"

namespace res {
namespace {

// One window's step of sixteen taps into its accumulators. kOneLoad: one
// load of the window for both parts; left to itself GCC folds the load into
// each multiply, and in the nominal loop the second load (often split
// across two cache lines) costs more than the register. The adjusted walk,
// short of registers, keeps the folded loads.
template <int kParts, bool kOneLoad = false>
inline void step16(const int16_t* x, const int16_t* r, int32_t taps, int32_t m, __m256i& a,
                   __m256i& b) {
  __m256i xv = simd::load256(x + m);
  if (kParts == 2 && kOneLoad) {
    __asm__("" : "+x"(xv));
  }
  a = _mm256_add_epi32(_mm256_madd_epi16(xv, simd::load256(r + m)), a);
  if (kParts == 2) {
    b = _mm256_add_epi32(_mm256_madd_epi16(xv, simd::load256(r + taps + m)), b);
  }
}

// The last eight taps, into the low half of the accumulators.
template <int kParts>
inline void step8(const int16_t* x, const int16_t* r, int32_t taps, int32_t m, __m256i& a,
                  __m256i& b) {
  const __m128i xv = simd::load128(x + m);
  a = _mm256_add_epi32(a, _mm256_zextsi128_si256(_mm_madd_epi16(xv, simd::load128(r + m))));
  if (kParts == 2) {
    b = _mm256_add_epi32(b,
                         _mm256_zextsi128_si256(_mm_madd_epi16(xv, simd::load128(r + taps + m))));
  }
}

// Keeps four accumulators in their registers across a loop iteration: without
// it GCC leaves each sum in a new register and copies it back every step.
// Only the adjusted walk's twelve accumulators gain from it; in the nominal
// loop the copies cost less time than the pinned order.
inline void pin(__m256i& a, __m256i& b, __m256i& c, __m256i& d) {
  __asm__("" : "+x"(a), "+x"(b), "+x"(c), "+x"(d));
}

struct Avx2Form : HqX86Group<Avx2Form> {
  // hi_j + (lo_j >> k) of the four outputs, which use kRows different rows
  // (hq_rows_used): each row vector is loaded once per step for the outputs
  // that share it.
  template <int kParts, int kRows>
  static __m128i acc(const HqQuad& q, int32_t taps, int32_t k) {
    // Named accumulators (not an array) keep the loop free of register copies.
    __m256i a0 = _mm256_setzero_si256(), a1 = a0, a2 = a0, a3 = a0;
    __m256i b0 = a0, b1 = a0, b2 = a0, b3 = a0;
    const int16_t *x0 = q.x[0], *x1 = q.x[1], *x2 = q.x[2], *x3 = q.x[3];
    const int16_t* r0 = q.r[0];
    const int16_t* r1 = kRows == 4 ? q.r[1] : r0;
    const int16_t* r2 = kRows == 1 ? r0 : q.r[2];
    const int16_t* r3 = kRows == 4 ? q.r[3] : r2;
    int32_t m = 0;
    for (; m + 16 <= taps; m += 16) {
      step16<kParts, true>(x0, r0, taps, m, a0, b0);
      step16<kParts, true>(x1, r1, taps, m, a1, b1);
      step16<kParts, true>(x2, r2, taps, m, a2, b2);
      step16<kParts, true>(x3, r3, taps, m, a3, b3);
      pin(a0, a1, a2, a3);
      if (kParts == 2) {
        pin(b0, b1, b2, b3);
      }
    }
    if (m < taps) {
      step8<kParts>(x0, r0, taps, m, a0, b0);
      step8<kParts>(x1, r1, taps, m, a1, b1);
      step8<kParts>(x2, r2, taps, m, a2, b2);
      step8<kParts>(x3, r3, taps, m, a3, b3);
    }
    // [a0 a1 a2 a3] and [b0 b1 b2 b3], each lane the sum of one accumulator.
    __m128i v = simd::reduce4(a0, a1, a2, a3);
    if (kParts == 2) {
      v = hq_join_parts(v, simd::reduce4(b0, b1, b2, b3), k);
    }
    return v;
  }
  // hi_j + (lo_j >> k) and the dot product with the difference row after
  // the parts, interpolated and rounded.
  template <int kParts>
  void drift_group(const HqQuad& q, const uint32_t* w, int32_t taps, int32_t k, int32_t shift,
                   int16_t* out, int count) const {
    __m256i a[4], b[4], c[4];
    for (int j = 0; j < 4; ++j) {
      a[j] = b[j] = c[j] = _mm256_setzero_si256();
    }
    const int32_t dpos = kParts * taps;
    int32_t m = 0;
    for (; m + 16 <= taps; m += 16) {
      for (int j = 0; j < 4; ++j) {
        step16<kParts>(q.x[j], q.r[j], taps, m, a[j], b[j]);
        __m256i unused;
        step16<1>(q.x[j], q.r[j] + dpos, taps, m, c[j], unused);
      }
      pin(a[0], a[1], a[2], a[3]);
      if (kParts == 2) {
        pin(b[0], b[1], b[2], b[3]);
      }
      pin(c[0], c[1], c[2], c[3]);
    }
    if (m < taps) {
      for (int j = 0; j < 4; ++j) {
        step8<kParts>(q.x[j], q.r[j], taps, m, a[j], b[j]);
        __m256i unused;
        step8<1>(q.x[j], q.r[j] + dpos, taps, m, c[j], unused);
      }
    }
    hq_drift_end4<kParts>(a, b, c, k, w, shift, out, count);
  }
};

}  // namespace

MULO_RES_REGISTER_HQ_FORM(kFormAvx2, Avx2Form)

}  // namespace res
