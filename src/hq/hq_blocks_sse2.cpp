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
  // A shared window is one load for several multiplies.
  static constexpr bool kShareWindows = true;
  // Taps [from, to) of the four outputs: the high products when kHi, the
  // low ones when kLo. A window several outputs share (share codes of
  // hq_walk.h) is loaded once a step; rows are read by each multiply
  // (pmaddwd takes them from memory at no cost, where a row held in a
  // register would cost a copy of the window it multiplies).
  template <bool kHi, bool kLo, int kRows, int kWins>
  __attribute__((always_inline)) static inline void steps(const HqQuad& q, int32_t taps,
                                                          int32_t from, int32_t to, __m128i (&a)[4],
                                                          __m128i (&b)[4]) {
    for (int32_t m = from; m < to; m += 8) {
      __m128i xv[4];
      hq_each4([&](auto jc) __attribute__((always_inline)) {
        constexpr int j = decltype(jc)::value;
        constexpr int wj = hq_share_of(kWins, j), rj = hq_share_of(kRows, j);
        if constexpr (wj == j) {
          xv[j] = simd::load128(q.x[j] + m);
        }
        if constexpr (kHi) {
          a[j] = _mm_add_epi32(a[j], _mm_madd_epi16(xv[wj], simd::load128(q.r[rj] + m)));
        }
        if constexpr (kLo) {
          b[j] = _mm_add_epi32(b[j], _mm_madd_epi16(xv[wj], simd::load128(q.r[rj] + taps + m)));
        }
      });
    }
  }
  // hi_j + (lo_j >> k) of the four outputs, whose rows and windows repeat as
  // kRows and kWins tell: the low part over the whole row, the high part
  // over every tap or (kSpan) over its span [hi_first, hi_end) only.
  template <int kParts, bool kSpan, int kRows, int kWins>
  __attribute__((always_inline)) static inline __m128i acc(const HqQuad& q, const HqDims& d) {
    __m128i a[4], b[4];
    for (int j = 0; j < 4; ++j) {
      a[j] = _mm_setzero_si128();
      b[j] = _mm_setzero_si128();
    }
    if constexpr (kParts == 1) {
      steps<true, false, kRows, kWins>(q, d.taps, 0, d.taps, a, b);
      return simd::reduce4(a[0], a[1], a[2], a[3]);
    }
    if constexpr (kSpan) {
      steps<false, true, kRows, kWins>(q, d.taps, 0, d.hi_first, a, b);
      steps<true, true, kRows, kWins>(q, d.taps, d.hi_first, d.hi_end, a, b);
      steps<false, true, kRows, kWins>(q, d.taps, d.hi_end, d.taps, a, b);
    } else {
      steps<true, true, kRows, kWins>(q, d.taps, 0, d.taps, a, b);
    }
    return hq_join_parts(simd::reduce4(a[0], a[1], a[2], a[3]),
                         simd::reduce4(b[0], b[1], b[2], b[3]), d.k);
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
