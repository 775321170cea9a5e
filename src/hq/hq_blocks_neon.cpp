// SPDX-License-Identifier: MIT
// NEON form of the high-quality engine (ARMv7-A; this unit is compiled with
// -mfpu=neon): the adjusted walk, four outputs at a time, vmlal over four
// taps into 32-bit lanes, pairwise reduction, and the rounding of
// hq_drift_walk.h in vector form (vqmovn saturates as sat16 does). The
// nominal walk is a unit of its own (hq_walk_neon.cpp).
#include <type_traits>

#include "core/simd/res_simd_neon.h"
#include "hq/hq_drift_walk.h"
#include "hq/hq_form_blocks.h"
#include "hq/hq_neon.h"
#include "hq/hq_walk.h"
#include "hq/hq_walk_neon.h"

namespace res {
namespace {

struct NeonForm {
  // Taps [from, to) of outputs kFrom .. kTo - 1 of drift_group's four, whose
  // rows repeat as kShare tells (hq_drift_share): outputs that share a row
  // are consecutive, and each row vector is loaded by the first of them in
  // the span, just before its first use, and kept for the others. kUse
  // tells which of the row's three streams the taps take (bit 0 the first
  // part, the high part with two parts; bit 1 the low part; bit 2 the
  // difference row). A span of two outputs steps a pointer per stream, which
  // ARMv7 loads with post-increment (its vld1 takes no offset); four outputs
  // have too many streams for the registers and address each load from its
  // row and the step instead.
  template <int kParts, int kShare, int kFrom, int kTo, int kUse>
  __attribute__((always_inline)) static inline void drift_span(const HqQuad& q, int32_t taps,
                                                               int32_t from, int32_t to,
                                                               int32x4_t* a, int32x4_t* b,
                                                               int32x4_t* c) {
    constexpr bool kStep = kTo - kFrom == 2;
    const int16_t* xp[4];
    const int16_t* rp[3][4];
    for (int j = kFrom; j < kTo; ++j) {
      xp[j] = q.x[j] + (kStep ? from : 0);
      for (int part = 0; part < 3; ++part) {
        rp[part][j] = q.r[j] + (part == 2 ? kParts : part) * taps + (kStep ? from : 0);
      }
    }
    for (int32_t m = from; m < to; m += 8) {
      const int32_t at = kStep ? 0 : m;
      int16x8_t v[3] = {vdupq_n_s16(0), vdupq_n_s16(0), vdupq_n_s16(0)};
      for (int j = kFrom; j < kTo; ++j) {
        const bool first = j == kFrom || hq_share_src(kShare, j) == j;
        const int16x8_t xv = vld1q_s16(xp[j] + at);
        int32x4_t* acc[3] = {&a[j], &b[j], &c[j]};
        for (int part = 0; part < 3; ++part) {
          if ((kUse & (1 << part)) == 0) {
            continue;
          }
          if (first) {
            v[part] = vld1q_s16(rp[part][j] + at);
            if (kStep) {
              rp[part][j] += 8;
            }
          }
          *acc[part] = mac8(*acc[part], xv, v[part]);
        }
        if (kStep) {
          xp[j] += 8;
        }
      }
    }
  }
  // Outputs kFrom .. kTo - 1 through the whole row: with two parts and a
  // fixed shape the low part over every tap, the difference row over its
  // span and the high part over its own inside it (hq_drift_walk.h);
  // otherwise every part over every tap, in one loop.
  template <int kParts, int kShare, int kFrom, int kTo, typename Shape>
  __attribute__((always_inline)) static inline void drift_row(const HqQuad& q,
                                                              const HqDriftDims& dd, int32x4_t* a,
                                                              int32x4_t* b, int32x4_t* c) {
    if constexpr (kParts == 2 && Shape::kFixed) {
      constexpr int32_t taps = Shape::taps;
      drift_span<2, kShare, kFrom, kTo, 2>(q, taps, 0, Shape::d0, a, b, c);
      drift_span<2, kShare, kFrom, kTo, 6>(q, taps, Shape::d0, Shape::h0, a, b, c);
      drift_span<2, kShare, kFrom, kTo, 7>(q, taps, Shape::h0, Shape::h1, a, b, c);
      drift_span<2, kShare, kFrom, kTo, 6>(q, taps, Shape::h1, Shape::d1, a, b, c);
      drift_span<2, kShare, kFrom, kTo, 2>(q, taps, Shape::d1, taps, a, b, c);
    } else {
      drift_span<kParts, kShare, kFrom, kTo, kParts == 2 ? 7 : 5>(q, dd.taps, 0, dd.taps, a, b, c);
    }
  }
  // The sums of drift_group for the four outputs. ARMv7 has sixteen quad
  // registers: with two parts the twelve accumulators of four outputs with
  // rows of their own leave too few for the loads and spill on every step,
  // so there two outputs at a time go through the taps. Shared rows save
  // more loads in one pass than the spills cost, and A64 has 32 registers.
  template <int kParts, int kShare, typename Shape>
  static void drift_dots(const HqQuad& q, const HqDriftDims& dd, int32x4_t* s, int32x4_t* d) {
    int32x4_t a[4], b[4], c[4];
    for (int j = 0; j < 4; ++j) {
      a[j] = b[j] = c[j] = vdupq_n_s32(0);
    }
#if defined(__aarch64__)
    constexpr bool kSplit = false;
#else
    constexpr bool kSplit = kParts == 2 && kShare == 4;
#endif
    if (kSplit) {
      drift_row<kParts, kShare, 0, 2, Shape>(q, dd, a, b, c);
      drift_row<kParts, kShare, 2, 4, Shape>(q, dd, a, b, c);
    } else {
      drift_row<kParts, kShare, 0, 4, Shape>(q, dd, a, b, c);
    }
    *s = simd::reduce4_pairwise(a[0], a[1], a[2], a[3]);
    if (kParts == 2) {
      *s = vaddq_s32(*s,
                     vshlq_s32(simd::reduce4_pairwise(b[0], b[1], b[2], b[3]), vdupq_n_s32(-dd.k)));
    }
    *d = simd::reduce4_pairwise(c[0], c[1], c[2], c[3]);
  }
  // The product of x and c over eight taps, into four 32-bit lanes.
  static inline int32x4_t mul8(int16x8_t x, int16x8_t c) {
    const int32x4_t acc = vmull_s16(vget_low_s16(x), vget_low_s16(c));
#if defined(__aarch64__)
    return vmlal_high_s16(acc, x, c);
#else
    return vmlal_s16(acc, vget_high_s16(x), vget_high_s16(c));
#endif
  }
  // Keeps the compiler from moving loads across this point. On ARMv7 the
  // loads of the next output (or stereo frame) of a 24-tap row, scheduled
  // ahead of their use, take more of the sixteen quad registers than are
  // free and spill; at 16 taps they fit (measured no better with it).
  static inline void order_loads() { __asm__ volatile("" ::: "memory"); }
  // The sums of drift_group for a one-part row of kTaps taps (16 or 24):
  // the row and its difference row follow each other, so every output takes
  // both from one pointer at fixed offsets, and the 2 kTaps / 8 products of
  // an output go straight into its two sums. kPairs: outputs 0 and 1 share
  // their row, as do 2 and 3 (the channels of a stereo frame), and the row
  // is loaded once for both.
  template <int kTaps, bool kPairs>
  __attribute__((always_inline)) static inline void one_part_dots(const HqQuad& q, int32x4_t* s,
                                                                  int32x4_t* d) {
    constexpr int kRun = kPairs ? 2 : 1;
    int32x4_t a[4], c[4];
    for (int j0 = 0; j0 < 4; j0 += kRun) {
      // Block by block, each vector used as soon as it is loaded (ARMv7
      // keeps the eight sums and a block's vectors in its sixteen
      // registers), through one pointer a stream stepped after each load
      // (ARMv7's vld1 takes no offset, only a post-increment).
#if !defined(__aarch64__)
      if (kTaps > 16) {
        order_loads();
      }
#endif
      const int16_t* r = q.r[j0];
      const int16_t* x[kRun];
      for (int i = 0; i < kRun; ++i) {
        x[i] = q.x[j0 + i];
      }
      for (int m = 0; m < kTaps; m += 8) {
        const int16x8_t rv = vld1q_s16(r);
        const int16x8_t dv = vld1q_s16(r + kTaps);
        r += 8;
        for (int i = 0; i < kRun; ++i) {
          const int16x8_t xv = vld1q_s16(x[i]);
          x[i] += 8;
          const int j = j0 + i;
          a[j] = m == 0 ? mul8(xv, rv) : mac8(a[j], xv, rv);
          c[j] = m == 0 ? mul8(xv, dv) : mac8(c[j], xv, dv);
        }
      }
    }
#if defined(__aarch64__)
    // A64 adds pairs across two whole vectors: three additions for four sums.
    *s = vpaddq_s32(vpaddq_s32(a[0], a[1]), vpaddq_s32(a[2], a[3]));
    *d = vpaddq_s32(vpaddq_s32(c[0], c[1]), vpaddq_s32(c[2], c[3]));
#else
    *s = simd::reduce4_pairwise(a[0], a[1], a[2], a[3]);
    *d = simd::reduce4_pairwise(c[0], c[1], c[2], c[3]);
#endif
  }
  template <typename S>
  static constexpr bool one_part_shape() {
    return S::h0 == 0 && S::h1 == S::taps && S::d0 == 0 && S::d1 == S::taps &&
           (S::taps == 16 || S::taps == 24);
  }
  // The fixed shapes this form's adjusted walk takes (hq_by_drift_shape):
  // the one-part rows of 16 and 24 taps (one_part_dots), and with two parts
  // on A64 those whose difference rows start after the first block: with
  // d0 = 0 the rows of 48 taps are faster in the one loop over every part.
  // On ARMv7 no two-part shape: there every one measured slower than the
  // one loop (its sixteen registers leave the spans' loads and sums to
  // spill).
  template <typename S>
  static constexpr bool takes_shape() {
#if defined(__aarch64__)
    return one_part_shape<S>() || S::d0 > 0 || S::taps >= 96;
#else
    return one_part_shape<S>();
#endif
  }
  // hi_j + (lo_j >> k) and the dot product with the difference row after
  // the parts, interpolated and rounded. The one-part rows of a fixed shape
  // go through a group of their own, inlined into the walk (their sums and
  // the walk's state fit the registers together); the others keep the group
  // a call, which measured faster there on ARMv7.
  template <int kParts, typename Shape>
  std::enable_if_t<!(kParts == 1 && Shape::kFixed)> drift_group(const HqQuad& q, const uint32_t* w,
                                                                const HqDriftDims& dd, int16_t* out,
                                                                int count) const {
    const int32_t shift = dd.shift;
    int32x4_t s, d;
    hq_by_drift_share(
        q, [&](auto share) __attribute__((always_inline)) {
          drift_dots<kParts, decltype(share)::value, Shape>(q, dd, &s, &d);
        });
    round_group(s, d, w, shift, out, count);
  }
  template <int kParts, typename Shape>
  __attribute__((always_inline)) inline std::enable_if_t<kParts == 1 && Shape::kFixed> drift_group(
      const HqQuad& q, const uint32_t* w, const HqDriftDims& dd, int16_t* out, int count) const {
    int32x4_t s, d;
    if (q.r[0] == q.r[1] && q.r[2] == q.r[3]) {
      one_part_dots<Shape::taps, true>(q, &s, &d);
    } else {
      one_part_dots<Shape::taps, false>(q, &s, &d);
    }
    round_group(s, d, w, dd.shift, out, count);
  }
  __attribute__((always_inline)) static inline void round_group(int32x4_t s, int32x4_t d,
                                                                const uint32_t* w, int32_t shift,
                                                                int16_t* out, int count) {
    if (shift < 32) {
      int32_t va[kHqGroup], vd[kHqGroup];
      vst1q_s32(va, s);
      vst1q_s32(vd, d);
      for (int j = 0; j < count; ++j) {
        out[j] = hq_drift_round(va[j], vd[j], w[j], shift);
      }
      return;
    }
    store_first(drift_round4(s, d, vld1q_u32(w), shift), out, count);
  }
  // hq_drift_round of four outputs, shift >= 32: the correction is the
  // signed high word of d w shifted right by shift - 32. vmull_u32 takes d's
  // word as unsigned, which adds 2^32 w when d < 0; the high word then drops
  // w. v + c is formed in 64-bit lanes, the rounding narrowing shift gives
  // (v + c + 2^13) >> 14 exactly (it fits 32 bits), and vqmovn saturates as
  // sat16 does.
  static int16x4_t drift_round4(int32x4_t v, int32x4_t d, uint32x4_t w, int32_t shift) {
    const uint32x4_t du = vreinterpretq_u32_s32(d);
    const uint64x2_t lo = vmull_u32(vget_low_u32(du), vget_low_u32(w));
    const uint64x2_t hi = vmull_u32(vget_high_u32(du), vget_high_u32(w));
    uint32x4_t h = vcombine_u32(vshrn_n_u64(lo, 32), vshrn_n_u64(hi, 32));
    h = vsubq_u32(h, vandq_u32(w, vreinterpretq_u32_s32(vshrq_n_s32(d, 31))));
    const int32x4_t c = vshlq_s32(vreinterpretq_s32_u32(h), vdupq_n_s32(32 - shift));
    const int64x2_t sum_lo = vaddl_s32(vget_low_s32(v), vget_low_s32(c));
    const int64x2_t sum_hi = vaddl_s32(vget_high_s32(v), vget_high_s32(c));
    return vqmovn_s32(vcombine_s32(vrshrn_n_s64(sum_lo, 14), vrshrn_n_s64(sum_hi, 14)));
  }
};

}  // namespace

MULO_RES_REGISTER_HQ_FORM_APART(kFormNeon, NeonForm, hq_walk_neon_1, hq_walk_neon_2)

}  // namespace res
