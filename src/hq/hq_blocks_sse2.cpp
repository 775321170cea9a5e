// SPDX-License-Identifier: MIT
// SSE2 form of the high-quality engine: four outputs at a time, pmaddwd over
// eight taps, 32-bit lanes, a transposing reduction, and the rounding of
// hq_walk.h in vector form (packs saturates as sat16 does).
#include <emmintrin.h>

#include "core/simd/res_simd_sse2.h"
#include "hq/hq_blocks_x86.h"
#include "hq/hq_drift_walk.h"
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
  // Taps [from, to) of drift_group's four outputs: the products with the
  // first part (the high part with two parts, the only one with one), the
  // low part (kLo) and the difference row (kDiff).
  template <int kParts, bool kFirst, bool kLo, bool kDiff>
  __attribute__((always_inline)) static inline void drift_steps(const HqQuad& q, int32_t taps,
                                                                int32_t from, int32_t to,
                                                                __m128i (&a)[4], __m128i (&b)[4],
                                                                __m128i (&c)[4]) {
    for (int32_t m = from; m < to; m += 8) {
      for (int j = 0; j < 4; ++j) {
        const __m128i xv = simd::load128(q.x[j] + m);
        if (kFirst) {
          a[j] = _mm_add_epi32(a[j], _mm_madd_epi16(xv, simd::load128(q.r[j] + m)));
        }
        if (kLo) {
          b[j] = _mm_add_epi32(b[j], _mm_madd_epi16(xv, simd::load128(q.r[j] + taps + m)));
        }
        if (kDiff) {
          c[j] = _mm_add_epi32(c[j], _mm_madd_epi16(xv, simd::load128(q.r[j] + kParts * taps + m)));
        }
      }
      if (kFirst) {
        pin(a[0], a[1], a[2], a[3]);
      }
      if (kLo) {
        pin(b[0], b[1], b[2], b[3]);
      }
      if (kDiff) {
        pin(c[0], c[1], c[2], c[3]);
      }
    }
  }
  // The fixed shapes this form's adjusted walk takes (hq_by_drift_shape):
  // every one.
  template <typename S>
  static constexpr bool takes_shape() {
    return true;
  }
  // hi_j + (lo_j >> k) and the dot product with the difference row after
  // the parts, interpolated and rounded. With two parts and a fixed shape
  // the low part over the whole row, the difference row over its span and
  // the high part over its own inside it; otherwise every part over every
  // tap, in one loop.
  template <int kParts, typename Shape>
  __attribute__((always_inline)) inline void drift_group(const HqQuad& q, const uint32_t* w,
                                                         const HqDriftDims& dd, int16_t* out,
                                                         int count) const {
    __m128i a[4], b[4], c[4];
    for (int j = 0; j < 4; ++j) {
      a[j] = b[j] = c[j] = _mm_setzero_si128();
    }
    if constexpr (kParts == 1 && Shape::kFixed) {
      // One part of a fixed length: the row and the difference row after
      // it over every tap, straight code, each block of the window loaded
      // once for both.
      constexpr int32_t taps = Shape::taps;
#pragma GCC unroll 4
      for (int j = 0; j < 4; ++j) {
#pragma GCC unroll 8
        for (int32_t m = 0; m < taps; m += 8) {
          const __m128i xv = simd::load128(q.x[j] + m);
          a[j] = _mm_add_epi32(a[j], _mm_madd_epi16(xv, simd::load128(q.r[j] + m)));
          c[j] = _mm_add_epi32(c[j], _mm_madd_epi16(xv, simd::load128(q.r[j] + taps + m)));
        }
      }
    } else if constexpr (kParts == 2 && Shape::kFixed) {
      constexpr int32_t taps = Shape::taps;
      drift_steps<2, false, true, false>(q, taps, 0, Shape::d0, a, b, c);
      drift_steps<2, false, true, true>(q, taps, Shape::d0, Shape::h0, a, b, c);
      drift_steps<2, true, true, true>(q, taps, Shape::h0, Shape::h1, a, b, c);
      drift_steps<2, false, true, true>(q, taps, Shape::h1, Shape::d1, a, b, c);
      drift_steps<2, false, true, false>(q, taps, Shape::d1, taps, a, b, c);
    } else {
      drift_steps<kParts, true, kParts == 2, true>(q, dd.taps, 0, dd.taps, a, b, c);
    }
    hq_drift_end4<kParts>(a, b, c, dd.k, w, dd.shift, out, count);
  }
};

// The nominal walk's dot products on rows of a fixed length
// (hq_walk_x86.h): eight taps a pmaddwd, each block of the window loaded
// once for both parts.
struct Sse2Dot {
  using Acc = __m128i;
  static Acc zero() { return _mm_setzero_si128(); }
  template <int kParts, int kChunks, int kHi0, int kHi1>
  __attribute__((always_inline)) static inline void row(const int16_t* x, const int16_t* r,
                                                        __m128i& hi, __m128i& lo) {
    static_assert(kHi0 <= kHi1 && kHi1 <= kChunks, "span of whole blocks");
    constexpr int kTaps = 8 * kChunks;
    __m128i xv[kChunks];
#pragma GCC unroll 16
    for (int c = 0; c < kChunks; ++c) {
      xv[c] = simd::load128(x + 8 * c);
    }
    // The products of blocks [from, to) with the part at p.
    auto part = [&](const int16_t* p, int from, int to) __attribute__((always_inline)) {
      __m128i a = _mm_setzero_si128();
#pragma GCC unroll 16
      for (int c = from; c < to; ++c) {
        a = _mm_add_epi32(a, _mm_madd_epi16(simd::load128(p + 8 * c), xv[c]));
      }
      return a;
    };
    hi = part(r, kHi0, kHi1);
    lo = kParts == 2 ? part(r + kTaps, 0, kChunks) : _mm_setzero_si128();
  }
  template <int kParts, int kChunks, int kHi0, int kHi1>
  __attribute__((always_inline)) static inline void row4(const int16_t* const (&x)[kHqGroup],
                                                         const int16_t* r, __m128i (&h)[kHqGroup],
                                                         __m128i (&l)[kHqGroup]) {
    static_assert(kHi0 <= kHi1 && kHi1 <= kChunks, "span of whole blocks");
    constexpr int kTaps = 8 * kChunks;
    for (int j = 0; j < kHqGroup; ++j) {
      h[j] = l[j] = _mm_setzero_si128();
    }
#pragma GCC unroll 16
    for (int c = 0; c < kChunks; ++c) {
      const bool hi = c >= kHi0 && c < kHi1;
      const __m128i rl = kParts == 2 ? simd::load128(r + kTaps + 8 * c) : _mm_setzero_si128();
      const __m128i rh = hi ? simd::load128(r + 8 * c) : _mm_setzero_si128();
      for (int j = 0; j < kHqGroup; ++j) {
        const __m128i xv = simd::load128(x[j] + 8 * c);
        if (kParts == 2) {
          l[j] = _mm_add_epi32(l[j], _mm_madd_epi16(xv, rl));
        }
        if (hi) {
          h[j] = _mm_add_epi32(h[j], _mm_madd_epi16(xv, rh));
        }
      }
      // The sums stay in their registers: left to itself GCC schedules
      // every product of the unrolled row first and spills them.
      pin(h[0], h[1], h[2], h[3]);
      if (kParts == 2) {
        pin(l[0], l[1], l[2], l[3]);
      }
    }
  }
  // hi_j + (lo_j >> k) of the four outputs.
  template <int kParts>
  __attribute__((always_inline)) static inline __m128i sum4(const __m128i (&h)[kHqGroup],
                                                            const __m128i (&l)[kHqGroup],
                                                            int32_t k) {
    __m128i v = simd::reduce4(h[0], h[1], h[2], h[3]);
    if (kParts == 2) {
      v = hq_join_parts(v, simd::reduce4(l[0], l[1], l[2], l[3]), k);
    }
    return v;
  }
  template <int kParts>
  __attribute__((always_inline)) static inline void end4(const __m128i (&h)[kHqGroup],
                                                         const __m128i (&l)[kHqGroup], int32_t k,
                                                         int16_t* out, int count) {
    hq_round_store4(sum4<kParts>(h, l, k), out, count);
  }
};

}  // namespace

MULO_RES_REGISTER_HQ_X86_FORM(kFormSse2, Sse2Dot, Sse2Form)

}  // namespace res
