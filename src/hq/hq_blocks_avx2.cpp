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
  // Taps [from, to) of the four outputs, sixteen a step and a last eight:
  // the high products when kHi, the low ones when kLo. Every window and row
  // an output owns (share codes of hq_walk.h) is loaded once a step for all
  // the outputs that share it.
  template <bool kHi, bool kLo, int kRows, int kWins>
  __attribute__((always_inline)) static inline void steps(const HqQuad& q, int32_t taps,
                                                          int32_t from, int32_t to, __m256i (&a)[4],
                                                          __m256i (&b)[4]) {
    int32_t m = from;
    for (; m + 16 <= to; m += 16) {
      __m256i xv[4], hv[4], lv[4];
      for (int j = 0; j < 4; ++j) {
        const int wj = hq_share_of(kWins, j), rj = hq_share_of(kRows, j);
        if (wj == j) {
          xv[j] = simd::load256(q.x[j] + m);
        }
        if (kHi) {
          if (rj == j) {
            hv[j] = simd::load256(q.r[j] + m);
          }
          a[j] = _mm256_add_epi32(_mm256_madd_epi16(xv[wj], hv[rj]), a[j]);
        }
        if (kLo) {
          if (rj == j) {
            lv[j] = simd::load256(q.r[j] + taps + m);
          }
          b[j] = _mm256_add_epi32(_mm256_madd_epi16(xv[wj], lv[rj]), b[j]);
        }
      }
    }
    if (m < to) {
      __m128i xv[4], hv[4], lv[4];
      for (int j = 0; j < 4; ++j) {
        const int wj = hq_share_of(kWins, j), rj = hq_share_of(kRows, j);
        if (wj == j) {
          xv[j] = simd::load128(q.x[j] + m);
        }
        if (kHi) {
          if (rj == j) {
            hv[j] = simd::load128(q.r[j] + m);
          }
          a[j] = _mm256_add_epi32(a[j], _mm256_zextsi128_si256(_mm_madd_epi16(xv[wj], hv[rj])));
        }
        if (kLo) {
          if (rj == j) {
            lv[j] = simd::load128(q.r[j] + taps + m);
          }
          b[j] = _mm256_add_epi32(b[j], _mm256_zextsi128_si256(_mm_madd_epi16(xv[wj], lv[rj])));
        }
      }
    }
  }
  // hi_j + (lo_j >> k) of the four outputs, whose rows and windows repeat as
  // kRows and kWins tell: the low part over the whole row, the high part
  // over its span [hi_first, hi_end) only.
  template <int kParts, int kRows, int kWins>
  static __m128i acc(const HqQuad& q, const HqDims& d) {
    __m256i a[4], b[4];
    for (int j = 0; j < 4; ++j) {
      a[j] = b[j] = _mm256_setzero_si256();
    }
    if (kParts == 1) {
      steps<true, false, kRows, kWins>(q, d.taps, 0, d.taps, a, b);
      return simd::reduce4(a[0], a[1], a[2], a[3]);
    }
    steps<false, true, kRows, kWins>(q, d.taps, 0, d.hi_first, a, b);
    steps<true, true, kRows, kWins>(q, d.taps, d.hi_first, d.hi_end, a, b);
    steps<false, true, kRows, kWins>(q, d.taps, d.hi_end, d.taps, a, b);
    return hq_join_parts(simd::reduce4(a[0], a[1], a[2], a[3]),
                         simd::reduce4(b[0], b[1], b[2], b[3]), d.k);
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
