// SPDX-License-Identifier: MIT
// The x86 end of a group of four outputs of the high-quality engine, for the
// SSE2 and AVX2 units (each includes it and compiles its own copy): the
// reduction of the partial sums (of either width), the rounding of
// hq_walk.h, the interpolation and rounding of hq_drift_walk.h, and the store
// of the first count outputs; past the reduction, SSE2 instructions only.
//
// For shift >= 32 the correction floor(d w / 2^shift) is the signed high
// word of the 64-bit product d w shifted right by shift - 32. pmuludq gives
// the product of d's word taken as unsigned, which is d w + 2^32 w when
// d < 0; the high word then drops w. With v = 2^14 vh + vl and
// c = 2^14 ch + cl (0 <= vl, cl < 2^14) the rounded output is
// vh + ch + ((vl + cl + 2^13) >> 14): no sum leaves 32 bits, and packs
// saturates as sat16 does.
#ifndef MULO_RES_HQ_X86_H
#define MULO_RES_HQ_X86_H

#include <emmintrin.h>

#include <cstdint>

#include "core/simd/res_simd_sse2.h"
#include "hq/hq_drift_walk.h"
#include "hq/hq_walk.h"
#if defined(__AVX2__)
#include "core/simd/res_simd_avx2.h"  // the 256-bit reduce4 of the AVX2 unit
#endif

namespace res {
namespace {

// Stores the first count (1 .. 4) of the four outputs packed in p's low half.
inline void hq_store4(__m128i p, int16_t* out, int count) {
  if (count == kHqGroup) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), p);
  } else {
    alignas(16) int16_t tmp[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(tmp), p);
    for (int j = 0; j < count; ++j) {
      out[j] = tmp[j];
    }
  }
}

// out[j] = sat16((v_j + 2^13) >> 14) of the first count outputs, v = hi + (lo >> k).
inline void hq_round_store4(__m128i v, int16_t* out, int count) {
  v = _mm_srai_epi32(_mm_add_epi32(v, _mm_set1_epi32(8192)), 14);
  hq_store4(_mm_packs_epi32(v, v), out, count);
}

inline __m128i hq_drift_round4(__m128i v, __m128i d, __m128i w, int32_t shift) {
  const __m128i even = _mm_mul_epu32(d, w);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(d, 32), _mm_srli_epi64(w, 32));
  __m128i hi =
      _mm_or_si128(_mm_srli_epi64(even, 32), _mm_and_si128(odd, _mm_set_epi32(-1, 0, -1, 0)));
  hi = _mm_sub_epi32(hi, _mm_and_si128(w, _mm_srai_epi32(d, 31)));
  const __m128i c = _mm_sra_epi32(hi, _mm_cvtsi32_si128(shift - 32));
  const __m128i low = _mm_set1_epi32(16383);
  const __m128i frac = _mm_add_epi32(_mm_add_epi32(_mm_and_si128(v, low), _mm_and_si128(c, low)),
                                     _mm_set1_epi32(8192));
  const __m128i r = _mm_add_epi32(_mm_add_epi32(_mm_srai_epi32(v, 14), _mm_srai_epi32(c, 14)),
                                  _mm_srai_epi32(frac, 14));
  return _mm_packs_epi32(r, r);
}

// Stores the first count outputs of four: v = hi + (lo >> k), d the
// difference dot products, w the weights.
inline void hq_drift_store4(__m128i v, __m128i d, const uint32_t* w, int32_t shift, int16_t* out,
                            int count) {
  if (shift >= 32) {
    // The weights were just stored one word at a time: a vector load of them
    // would wait for the four stores to retire (no store forwards into a
    // wider load), so the vector is built from the words.
    const __m128i wv = _mm_setr_epi32(static_cast<int32_t>(w[0]), static_cast<int32_t>(w[1]),
                                      static_cast<int32_t>(w[2]), static_cast<int32_t>(w[3]));
    const __m128i p = hq_drift_round4(v, d, wv, shift);
    // The store is written out rather than taken from hq_store4: with that
    // call GCC lays out the SSE2 adjusted walk's loop about 1.5% slower.
    if (count == kHqGroup) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out), p);
      return;
    }
    alignas(16) int16_t tmp[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(tmp), p);
    for (int j = 0; j < count; ++j) {
      out[j] = tmp[j];
    }
    return;
  }
  alignas(16) int32_t va[kHqGroup], vd[kHqGroup];
  _mm_store_si128(reinterpret_cast<__m128i*>(va), v);
  _mm_store_si128(reinterpret_cast<__m128i*>(vd), d);
  for (int j = 0; j < count; ++j) {
    out[j] = hq_drift_round(va[j], vd[j], w[j], shift);
  }
}

// hi + (lo >> k) in every lane.
inline __m128i hq_join_parts(__m128i hi, __m128i lo, int32_t k) {
  return _mm_add_epi32(hi, _mm_sra_epi32(lo, _mm_cvtsi32_si128(k)));
}

// The end of an x86 form's drift_group: the partial sums of the high parts
// (a), the low parts (b, with two parts) and the difference row (c) of the
// four outputs, in vectors of either width, reduced, joined and stored.
template <int kParts, typename V>
inline void hq_drift_end4(const V (&a)[kHqGroup], const V (&b)[kHqGroup], const V (&c)[kHqGroup],
                          int32_t k, const uint32_t* w, int32_t shift, int16_t* out, int count) {
  __m128i s = simd::reduce4(a[0], a[1], a[2], a[3]);
  if (kParts == 2) {
    s = hq_join_parts(s, simd::reduce4(b[0], b[1], b[2], b[3]), k);
  }
  hq_drift_store4(s, simd::reduce4(c[0], c[1], c[2], c[3]), w, shift, out, count);
}

// The nominal group of an x86 form, whose Form::acc<kParts, kRows> gives
// hi + (lo >> k) of the four outputs (hq_acc_by_rows).
template <typename Form>
struct HqX86Group {
  template <int kParts>
  void group(const HqQuad& q, int32_t taps, int32_t k, int16_t* out, int count) const {
    hq_round_store4(hq_acc_by_rows<kParts, Form>(q, taps, k), out, count);
  }
};

}  // namespace
}  // namespace res

#endif
