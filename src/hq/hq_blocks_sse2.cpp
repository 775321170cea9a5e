// SPDX-License-Identifier: MIT
// SSE2 form of the high-quality engine: four outputs at a time, pmaddwd over
// eight taps, 32-bit lanes, a transposing reduction, and the rounding of
// hq_walk.h in vector form (packs saturates as sat16 does).
#include <emmintrin.h>

#include "core/simd/res_simd_sse2.h"
#include "hq/hq_drift_walk.h"
#include "hq/hq_form_blocks.h"
#include "hq/hq_walk.h"
#include "hq/hq_x86.h"

namespace res {
namespace {

// Keeps four accumulators in their registers across a loop iteration: without
// it GCC leaves each sum in a new register and copies it back every step.
// Only the adjusted walk's twelve accumulators gain from it; in the nominal
// loop the copies cost less time than the pinned order.
inline void pin(__m128i& a, __m128i& b, __m128i& c, __m128i& d) {
  __asm__("" : "+x"(a), "+x"(b), "+x"(c), "+x"(d));
}

struct Sse2Form : HqX86Group<Sse2Form> {
  // hi_j + (lo_j >> k) of the four outputs, which use kRows different rows
  // (hq_rows_used): a row shared by several outputs is loaded once per step.
  template <int kParts, int kRows>
  static __m128i acc(const HqQuad& q, int32_t taps, int32_t k) {
    __m128i a[4], b[4];
    for (int j = 0; j < 4; ++j) {
      a[j] = _mm_setzero_si128();
      b[j] = _mm_setzero_si128();
    }
    const int16_t* r[4];
    r[0] = q.r[0];
    r[1] = kRows == 4 ? q.r[1] : r[0];
    r[2] = kRows == 1 ? r[0] : q.r[2];
    r[3] = kRows == 4 ? q.r[3] : r[2];
    for (int32_t m = 0; m < taps; m += 8) {
      for (int j = 0; j < 4; ++j) {
        const __m128i xv = simd::load128(q.x[j] + m);
        a[j] = _mm_add_epi32(a[j], _mm_madd_epi16(xv, simd::load128(r[j] + m)));
        if (kParts == 2) {
          b[j] = _mm_add_epi32(b[j], _mm_madd_epi16(xv, simd::load128(r[j] + taps + m)));
        }
      }
    }
    __m128i v = simd::reduce4(a[0], a[1], a[2], a[3]);
    if (kParts == 2) {
      v = hq_join_parts(v, simd::reduce4(b[0], b[1], b[2], b[3]), k);
    }
    return v;
  }
  // hi_j + (lo_j >> k) and the dot product with the difference row after
  // the parts, interpolated and rounded.
  template <int kParts>
  void drift_group(const HqQuad& q, const uint32_t* w, int32_t taps, int32_t k, int32_t shift,
                   int16_t* out, int count) const {
    __m128i a[4], b[4], c[4];
    for (int j = 0; j < 4; ++j) {
      a[j] = b[j] = c[j] = _mm_setzero_si128();
    }
    for (int32_t m = 0; m < taps; m += 8) {
      for (int j = 0; j < 4; ++j) {
        const __m128i xv = simd::load128(q.x[j] + m);
        a[j] = _mm_add_epi32(a[j], _mm_madd_epi16(xv, simd::load128(q.r[j] + m)));
        if (kParts == 2) {
          b[j] = _mm_add_epi32(b[j], _mm_madd_epi16(xv, simd::load128(q.r[j] + taps + m)));
        }
        c[j] = _mm_add_epi32(c[j], _mm_madd_epi16(xv, simd::load128(q.r[j] + kParts * taps + m)));
      }
      pin(a[0], a[1], a[2], a[3]);
      if (kParts == 2) {
        pin(b[0], b[1], b[2], b[3]);
      }
      pin(c[0], c[1], c[2], c[3]);
    }
    hq_drift_end4<kParts>(a, b, c, k, w, shift, out, count);
  }
};

}  // namespace

MULO_RES_REGISTER_HQ_FORM(kFormSse2, Sse2Form)

}  // namespace res
