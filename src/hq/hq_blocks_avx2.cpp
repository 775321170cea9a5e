// SPDX-License-Identifier: MIT
// AVX2 form of the high-quality engine (this unit is compiled with -mavx2):
// four outputs at a time, vpmaddwd over sixteen taps (a last eight in 128
// bits), 32-bit lanes, a transposing reduction, and the rounding of
// hq_walk.h in vector form (packs saturates as sat16 does).
#include <immintrin.h>

#include <cstddef>
#include <utility>

#include "core/simd/res_simd_avx2.h"
#include "hq/hq_blocks_x86.h"
#include "hq/hq_drift_walk.h"
#include "hq/hq_walk.h"
#include "hq/hq_x86.h"

namespace res {
namespace {

// Keeps four accumulators in their registers across a loop iteration: without
// it GCC leaves each sum in a new register and copies it back every step.
// Both walks' loops pin the sums they add to.
inline void pin(__m256i& a, __m256i& b, __m256i& c, __m256i& d) {
  __asm__("" : "+x"(a), "+x"(b), "+x"(c), "+x"(d));
}

struct Avx2Form : HqX86Group<Avx2Form> {
  // vpmaddwd reads each window from memory: sharing saves no instruction.
  static constexpr bool kShareWindows = false;
  // Taps [from, to) of the four outputs, sixteen a step and a last eight:
  // the high products when kHi, the low ones when kLo. x and r are the
  // windows and rows, repeated as the share codes tell: the loads of a
  // repeated pointer are the same loads, which GCC makes once. A window
  // used by more than one multiply is held in a register (kHold): left to
  // itself GCC folds its load into each multiply.
  template <bool kHi, bool kLo, bool kHold>
  __attribute__((always_inline)) static inline void steps(const int16_t* const (&x)[4],
                                                          const int16_t* const (&r)[4],
                                                          int32_t taps, int32_t from, int32_t to,
                                                          __m256i& a0, __m256i& a1, __m256i& a2,
                                                          __m256i& a3, __m256i& b0, __m256i& b1,
                                                          __m256i& b2, __m256i& b3) {
    auto one = [&](int j, int32_t m, __m256i& a, __m256i& b) __attribute__((always_inline)) {
      __m256i xv = simd::load256(x[j] + m);
      if (kHold) {
        __asm__("" : "+x"(xv));
      }
      if (kHi) {
        a = _mm256_add_epi32(_mm256_madd_epi16(xv, simd::load256(r[j] + m)), a);
      }
      if (kLo) {
        b = _mm256_add_epi32(_mm256_madd_epi16(xv, simd::load256(r[j] + taps + m)), b);
      }
    };
    int32_t m = from;
    for (; m + 16 <= to; m += 16) {
      one(0, m, a0, b0);
      one(1, m, a1, b1);
      one(2, m, a2, b2);
      one(3, m, a3, b3);
      if (kHi) {
        pin(a0, a1, a2, a3);
      }
      if (kLo) {
        pin(b0, b1, b2, b3);
      }
    }
    if (m < to) {
      auto last = [&](int j, __m256i& a, __m256i& b) __attribute__((always_inline)) {
        const __m128i xv = simd::load128(x[j] + m);
        if (kHi) {
          a = _mm256_add_epi32(a,
                               _mm256_zextsi128_si256(_mm_madd_epi16(xv, simd::load128(r[j] + m))));
        }
        if (kLo) {
          b = _mm256_add_epi32(
              b, _mm256_zextsi128_si256(_mm_madd_epi16(xv, simd::load128(r[j] + taps + m))));
        }
      };
      last(0, a0, b0);
      last(1, a1, b1);
      last(2, a2, b2);
      last(3, a3, b3);
    }
  }
  // hi_j + (lo_j >> k) of the four outputs, whose rows and windows repeat as
  // kRows and kWins tell: the low part over the whole row, the high part
  // over every tap or (kSpan) over its span [hi_first, hi_end) only.
  template <int kParts, bool kSpan, int kRows, int kWins>
  __attribute__((always_inline)) static inline __m128i acc(const HqQuad& q, const HqDims& d) {
    // Named accumulators (not an array) keep the loop free of register copies.
    __m256i a0 = _mm256_setzero_si256(), a1 = a0, a2 = a0, a3 = a0;
    __m256i b0 = a0, b1 = a0, b2 = a0, b3 = a0;
    const int16_t* const x[4] = {q.x[0], q.x[hq_share_of(kWins, 1)], q.x[hq_share_of(kWins, 2)],
                                 q.x[hq_share_of(kWins, 3)]};
    const int16_t* const r[4] = {q.r[0], q.r[hq_share_of(kRows, 1)], q.r[hq_share_of(kRows, 2)],
                                 q.r[hq_share_of(kRows, 3)]};
    constexpr bool kShared = kWins != kHqOwn;
    if constexpr (kParts == 1) {
      steps<true, false, kShared>(x, r, d.taps, 0, d.taps, a0, a1, a2, a3, b0, b1, b2, b3);
      return simd::reduce4(a0, a1, a2, a3);
    }
    if constexpr (kSpan) {
      // The span widened to multiples of sixteen (the high part is zero
      // there too): only the end of the row may take a step of eight.
      const int32_t first = d.hi_first & ~15;
      const int32_t wide = (d.hi_end + 15) & ~15;
      const int32_t end = wide < d.taps ? wide : d.taps;
      steps<false, true, kShared>(x, r, d.taps, 0, first, a0, a1, a2, a3, b0, b1, b2, b3);
      steps<true, true, true>(x, r, d.taps, first, end, a0, a1, a2, a3, b0, b1, b2, b3);
      steps<false, true, kShared>(x, r, d.taps, end, d.taps, a0, a1, a2, a3, b0, b1, b2, b3);
    } else {
      steps<true, true, true>(x, r, d.taps, 0, d.taps, a0, a1, a2, a3, b0, b1, b2, b3);
    }
    return hq_join_parts(simd::reduce4(a0, a1, a2, a3), simd::reduce4(b0, b1, b2, b3), d.k);
  }
  // Taps [from, to) of drift_group's four outputs, sixteen a step and a last
  // eight: the products with the first part (the high part with two parts,
  // the only one with one), the low part (kLo) and the difference row
  // (kDiff).
  template <int kParts, bool kFirst, bool kLo, bool kDiff>
  __attribute__((always_inline)) static inline void drift_steps(const HqQuad& q, int32_t taps,
                                                                int32_t from, int32_t to,
                                                                __m256i (&a)[4], __m256i (&b)[4],
                                                                __m256i (&c)[4]) {
    const int32_t dpos = kParts * taps;
    int32_t m = from;
    for (; m + 16 <= to; m += 16) {
      for (int j = 0; j < 4; ++j) {
        const __m256i xv = simd::load256(q.x[j] + m);
        if (kFirst) {
          a[j] = _mm256_add_epi32(_mm256_madd_epi16(xv, simd::load256(q.r[j] + m)), a[j]);
        }
        if (kLo) {
          b[j] = _mm256_add_epi32(_mm256_madd_epi16(xv, simd::load256(q.r[j] + taps + m)), b[j]);
        }
        if (kDiff) {
          c[j] = _mm256_add_epi32(_mm256_madd_epi16(xv, simd::load256(q.r[j] + dpos + m)), c[j]);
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
    if (m < to) {
      for (int j = 0; j < 4; ++j) {
        const __m128i xv = simd::load128(q.x[j] + m);
        auto add = [&](__m256i & acc, const int16_t* r) __attribute__((always_inline)) {
          acc = _mm256_add_epi32(acc,
                                 _mm256_zextsi128_si256(_mm_madd_epi16(xv, simd::load128(r + m))));
        };
        if (kFirst) {
          add(a[j], q.r[j]);
        }
        if (kLo) {
          add(b[j], q.r[j] + taps);
        }
        if (kDiff) {
          add(c[j], q.r[j] + dpos);
        }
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
  // the high part over its own inside it, both widened to multiples of
  // sixteen (they are zero there too), so that only the end of the row may
  // take a step of eight; otherwise every part over every tap, in one loop.
  template <int kParts, typename Shape>
  __attribute__((always_inline)) inline void drift_group(const HqQuad& q, const uint32_t* w,
                                                         const HqDriftDims& dd, int16_t* out,
                                                         int count) const {
    __m256i a[4], b[4], c[4];
    for (int j = 0; j < 4; ++j) {
      a[j] = b[j] = c[j] = _mm256_setzero_si256();
    }
    if constexpr (kParts == 1 && Shape::kFixed) {
      // One part of a fixed length: the row and the difference row after
      // it over every tap, straight code, each stretch of the window loaded
      // once for both (sixteen taps, a last eight in 128 bits).
      constexpr int32_t taps = Shape::taps;
#pragma GCC unroll 4
      for (int j = 0; j < 4; ++j) {
#pragma GCC unroll 8
        for (int32_t m = 0; m + 16 <= taps; m += 16) {
          const __m256i xv = simd::load256(q.x[j] + m);
          a[j] = _mm256_add_epi32(a[j], _mm256_madd_epi16(xv, simd::load256(q.r[j] + m)));
          c[j] = _mm256_add_epi32(c[j], _mm256_madd_epi16(xv, simd::load256(q.r[j] + taps + m)));
        }
        if constexpr (taps % 16 != 0) {
          constexpr int32_t m = taps - 8;
          const __m128i xv = simd::load128(q.x[j] + m);
          a[j] = _mm256_add_epi32(
              a[j], _mm256_zextsi128_si256(_mm_madd_epi16(xv, simd::load128(q.r[j] + m))));
          c[j] = _mm256_add_epi32(
              c[j], _mm256_zextsi128_si256(_mm_madd_epi16(xv, simd::load128(q.r[j] + taps + m))));
        }
      }
    } else if constexpr (kParts == 2 && Shape::kFixed) {
      constexpr int32_t taps = Shape::taps;
      constexpr auto up16 = [](int32_t v) {
        return ((v + 15) & ~15) < taps ? (v + 15) & ~15 : taps;
      };
      constexpr int32_t d0 = Shape::d0 & ~15, h0 = Shape::h0 & ~15;
      constexpr int32_t h1 = up16(Shape::h1), d1 = up16(Shape::d1);
      drift_steps<2, false, true, false>(q, taps, 0, d0, a, b, c);
      drift_steps<2, false, true, true>(q, taps, d0, h0, a, b, c);
      drift_steps<2, true, true, true>(q, taps, h0, h1, a, b, c);
      drift_steps<2, false, true, true>(q, taps, h1, d1, a, b, c);
      drift_steps<2, false, true, false>(q, taps, d1, taps, a, b, c);
    } else {
      drift_steps<kParts, true, kParts == 2, true>(q, dd.taps, 0, dd.taps, a, b, c);
    }
    hq_drift_end4<kParts>(a, b, c, dd.k, w, dd.shift, out, count);
  }
};

// The nominal walk's dot products on rows of a fixed length
// (hq_walk_x86.h): sixteen taps a vpmaddwd, a last eight in 128 bits.
struct Avx2Dot {
  using Acc = __m256i;
  static Acc zero() { return _mm256_setzero_si256(); }
  template <int kParts, int kChunks, int kHi0, int kHi1>
  __attribute__((always_inline)) static inline void row(const int16_t* x, const int16_t* r,
                                                        __m256i& hi, __m256i& lo) {
    static_assert(kHi0 % 2 == 0 && kHi0 <= kHi1 && kHi1 <= kChunks, "span of whole blocks");
    constexpr int kTaps = 8 * kChunks;
    constexpr int kWide = kChunks / 2;
    __m256i xv[kWide > 0 ? kWide : 1];
#pragma GCC unroll 16
    for (int b = 0; b < kWide; ++b) {
      xv[b] = simd::load256(x + 16 * b);
    }
    __m128i xt = _mm_setzero_si128();
    if (kChunks % 2 == 1) {
      xt = simd::load128(x + 16 * kWide);
    }
    // The eight taps of block c (even) when the block after it is not added.
    auto half = [&](int c) __attribute__((always_inline)) {
      return c / 2 < kWide ? _mm256_castsi256_si128(xv[c / 2]) : xt;
    };
    // The products of blocks [from, to) with the part at p.
    auto part = [&](const int16_t* p, int from, int to) __attribute__((always_inline)) {
      __m256i a = _mm256_setzero_si256();
#pragma GCC unroll 16
      for (int c = from; c < to; c += 2) {
        if (c + 1 < to) {
          a = _mm256_add_epi32(a, _mm256_madd_epi16(xv[c / 2], simd::load256(p + 8 * c)));
        } else {
          a = _mm256_add_epi32(
              a, _mm256_zextsi128_si256(_mm_madd_epi16(half(c), simd::load128(p + 8 * c))));
        }
      }
      return a;
    };
    hi = part(r, kHi0, kHi1);
    lo = kParts == 2 ? part(r + kTaps, 0, kChunks) : _mm256_setzero_si256();
  }
  // The pieces of a row of kChunks blocks of eight with the high part over
  // blocks [kHi0, kHi1): sixteen taps, eight where a stretch ends on an odd
  // block, with [0, kHi0), [kHi0, kHi1) and [kHi1, kChunks) each from its
  // own start, so that the high part takes only the span's products.
  struct Piece {
    int c, wide, hi;
  };
  template <int kChunks, int kHi0, int kHi1>
  struct Pieces {
    struct List {
      Piece p[kChunks];
      int n;
    };
    static constexpr List make() {
      List list{};
      for (int c = 0; c < kChunks;) {
        const int end = c < kHi0 ? kHi0 : (c < kHi1 ? kHi1 : kChunks);
        const int wide = c + 2 <= end ? 1 : 0;
        list.p[list.n++] = Piece{c, wide, c >= kHi0 && c < kHi1 ? 1 : 0};
        c += wide != 0 ? 2 : 1;
      }
      return list;
    }
    static constexpr List kList = make();
  };
  // One piece of the row for the four windows.
  template <int kParts, int kTaps, int kC, bool kWide, bool kHi, bool kHold>
  __attribute__((always_inline)) static inline void piece4(const int16_t* const (&x)[kHqGroup],
                                                           const int16_t* r, __m256i (&h)[kHqGroup],
                                                           __m256i (&l)[kHqGroup]) {
    if constexpr (kWide) {
      const __m256i rl = kParts == 2 ? simd::load256(r + kTaps + 8 * kC) : _mm256_setzero_si256();
      const __m256i rh = kHi ? simd::load256(r + 8 * kC) : _mm256_setzero_si256();
      for (int j = 0; j < kHqGroup; ++j) {
        __m256i xv = simd::load256(x[j] + 8 * kC);
        if (kParts == 2 && kHi && kHold) {
          __asm__("" : "+x"(xv));
        }
        if (kParts == 2) {
          l[j] = _mm256_add_epi32(l[j], _mm256_madd_epi16(xv, rl));
        }
        if (kHi) {
          h[j] = _mm256_add_epi32(h[j], _mm256_madd_epi16(xv, rh));
        }
      }
    } else {
      const __m128i rl = kParts == 2 ? simd::load128(r + kTaps + 8 * kC) : _mm_setzero_si128();
      const __m128i rh = kHi ? simd::load128(r + 8 * kC) : _mm_setzero_si128();
      for (int j = 0; j < kHqGroup; ++j) {
        __m128i xv = simd::load128(x[j] + 8 * kC);
        if (kParts == 2 && kHi && kHold) {
          __asm__("" : "+x"(xv));
        }
        if (kParts == 2) {
          l[j] = _mm256_add_epi32(l[j], _mm256_zextsi128_si256(_mm_madd_epi16(xv, rl)));
        }
        if (kHi) {
          h[j] = _mm256_add_epi32(h[j], _mm256_zextsi128_si256(_mm_madd_epi16(xv, rh)));
        }
      }
    }
    // The sums stay in their registers: left to itself GCC schedules
    // every product of the unrolled row first and spills them.
    pin(h[0], h[1], h[2], h[3]);
    if (kParts == 2) {
      pin(l[0], l[1], l[2], l[3]);
    }
  }
  template <int kParts, int kChunks, int kHi0, int kHi1, std::size_t... kI>
  __attribute__((always_inline)) static inline void pieces4(const int16_t* const (&x)[kHqGroup],
                                                            const int16_t* r,
                                                            __m256i (&h)[kHqGroup],
                                                            __m256i (&l)[kHqGroup],
                                                            std::index_sequence<kI...>) {
    using P = Pieces<kChunks, kHi0, kHi1>;
    (piece4<kParts, 8 * kChunks, P::kList.p[kI].c, P::kList.p[kI].wide != 0, P::kList.p[kI].hi != 0,
            kHoldWindows>(x, r, h, l),
     ...);
  }
  static constexpr bool kHoldWindows = true;
  template <int kParts, int kChunks, int kHi0, int kHi1>
  __attribute__((always_inline)) static inline void row4(const int16_t* const (&x)[kHqGroup],
                                                         const int16_t* r, __m256i (&h)[kHqGroup],
                                                         __m256i (&l)[kHqGroup]) {
    static_assert(kHi0 <= kHi1 && kHi1 <= kChunks, "span of whole blocks");
    for (int j = 0; j < kHqGroup; ++j) {
      h[j] = l[j] = _mm256_setzero_si256();
    }
    pieces4<kParts, kChunks, kHi0, kHi1>(
        x, r, h, l, std::make_index_sequence<Pieces<kChunks, kHi0, kHi1>::kList.n>{});
  }
  // hi_j + (lo_j >> k) of the four outputs. With two parts both are reduced
  // together: the pairwise sums of the high and the low vectors in one
  // register, [hi0..hi3 | lo0..lo3].
  template <int kParts>
  __attribute__((always_inline)) static inline __m128i sum4(const __m256i (&h)[kHqGroup],
                                                            const __m256i (&l)[kHqGroup],
                                                            int32_t k) {
    if (kParts == 1) {
      return simd::reduce4(h[0], h[1], h[2], h[3]);
    }
    const __m256i a =
        _mm256_hadd_epi32(_mm256_hadd_epi32(h[0], h[1]), _mm256_hadd_epi32(h[2], h[3]));
    const __m256i b =
        _mm256_hadd_epi32(_mm256_hadd_epi32(l[0], l[1]), _mm256_hadd_epi32(l[2], l[3]));
    const __m256i both = _mm256_add_epi32(_mm256_permute2x128_si256(a, b, 0x20),
                                          _mm256_permute2x128_si256(a, b, 0x31));
    return hq_join_parts(_mm256_castsi256_si128(both), _mm256_extracti128_si256(both, 1), k);
  }
  template <int kParts>
  __attribute__((always_inline)) static inline void end4(const __m256i (&h)[kHqGroup],
                                                         const __m256i (&l)[kHqGroup], int32_t k,
                                                         int16_t* out, int count) {
    hq_round_store4(sum4<kParts>(h, l, k), out, count);
  }
};

}  // namespace

MULO_RES_REGISTER_HQ_X86_FORM(kFormAvx2, Avx2Dot, Avx2Form)

}  // namespace res
