// SPDX-License-Identifier: MIT
// NEON form of the high-quality engine (ARMv7-A; this unit is compiled with
// -mfpu=neon): four outputs at a time, vmlal over four taps into 32-bit
// lanes, pairwise reduction, and the rounding of hq_walk.h in vector form
// (vqmovn saturates as sat16 does).
#include "core/simd/res_simd_neon.h"
#include "hq/hq_drift_walk.h"
#include "hq/hq_form_blocks.h"
#include "hq/hq_walk.h"

namespace res {
namespace {

// acc + the products of x's and c's eight lanes, in 32-bit lanes. A64 names
// the high halves' multiply itself (smlal2): left to itself GCC moves a
// high half into a register of its own when the row vector is used by
// several outputs.
inline int32x4_t mac8(int32x4_t acc, int16x8_t x, int16x8_t c) {
  acc = vmlal_s16(acc, vget_low_s16(x), vget_low_s16(c));
#if defined(__aarch64__)
  return vmlal_high_s16(acc, x, c);
#else
  return vmlal_s16(acc, vget_high_s16(x), vget_high_s16(c));
#endif
}

// The eight values at p, and p steps past them. On ARMv7 the load is
// written out with its post-increment: left to itself GCC turns streams
// that step together into one index added to every base, an extra add per
// load (ARMv7's vld1 takes no offset). A64 loads from base plus index.
inline int16x8_t load_step(const int16_t*& p) {
#if defined(__aarch64__)
  const int16x8_t v = vld1q_s16(p);
  p += 8;
#else
  int16x8_t v;
  __asm__("vld1.16 {%e0, %f0}, [%1]!"
          : "=w"(v), "+r"(p)
          : "m"(*reinterpret_cast<const int16_t(*)[8]>(p)));
#endif
  return v;
}

// [sum a, sum b, sum c, sum d]. A64 adds pairs across whole vectors (three
// instructions); ARMv7 pairs the halves.
inline int32x4_t sum4(int32x4_t a, int32x4_t b, int32x4_t c, int32x4_t d) {
#if defined(__aarch64__)
  return vpaddq_s32(vpaddq_s32(a, b), vpaddq_s32(c, d));
#else
  return simd::reduce4_pairwise(a, b, c, d);
#endif
}

// Stores the first count (1 .. 4) of the four outputs in p.
inline void store4(int16x4_t p, int16_t* out, int count) {
  if (count == kHqGroup) {
    vst1_s16(out, p);
  } else {
    int16_t tmp[4];
    vst1_s16(tmp, p);
    for (int j = 0; j < count; ++j) {
      out[j] = tmp[j];
    }
  }
}

// The same for the nominal group, one lane at a time: no buffer on the
// stack (and so no stack guard in the walk it is inlined into).
inline void store_first(int16x4_t p, int16_t* out, int count) {
  switch (count) {
    case 4:
      vst1_s16(out, p);
      break;
    case 3:
      vst1_lane_s16(out + 2, p, 2);
      [[fallthrough]];
    case 2:
      vst1_lane_s16(out + 1, p, 1);
      [[fallthrough]];
    default:
      vst1_lane_s16(out, p, 0);
      break;
  }
}

struct NeonForm {
  // n steps of eight taps of outputs kFrom .. kTo - 1: the high products
  // when kHi, the low ones when kLo. Every window and row stream (share
  // codes of hq_walk.h) is loaded once a step, by the first of these outputs
  // that reads it, through a pointer of its own that steps by eight (ARMv7's
  // vld1 takes no offset, only post-increment).
  template <bool kHi, bool kLo, int kRows, int kWins, int kFrom, int kTo>
  __attribute__((always_inline)) static inline void steps(uint32_t n, const int16_t* (&xp)[4],
                                                          const int16_t* (&hp)[4],
                                                          const int16_t* (&lp)[4],
                                                          int32x4_t (&a)[4], int32x4_t (&b)[4]) {
    for (; n != 0; --n) {
      int16x8_t xv[4], hv[4], lv[4];
      hq_each4([&](auto jc) __attribute__((always_inline)) {
        constexpr int j = decltype(jc)::value;
        if constexpr (j >= kFrom && j < kTo) {
          constexpr int wj = hq_share_in(kWins, kFrom, j), rj = hq_share_in(kRows, kFrom, j);
          if constexpr (wj == j) {
            xv[j] = load_step(xp[j]);
          }
          if constexpr (kHi) {
            if constexpr (rj == j) {
              hv[j] = load_step(hp[j]);
            }
            a[j] = mac8(a[j], xv[wj], hv[rj]);
          }
          if constexpr (kLo) {
            if constexpr (rj == j) {
              lv[j] = load_step(lp[j]);
            }
            b[j] = mac8(b[j], xv[wj], lv[rj]);
          }
        }
      });
    }
  }
  // Outputs kFrom .. kTo - 1 through the whole row: the low part over every
  // tap, the high part over every tap or (kSpan) over [hi_first, hi_end).
  template <int kParts, bool kSpan, int kRows, int kWins, int kFrom, int kTo>
  __attribute__((always_inline)) static inline void pass(const HqQuad& q, const HqDims& d,
                                                         int32x4_t (&a)[4], int32x4_t (&b)[4]) {
    const int16_t *xp[4], *hp[4], *lp[4];
    hq_each4([&](auto jc) __attribute__((always_inline)) {
      constexpr int j = decltype(jc)::value;
      xp[j] = q.x[j];
      hp[j] = kSpan ? q.r[j] + d.hi_first : q.r[j];
      lp[j] = q.r[j] + d.taps;
    });
    const uint32_t taps = static_cast<uint32_t>(d.taps);
    if constexpr (kParts == 1) {
      steps<true, false, kRows, kWins, kFrom, kTo>(taps / 8, xp, hp, lp, a, b);
    } else if constexpr (kSpan) {
      const uint32_t first = static_cast<uint32_t>(d.hi_first);
      const uint32_t end = static_cast<uint32_t>(d.hi_end);
      steps<false, true, kRows, kWins, kFrom, kTo>(first / 8, xp, hp, lp, a, b);
      steps<true, true, kRows, kWins, kFrom, kTo>((end - first) / 8, xp, hp, lp, a, b);
      steps<false, true, kRows, kWins, kFrom, kTo>((taps - end) / 8, xp, hp, lp, a, b);
    } else {
      steps<true, true, kRows, kWins, kFrom, kTo>(taps / 8, xp, hp, lp, a, b);
    }
  }
  // Pointer streams outputs kFrom .. kTo - 1 step through together (in the
  // span of both parts).
  template <int kParts, int kRows, int kWins>
  static constexpr int streams(int from, int to) {
    int n = 0;
    for (int j = from; j < to; ++j) {
      n += (hq_share_in(kWins, from, j) == j ? 1 : 0) +
           (hq_share_in(kRows, from, j) == j ? kParts : 0);
    }
    return n;
  }
  // hi_j + (lo_j >> k) of the four outputs, whose rows and windows repeat as
  // kRows and kWins tell. Inlined into the walk it keeps the quad in
  // registers; on ARMv7 the four rows of two parts of a mono quad leave the
  // walk too few registers, and that sum is a call of its own there.
  template <int kParts, bool kSpan, int kRows, int kWins>
  __attribute__((always_inline)) static inline int32x4_t acc(const HqQuad& q, const HqDims& d) {
#if defined(__aarch64__)
    constexpr bool kApart = false;
#else
    constexpr bool kApart = kParts == 2 && kRows == kHqOwn;
#endif
    if constexpr (kApart) {
      return sum_apart<kParts, kSpan, kRows, kWins>(q, d);
    } else {
      return sum<kParts, kSpan, kRows, kWins>(q, d);
    }
  }
  template <int kParts, bool kSpan, int kRows, int kWins>
  __attribute__((noinline)) static int32x4_t sum_apart(const HqQuad& q, const HqDims& d) {
    return sum<kParts, kSpan, kRows, kWins>(q, d);
  }
  // ARMv7 has about eleven free core registers for pointers: when the four
  // outputs need more streams, two outputs at a time go through the taps
  // (A64 has 31).
  template <int kParts, bool kSpan, int kRows, int kWins>
  __attribute__((always_inline)) static inline int32x4_t sum(const HqQuad& q, const HqDims& d) {
    int32x4_t a[4], b[4];
    hq_each4([&](auto jc) __attribute__((always_inline)) {
      constexpr int j = decltype(jc)::value;
      a[j] = b[j] = vdupq_n_s32(0);
    });
#if defined(__aarch64__)
    constexpr bool kSplit = false;
#else
    constexpr bool kSplit = streams<kParts, kRows, kWins>(0, 4) > 12;
#endif
    if constexpr (kSplit) {
      pass<kParts, kSpan, kRows, kWins, 0, 2>(q, d, a, b);
      pass<kParts, kSpan, kRows, kWins, 2, 4>(q, d, a, b);
    } else {
      pass<kParts, kSpan, kRows, kWins, 0, 4>(q, d, a, b);
    }
    const int32x4_t hi = sum4(a[0], a[1], a[2], a[3]);
    if constexpr (kParts == 1) {
      return hi;
    }
    const int32x4_t lo = sum4(b[0], b[1], b[2], b[3]);
    return vaddq_s32(hi, vshlq_s32(lo, vdupq_n_s32(-d.k)));
  }
  // Outputs kFrom .. kTo - 1 of drift_group's four, whose rows repeat as
  // kShare tells (hq_drift_share): outputs that share a row are consecutive,
  // and each row vector is loaded by the first of them in the span, just
  // before its first use, and kept for the others. A span of two outputs
  // steps a pointer per stream, which ARMv7 loads with post-increment (its
  // vld1 takes no offset); four outputs have too many streams for the
  // registers and address each load from its row and the step instead.
  template <int kParts, int kShare, int kFrom, int kTo>
  static void drift_span(const HqQuad& q, int32_t taps, int32x4_t* a, int32x4_t* b, int32x4_t* c) {
    constexpr bool kStep = kTo - kFrom == 2;
    const int16_t* xp[4];
    const int16_t* rp[3][4];
    for (int j = kFrom; j < kTo; ++j) {
      xp[j] = q.x[j];
      for (int part = 0; part < 3; ++part) {
        rp[part][j] = q.r[j] + (part == 2 ? kParts : part) * taps;
      }
    }
    for (int32_t m = 0; m < taps; m += 8) {
      const int32_t at = kStep ? 0 : m;
      int16x8_t v[3] = {vdupq_n_s16(0), vdupq_n_s16(0), vdupq_n_s16(0)};
      for (int j = kFrom; j < kTo; ++j) {
        const bool first = j == kFrom || hq_share_src(kShare, j) == j;
        const int16x8_t xv = vld1q_s16(xp[j] + at);
        int32x4_t* acc[3] = {&a[j], &b[j], &c[j]};
        for (int part = 0; part < 3; ++part) {
          if (part == 1 && kParts == 1) {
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
  // The sums of drift_group for the four outputs. ARMv7 has sixteen quad
  // registers: with two parts the twelve accumulators of four outputs with
  // rows of their own leave too few for the loads and spill on every step,
  // so there two outputs at a time go through the taps. Shared rows save
  // more loads in one pass than the spills cost, and A64 has 32 registers.
  template <int kParts, int kShare>
  static void drift_dots(const HqQuad& q, int32_t taps, int32_t k, int32x4_t* s, int32x4_t* d) {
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
      drift_span<kParts, kShare, 0, 2>(q, taps, a, b, c);
      drift_span<kParts, kShare, 2, 4>(q, taps, a, b, c);
    } else {
      drift_span<kParts, kShare, 0, 4>(q, taps, a, b, c);
    }
    *s = simd::reduce4_pairwise(a[0], a[1], a[2], a[3]);
    if (kParts == 2) {
      *s =
          vaddq_s32(*s, vshlq_s32(simd::reduce4_pairwise(b[0], b[1], b[2], b[3]), vdupq_n_s32(-k)));
    }
    *d = simd::reduce4_pairwise(c[0], c[1], c[2], c[3]);
  }
  // hi_j + (lo_j >> k) and the dot product with the difference row after
  // the parts, interpolated and rounded.
  template <int kParts>
  void drift_group(const HqQuad& q, const uint32_t* w, int32_t taps, int32_t k, int32_t shift,
                   int16_t* out, int count) const {
    int32x4_t s, d;
    hq_by_drift_share(
        q, [&](auto share) __attribute__((always_inline)) {
          drift_dots<kParts, decltype(share)::value>(q, taps, k, &s, &d);
        });
    if (shift < 32) {
      int32_t va[kHqGroup], vd[kHqGroup];
      vst1q_s32(va, s);
      vst1q_s32(vd, d);
      for (int j = 0; j < count; ++j) {
        out[j] = hq_drift_round(va[j], vd[j], w[j], shift);
      }
      return;
    }
    store4(drift_round4(s, d, vld1q_u32(w), shift), out, count);
  }
  // hq_drift_round of four outputs, shift >= 32: the correction is the
  // signed high word of d w shifted right by shift - 32. vmull_u32 takes d's
  // word as unsigned, which adds 2^32 w when d < 0; the high word then drops
  // w. With v = 2^14 vh + vl and c = 2^14 ch + cl (0 <= vl, cl < 2^14) the
  // output is vh + ch + ((vl + cl + 2^13) >> 14), no sum leaving 32 bits, and
  // vqmovn saturates as sat16 does.
  static int16x4_t drift_round4(int32x4_t v, int32x4_t d, uint32x4_t w, int32_t shift) {
    const uint32x4_t du = vreinterpretq_u32_s32(d);
    const uint64x2_t lo = vmull_u32(vget_low_u32(du), vget_low_u32(w));
    const uint64x2_t hi = vmull_u32(vget_high_u32(du), vget_high_u32(w));
    uint32x4_t h = vcombine_u32(vshrn_n_u64(lo, 32), vshrn_n_u64(hi, 32));
    h = vsubq_u32(h, vandq_u32(w, vreinterpretq_u32_s32(vshrq_n_s32(d, 31))));
    const int32x4_t c = vshlq_s32(vreinterpretq_s32_u32(h), vdupq_n_s32(32 - shift));
    const int32x4_t low = vdupq_n_s32(16383);
    const int32x4_t frac =
        vaddq_s32(vaddq_s32(vandq_s32(v, low), vandq_s32(c, low)), vdupq_n_s32(8192));
    const int32x4_t r =
        vaddq_s32(vaddq_s32(vshrq_n_s32(v, 14), vshrq_n_s32(c, 14)), vshrq_n_s32(frac, 14));
    return vqmovn_s32(r);
  }
  // Inlined into the walk, which keeps the quad in registers.
  template <int kParts, bool kSpan, int kRows, int kWins>
  __attribute__((always_inline)) void group(const HqQuad& q, const HqDims& d, int16_t* out,
                                            int count) const {
    int32x4_t v = acc<kParts, kSpan, kRows, kWins>(q, d);
    v = vshrq_n_s32(vaddq_s32(v, vdupq_n_s32(8192)), 14);
    store_first(vqmovn_s32(v), out, count);
  }
};

}  // namespace

MULO_RES_REGISTER_HQ_FORM(kFormNeon, NeonForm)

}  // namespace res
