// SPDX-License-Identifier: MIT
// The nominal walk of the high-quality engine's NEON form (ARMv7-A with
// -mfpu=neon, and A64): four outputs at a time, each window and row loaded
// once a step for the outputs that share it, vmlal over four taps into
// 32-bit lanes, pairwise reduction, and the rounding of hq_walk.h in vector
// form (vqmovn saturates as sat16 does). A unit apart from the adjusted
// walk (hq_blocks_neon.cpp), so that neither changes how GCC compiles the
// other.
#include "hq/hq_walk_neon.h"

#include <cstddef>
#include <utility>

#include "core/simd/res_simd_neon.h"
#include "hq/hq_neon.h"
#include "hq/hq_walk.h"

namespace res {
namespace {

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

// The four values at p, and p steps past them.
inline int16x4_t load4_step(const int16_t*& p) {
#if defined(__aarch64__)
  const int16x4_t v = vld1_s16(p);
  p += 4;
#else
  int16x4_t v;
  __asm__("vld1.16 {%P0}, [%1]!"
          : "=w"(v), "+r"(p)
          : "m"(*reinterpret_cast<const int16_t(*)[4]>(p)));
#endif
  return v;
}

// f(std::integral_constant<int, i>) for i = kBegin .. kEnd - 1 in order.
template <int kBegin, typename F, int... kI>
__attribute__((always_inline)) inline void each_of([[maybe_unused]] F f,
                                                   std::integer_sequence<int, kI...>) {
  (f(std::integral_constant<int, kBegin + kI>{}), ...);
}
template <int kBegin, int kEnd, typename F>
__attribute__((always_inline)) inline void each_in(F f) {
  each_of<kBegin>(f, std::make_integer_sequence<int, kEnd - kBegin>{});
}

// The products of x's and c's eight lanes, added in pairs into 32-bit lanes.
inline int32x4_t mul8(int16x8_t x, int16x8_t c) {
  const int32x4_t p = vmull_s16(vget_low_s16(x), vget_low_s16(c));
#if defined(__aarch64__)
  return vmlal_high_s16(p, x, c);
#else
  return vmlal_s16(p, vget_high_s16(x), vget_high_s16(c));
#endif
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

// kTaps, kHiFirst, kHiEnd: the table's shape when it is known here (its
// steps then have constant counts, which GCC unrolls), or 0 when read from
// the dims.
template <int kTaps, int kHiFirst, int kHiEnd>
struct NeonWalkForm {
  // A shared window is one load for several multiplies.
  static constexpr bool kShareWindows = true;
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
      hp[j] = kSpan ? q.r[j] + (kTaps != 0 ? kHiFirst : d.hi_first) : q.r[j];
      lp[j] = q.r[j] + (kTaps != 0 ? kTaps : d.taps);
    });
    const uint32_t taps = static_cast<uint32_t>(kTaps != 0 ? kTaps : d.taps);
    if constexpr (kParts == 1) {
      steps<true, false, kRows, kWins, kFrom, kTo>(taps / 8, xp, hp, lp, a, b);
    } else if constexpr (kSpan) {
      const uint32_t first = static_cast<uint32_t>(kTaps != 0 ? kHiFirst : d.hi_first);
      const uint32_t end = static_cast<uint32_t>(kTaps != 0 ? kHiEnd : d.hi_end);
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
  // Inlined into the walk, which keeps the quad in registers.
  template <int kParts, bool kSpan, int kRows, int kWins>
  __attribute__((always_inline)) void group(const HqQuad& q, const HqDims& d, int16_t* out,
                                            int count) const {
    int32x4_t v = acc<kParts, kSpan, kRows, kWins>(q, d);
    v = vshrq_n_s32(vaddq_s32(v, vdupq_n_s32(8192)), 14);
    store_first(vqmovn_s32(v), out, count);
  }
};

// Stores the first count (1 .. 4) of the four outputs in p at out, out +
// step, out + 2 step, out + 3 step.
inline void store_every(int16x4_t p, int16_t* out, std::ptrdiff_t step, int count) {
  switch (count) {
    case 4:
      vst1_lane_s16(out + 3 * step, p, 3);
      [[fallthrough]];
    case 3:
      vst1_lane_s16(out + 2 * step, p, 2);
      [[fallthrough]];
    case 2:
      vst1_lane_s16(out + step, p, 1);
      [[fallthrough]];
    default:
      vst1_lane_s16(out, p, 0);
      break;
  }
}

// The walk of two-part tables of one or two channels when upsampling by two
// or more: the outputs that follow the same newest frame (three a frame from
// 16000 to 48000) share its window, which is loaded into registers (kBlocks
// vectors of eight taps) and kept for kN outputs a pass, each row streamed
// through one pointer: the high part over blocks [kHiFirst, kHiEnd), then
// the low part, from tap 4 when kHead (taps 0 .. 3 of every row are zero in
// both parts). A64 has the registers for both channels' windows, so each
// row vector is loaded once for both; ARMv7's sixteen hold one window, and
// the channels take turns. The position steps as in hq_walk_span: step_int
// is 0, the row advances by the step's phase rows and wraps to the next
// frame.
// A function of its own: inlined into the form's walk beside the others,
// GCC gives it fewer registers.
template <int kBlocks, int kHiFirst, int kHiEnd, bool kHead, int kN, int kCh>
__attribute__((noinline)) int32_t hq_rising_walk(HqConverter* s, int32_t in_frames, int16_t* out) {
  static_assert(0 <= kHiFirst && kHiFirst < kHiEnd && kHiEnd <= kBlocks && kN >= 1 && kN <= 4);
#if defined(__aarch64__)
  constexpr int kPass = kCh;
#else
  constexpr int kPass = 1;
#endif
  // Sums of a pass, in the order of the output stream when the pass holds
  // every channel; groups of four of them are reduced together.
  constexpr int kSums = kN * kPass;
  constexpr int kGroups = (kSums + 3) / 4;
  constexpr int kTaps = 8 * kBlocks;
  const HqTable& t = *s->table;
  const int16_t* const rows = t.rows;
  const int16_t* const buf = s->buf;
  const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(s->stride);
  const std::ptrdiff_t row_stride = t.row_stride;
  const std::ptrdiff_t row_step = static_cast<std::ptrdiff_t>(s->step_frac >> 32) * row_stride;
  const std::ptrdiff_t rows_size = static_cast<std::ptrdiff_t>(t.up) * row_stride;
  std::ptrdiff_t roff = static_cast<std::ptrdiff_t>(s->pos_frac >> 32) * row_stride;
  std::ptrdiff_t pos = static_cast<std::ptrdiff_t>(s->pos_int);
  const int32x4_t lo_shift = vdupq_n_s32(-t.lo_bits);
  const int32_t count = hq_output_count(s, in_frames);
  auto load_window = [&](int c, int16x8_t(&xv)[kBlocks]) __attribute__((always_inline)) {
    const int16_t* xp = buf + c * stride + pos;
    each_in<0, kBlocks>([&](auto bc) __attribute__((always_inline)) {
      xv[decltype(bc)::value] = load_step(xp);
    });
  };
  int32_t n = 0;
  while (n < count) {
    // The frame's windows, when a pass holds every channel.
    int16x8_t xf[kPass][kBlocks];
    if constexpr (kPass == kCh) {
      each_in<0, kPass>([&](auto cc) __attribute__((always_inline)) {
        load_window(decltype(cc)::value, xf[decltype(cc)::value]);
      });
    }
    do {
      // The next kN outputs of this window (at least one; unused ones
      // repeat the first row and are not stored).
      const int16_t* rp[kN];
      int m = 1;
      rp[0] = rows + roff;
      roff += row_step;
      each_in<1, kN>([&](auto jc) __attribute__((always_inline)) {
        constexpr int j = decltype(jc)::value;
        if (roff < rows_size && n + j < count) {
          rp[j] = rows + roff;
          roff += row_step;
          m = j + 1;
        } else {
          rp[j] = rp[0];
        }
      });
      each_in<0, kCh / kPass>([&](auto pc) __attribute__((always_inline)) {
        constexpr int c0 = decltype(pc)::value * kPass;
        int16x8_t xp[kPass][kBlocks];
        if constexpr (kPass == kCh) {
          each_in<0, kPass>([&](auto cc) __attribute__((always_inline)) {
            constexpr int c = decltype(cc)::value;
            each_in<0, kBlocks>([&](auto bc) __attribute__((always_inline)) {
              xp[c][decltype(bc)::value] = xf[c][decltype(bc)::value];
            });
          });
        } else {
          load_window(c0, xp[0]);
        }
        int32x4_t a[4 * kGroups], b[4 * kGroups];
        each_in<0, kN>([&](auto jc) __attribute__((always_inline)) {
          constexpr int j = decltype(jc)::value;
          // One row vector for every channel of the pass; each sum starts
          // with its first product (no zeroed accumulator).
          auto blocks = [&](auto from, auto to, const int16_t*& p, int32x4_t(&acc)[kPass],
                            bool first) __attribute__((always_inline)) {
            each_in<decltype(from)::value, decltype(to)::value>([&](
                auto bc) __attribute__((always_inline)) {
              constexpr int blk = decltype(bc)::value;
              const int16x8_t r = load_step(p);
              each_in<0, kPass>([&](auto cc) __attribute__((always_inline)) {
                constexpr int c = decltype(cc)::value;
                acc[c] = first && blk == decltype(from)::value ? mul8(xp[c][blk], r)
                                                               : mac8(acc[c], xp[c][blk], r);
              });
            });
          };
          const int16_t* p = rp[j] + 8 * kHiFirst;
          int32x4_t hi[kPass], lo[kPass];
          blocks(std::integral_constant<int, kHiFirst>{}, std::integral_constant<int, kHiEnd>{}, p,
                 hi, true);
          p += kTaps - 8 * kHiEnd;
          if constexpr (kHead) {
            p += 4;
            const int16x4_t r = load4_step(p);
            each_in<0, kPass>([&](auto cc) __attribute__((always_inline)) {
              constexpr int c = decltype(cc)::value;
              lo[c] = vmull_s16(vget_high_s16(xp[c][0]), r);
            });
          } else {
            blocks(std::integral_constant<int, 0>{}, std::integral_constant<int, 1>{}, p, lo, true);
          }
          blocks(std::integral_constant<int, 1>{}, std::integral_constant<int, kBlocks>{}, p, lo,
                 false);
          each_in<0, kPass>([&](auto cc) __attribute__((always_inline)) {
            constexpr int c = decltype(cc)::value;
            a[j * kPass + c] = hi[c];
            b[j * kPass + c] = lo[c];
          });
        });
        each_in<kSums, 4 * kGroups>([&](auto ic) __attribute__((always_inline)) {
          a[decltype(ic)::value] = a[kSums - 1];
          b[decltype(ic)::value] = b[kSums - 1];
        });
        each_in<0, kGroups>([&](auto gc) __attribute__((always_inline)) {
          constexpr int g = 4 * decltype(gc)::value;
          const int left = m * kPass - g;
          if (g == 0 || left > 0) {
            int32x4_t v = vaddq_s32(sum4(a[g], a[g + 1], a[g + 2], a[g + 3]),
                                    vshlq_s32(sum4(b[g], b[g + 1], b[g + 2], b[g + 3]), lo_shift));
            v = vshrq_n_s32(vaddq_s32(v, vdupq_n_s32(8192)), 14);
            const int16x4_t r = vqmovn_s32(v);
            const int k = left < 4 ? left : 4;
            int16_t* dst = out + static_cast<std::ptrdiff_t>(n) * kCh;
            if constexpr (kPass == kCh) {
              store_first(r, dst + g, k);
            } else {
              store_every(r, dst + c0 + g * kCh, kCh, k);
            }
          }
        });
      });
      n += m;
    } while (roff < rows_size && n < count);
    if (roff >= rows_size) {
      roff -= rows_size;
      ++pos;
    }
  }
  s->pos_int = pos;
  s->pos_frac = static_cast<uint64_t>(roff / row_stride) << 32;
  return count;
}

// Taps 0 .. 3 of every row zero in both parts (rows padded at the oldest end
// of the window to whole blocks).
bool zero_head4(const HqTable& t) {
  for (int32_t p = 0; p < t.up; ++p) {
    const int16_t* r = t.rows + static_cast<std::ptrdiff_t>(p) * t.row_stride;
    for (int32_t part = 0; part < t.parts; ++part) {
      for (int32_t m = 0; m < 4; ++m) {
        if (r[part * t.taps + m] != 0) {
          return false;
        }
      }
    }
  }
  return true;
}

// The walk of two-part tables of a reduced up factor of 1 (integer
// decimation), one or two channels: one row for every output, four outputs
// a pass (four frames of one channel, or two frames of two) with windows
// step_int frames apart, the row's kBlocks blocks of eight taps unrolled
// (no loop counters, no zeroed accumulators): each block loads the four
// windows' vectors and the row's once, the high part over blocks
// [kHiFirst, kHiEnd) only, and block 0 from tap 4 when kHead (taps 0 .. 3
// zero in both parts).
template <int kBlocks, int kHiFirst, int kHiEnd, bool kHead, int kCh>
#if defined(__aarch64__)
__attribute__((noinline))
#endif
int32_t
hq_falling_walk(HqConverter* s, int32_t in_frames, int16_t* out) {
  static_assert(0 < kHiFirst && kHiFirst < kHiEnd && kHiEnd <= kBlocks);
  static_assert(kCh == 1 || kCh == 2);
  constexpr int kTaps = 8 * kBlocks;
  constexpr int kSkip = kHead ? 4 : 0;
  constexpr int kFrames = kHqGroup / kCh;
  const HqTable& t = *s->table;
  const int16_t* const hi_row = t.rows + 8 * kHiFirst;
  const int16_t* const lo_row = t.rows + kTaps + kSkip;
  const int16_t* const buf = s->buf;
  const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(s->stride);
  const std::ptrdiff_t step = static_cast<std::ptrdiff_t>(s->step_int);
  std::ptrdiff_t pos = static_cast<std::ptrdiff_t>(s->pos_int);
  const int32x4_t lo_shift = vdupq_n_s32(-t.lo_bits);
  const int32_t count = hq_output_count(s, in_frames);
  for (int32_t n = 0; n < count; n += kFrames) {
    const int m = count - n < kFrames ? count - n : kFrames;
    // Frames past the count repeat the first frame's windows and are not
    // stored.
    const int16_t* xp[4];
    hq_each4([&](auto jc) __attribute__((always_inline)) {
      constexpr int j = decltype(jc)::value, f = j / kCh, c = j % kCh;
      xp[j] = buf + c * stride + pos + (f < m ? f : 0) * step + kSkip;
    });
    const int16_t* hp = hi_row;
    const int16_t* lp = lo_row;
    int32x4_t a[4], b[4];
    each_in<0, kBlocks>([&](auto bc) __attribute__((always_inline)) {
      constexpr int blk = decltype(bc)::value;
      constexpr bool kHi = blk >= kHiFirst && blk < kHiEnd;
      if constexpr (blk == 0 && kHead) {
        const int16x4_t lr = load4_step(lp);
        hq_each4([&](auto jc) __attribute__((always_inline)) {
          constexpr int j = decltype(jc)::value;
          b[j] = vmull_s16(load4_step(xp[j]), lr);
        });
      } else {
        const int16x8_t lr = load_step(lp);
        int16x8_t hr;
        if constexpr (kHi) {
          hr = load_step(hp);
        }
        hq_each4([&](auto jc) __attribute__((always_inline)) {
          constexpr int j = decltype(jc)::value;
          const int16x8_t xv = load_step(xp[j]);
          b[j] = blk == 0 ? mul8(xv, lr) : mac8(b[j], xv, lr);
          if constexpr (kHi) {
            a[j] = blk == kHiFirst ? mul8(xv, hr) : mac8(a[j], xv, hr);
          }
        });
      }
#if defined(__aarch64__)
      // Left free over long rows, GCC hoists the loads of later blocks
      // above the multiplies of this one and spills what they displace.
      if constexpr (kBlocks > 16) {
        __asm__ volatile("" ::: "memory");
      }
#endif
    });
    int32x4_t v =
        vaddq_s32(sum4(a[0], a[1], a[2], a[3]), vshlq_s32(sum4(b[0], b[1], b[2], b[3]), lo_shift));
    v = vshrq_n_s32(vaddq_s32(v, vdupq_n_s32(8192)), 14);
    store_first(vqmovn_s32(v), out + static_cast<std::ptrdiff_t>(n) * kCh, m * kCh);
    pos += m * step;
  }
  s->pos_int = pos;
  s->pos_frac = 0;
  return count;
}

// Loads for the integer-upsampling walk: kQ vectors of eight values at p
// (one to four on A64, one or two on ARMv7), then p steps past them, or by
// `step` bytes when kStep. One ld1 (vld1) of up to four registers with its
// post-increment: left to itself GCC reads a pointer's steady stream as
// constant offsets from one base, an address add per load.
template <int kQ, bool kStep>
__attribute__((always_inline)) inline void load_q(const int16_t*& p,
                                                  [[maybe_unused]] std::ptrdiff_t step,
                                                  int16x8_t* v) {
#if defined(__aarch64__)
  static_assert(kQ == 1 || kQ == 2 || kQ == 4);
  if constexpr (kQ == 1) {
    if constexpr (kStep) {
      __asm__("ld1 {%0.8h}, [%1], %3"
              : "=w"(v[0]), "+r"(p)
              : "m"(*reinterpret_cast<const int16_t(*)[8]>(p)), "r"(step));
    } else {
      v[0] = load_step(p);
    }
  } else if constexpr (kQ == 2) {
    int16x8x2_t w;
    if constexpr (kStep) {
      __asm__("ld1 {%S0.8h, %T0.8h}, [%1], %3"
              : "=w"(w), "+r"(p)
              : "m"(*reinterpret_cast<const int16_t(*)[16]>(p)), "r"(step));
    } else {
      __asm__("ld1 {%S0.8h, %T0.8h}, [%1], #32"
              : "=w"(w), "+r"(p)
              : "m"(*reinterpret_cast<const int16_t(*)[16]>(p)));
    }
    v[0] = w.val[0];
    v[1] = w.val[1];
  } else {
    int16x8x4_t w;
    if constexpr (kStep) {
      __asm__("ld1 {%S0.8h, %T0.8h, %U0.8h, %V0.8h}, [%1], %3"
              : "=w"(w), "+r"(p)
              : "m"(*reinterpret_cast<const int16_t(*)[32]>(p)), "r"(step));
    } else {
      __asm__("ld1 {%S0.8h, %T0.8h, %U0.8h, %V0.8h}, [%1], #64"
              : "=w"(w), "+r"(p)
              : "m"(*reinterpret_cast<const int16_t(*)[32]>(p)));
    }
    v[0] = w.val[0];
    v[1] = w.val[1];
    v[2] = w.val[2];
    v[3] = w.val[3];
  }
#else
  static_assert(kQ == 1 || kQ == 2);
  if constexpr (kQ == 1) {
    if constexpr (kStep) {
      __asm__("vld1.16 {%e0, %f0}, [%1], %3"
              : "=w"(v[0]), "+r"(p)
              : "m"(*reinterpret_cast<const int16_t(*)[8]>(p)), "r"(step));
    } else {
      v[0] = load_step(p);
    }
  } else {
    int16x8x2_t w;
    if constexpr (kStep) {
      __asm__("vld1.16 %h0, [%1], %3"
              : "=w"(w), "+r"(p)
              : "m"(*reinterpret_cast<const int16_t(*)[16]>(p)), "r"(step));
    } else {
      __asm__("vld1.16 %h0, [%1]!"
              : "=w"(w), "+r"(p)
              : "m"(*reinterpret_cast<const int16_t(*)[16]>(p)));
    }
    v[0] = w.val[0];
    v[1] = w.val[1];
  }
#endif
}

// Stores lanes 0 .. kK - 1 of v at p, p + 1, ... (one store for four; the
// lane stores post-increment their pointer, no address adds).
template <int kK>
__attribute__((always_inline)) inline void store_run(int16x4_t v, int16_t* p) {
  static_assert(kK >= 1 && kK <= 4);
  if constexpr (kK == 4) {
    vst1_s16(p, v);
  } else {
    each_in<0, kK>([&](auto lc) __attribute__((always_inline)) {
      constexpr int lane = decltype(lc)::value;
#if defined(__aarch64__)
      __asm__("st1 {%2.h}[%3], [%0], #2" : "+r"(p), "=m"(*p) : "w"(v), "i"(lane));
#else
      __asm__("vst1.16 {%P2[%c3]}, [%0]!"
              : "+r"(p), "=m"(*p)
              : "w"(v), "i"(lane));
#endif
    });
  }
}

// The falling walk (see hq_falling_walk) with every stream read two blocks a
// load: the row's low and high parts once for the four outputs of a pass,
// each output's window two blocks at a time (ARMv7: one vld1 of four
// registers; the high part loaded in the pairs of the low part, its blocks
// outside [kHiFirst, kHiEnd) not multiplied). Whole passes take the plain
// path (windows step_int frames apart, four outputs stored at once); a last
// short pass repeats its first frame's windows and stores only its own.
template <int kBlocks, int kHiFirst, int kHiEnd, bool kHead, int kCh>
__attribute__((noinline)) int32_t hq_falling_walk_pairs(HqConverter* s, int32_t in_frames,
                                                        int16_t* out) {
  static_assert(0 < kHiFirst && kHiFirst < kHiEnd && kHiEnd <= kBlocks);
  static_assert(kCh == 1 || kCh == 2);
  constexpr int kTaps = 8 * kBlocks;
  constexpr int kFrames = kHqGroup / kCh;
  constexpr int kPairs = (kBlocks + 1) / 2;
  const HqTable& t = *s->table;
  const int16_t* const buf = s->buf;
  const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(s->stride);
  const std::ptrdiff_t step = static_cast<std::ptrdiff_t>(s->step_int);
  std::ptrdiff_t pos = static_cast<std::ptrdiff_t>(s->pos_int);
  const int32x4_t lo_shift = vdupq_n_s32(-t.lo_bits);
  const int32_t count = hq_output_count(s, in_frames);
  // The four sums of a pass from the windows at x[0 .. 3].
  auto pass = [&](const int16_t* const(&x)[4]) __attribute__((always_inline)) {
    const int16_t* xp[4] = {x[0], x[1], x[2], x[3]};
    const int16_t* hp = t.rows + 16 * (kHiFirst / 2);
    const int16_t* lp = t.rows + kTaps;
    int32x4_t a[4], b[4];
    each_in<0, kPairs>([&](auto pc) __attribute__((always_inline)) {
      constexpr int b0 = 2 * decltype(pc)::value;
      constexpr int kQ = b0 + 1 < kBlocks ? 2 : 1;
      // Which of the pair's blocks have a high part.
      constexpr bool kH0 = b0 >= kHiFirst && b0 < kHiEnd;
      constexpr bool kH1 = kQ == 2 && b0 + 1 >= kHiFirst && b0 + 1 < kHiEnd;
      int16x8_t lr[2], hr[2];
      load_q<kQ, false>(lp, 0, lr);
      if constexpr (kH0 || kH1) {
        load_q<(kH1 ? 2 : 1), false>(hp, 0, hr);
      }
      hq_each4([&](auto jc) __attribute__((always_inline)) {
        constexpr int j = decltype(jc)::value;
        int16x8_t xv[2];
        load_q<kQ, false>(xp[j], 0, xv);
        if constexpr (b0 == 0) {
          b[j] = kHead ? vmull_s16(vget_high_s16(xv[0]), vget_high_s16(lr[0])) : mul8(xv[0], lr[0]);
        } else {
          b[j] = mac8(b[j], xv[0], lr[0]);
        }
        if constexpr (kH0) {
          a[j] = b0 == kHiFirst ? mul8(xv[0], hr[0]) : mac8(a[j], xv[0], hr[0]);
        }
        if constexpr (kQ == 2) {
          b[j] = mac8(b[j], xv[1], lr[1]);
          if constexpr (kH1) {
            a[j] = b0 + 1 == kHiFirst ? mul8(xv[1], hr[1]) : mac8(a[j], xv[1], hr[1]);
          }
        }
      });
#if defined(__aarch64__)
      // One pair of blocks at a time: left free, GCC hoists the loads of
      // the next pairs above these multiplies and spills what they displace.
      __asm__ volatile("" ::: "memory");
#endif
    });
    const int32x4_t v =
        vaddq_s32(sum4(a[0], a[1], a[2], a[3]), vshlq_s32(sum4(b[0], b[1], b[2], b[3]), lo_shift));
    return vqrshrn_n_s32(v, 14);
  };
  int32_t n = 0;
  if (count >= kFrames) {
    // The four windows step together: one add each a pass, in core
    // registers (left to itself GCC builds the four in a vector and moves
    // them out one by one).
    const int16_t* x[4];
    hq_each4([&](auto jc) __attribute__((always_inline)) {
      constexpr int j = decltype(jc)::value, f = j / kCh, c = j % kCh;
      x[j] = buf + c * stride + pos + f * step;
    });
    const std::ptrdiff_t advance = kFrames * step;
    for (; count - n >= kFrames; n += kFrames) {
      vst1_s16(out + static_cast<std::ptrdiff_t>(n) * kCh, pass(x));
      hq_each4([&](auto jc) __attribute__((always_inline)) {
        x[decltype(jc)::value] += advance;
        __asm__("" : "+r"(x[decltype(jc)::value]));
      });
      pos += advance;
    }
  }
  if (n < count) {
    const int m = count - n;
    const int16_t* x[4];
    hq_each4([&](auto jc) __attribute__((always_inline)) {
      constexpr int j = decltype(jc)::value, f = j / kCh, c = j % kCh;
      x[j] = buf + c * stride + pos + (f < m ? f : 0) * step;
    });
    store_first(pass(x), out + static_cast<std::ptrdiff_t>(n) * kCh, m * kCh);
    pos += m * step;
  }
  s->pos_int = pos;
  s->pos_frac = 0;
  return count;
}

// The walk of two-part tables of one fixed shape, one or two channels,
// where every output has a row and a window of its own (a reduced up factor
// above 1 and a fall of more than 2:1, as 44100 -> 16000): four sums a pass
// (four frames of one channel, or two frames of two), each output's window
// and row read two blocks a load through post-incremented pointers, the
// high part over the blocks [kHi0, kHi1) only, and block 0 from tap 4 when
// kHead. Each sum is folded as soon as it is complete, so that only its
// window and row are live while the next is summed; the position steps as
// in hq_walk_span. A last short pass repeats its first frame and stores
// only its own outputs.
template <int kBlocks, int kHi0, int kHi1, bool kHead, int kCh>
__attribute__((noinline)) int32_t hq_row_walk(HqConverter* s, int32_t in_frames, int16_t* out) {
  static_assert(0 < kHi0 && kHi0 < kHi1 && kHi1 <= kBlocks);
  static_assert(kCh == 1 || kCh == 2);
  constexpr int kTaps = 8 * kBlocks;
  constexpr int kFrames = kHqGroup / kCh;
  constexpr int kPairs = (kBlocks + 1) / 2;
#if defined(__aarch64__)
  using Fold = int32x4_t;
#else
  using Fold = int32x2_t;
#endif
  const HqTable& t = *s->table;
  const int16_t* const rows = t.rows;
  const int16_t* const buf = s->buf;
  const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(s->stride);
  const std::ptrdiff_t row_stride = t.row_stride;
  const std::ptrdiff_t step_int = static_cast<std::ptrdiff_t>(s->step_int);
  const std::ptrdiff_t row_step = static_cast<std::ptrdiff_t>(s->step_frac >> 32) * row_stride;
  const std::ptrdiff_t rows_size = static_cast<std::ptrdiff_t>(t.up) * row_stride;
  std::ptrdiff_t roff = static_cast<std::ptrdiff_t>(s->pos_frac >> 32) * row_stride;
  std::ptrdiff_t pos = static_cast<std::ptrdiff_t>(s->pos_int);
  const int32x4_t lo_shift = vdupq_n_s32(-t.lo_bits);
  const int32_t count = hq_output_count(s, in_frames);
  auto fold = [](int32x4_t x) __attribute__((always_inline)) {
#if defined(__aarch64__)
    return x;
#else
    return vpadd_s32(vget_low_s32(x), vget_high_s32(x));
#endif
  };
  // The four sums of folded sums f0 .. f3 in one vector.
  auto reduce = [](Fold f0, Fold f1, Fold f2, Fold f3) __attribute__((always_inline)) {
#if defined(__aarch64__)
    return vpaddq_s32(vpaddq_s32(f0, f1), vpaddq_s32(f2, f3));
#else
    return vcombine_s32(vpadd_s32(f0, f1), vpadd_s32(f2, f3));
#endif
  };
  struct Sums {
    Fold h[kCh], l[kCh];
  };
  // The folded sums of the output with window x (channel 0) and row r,
  // every channel.
  auto frame = [&](const int16_t* x, const int16_t* r) __attribute__((always_inline)) {
    const int16_t* xp[kCh];
    each_in<0, kCh>([&](auto cc) __attribute__((always_inline)) {
      xp[decltype(cc)::value] = x + decltype(cc)::value * stride;
    });
    const int16_t* lp = r + kTaps;
    const int16_t* hp = r + 8 * kHi0;
    int32x4_t a[kCh], b[kCh];
    each_in<0, kPairs>([&](auto pc) __attribute__((always_inline)) {
      constexpr int b0 = 2 * decltype(pc)::value;
      constexpr int kQ = b0 + 1 < kBlocks ? 2 : 1;
      // Which of the pair's blocks have a high part.
      constexpr bool kH0 = b0 >= kHi0 && b0 < kHi1;
      constexpr bool kH1 = kQ == 2 && b0 + 1 >= kHi0 && b0 + 1 < kHi1;
      int16x8_t lr[2], hr[2];
      load_q<kQ, false>(lp, 0, lr);
      if constexpr (kH0 || kH1) {
        load_q<(kH0 && kH1 ? 2 : 1), false>(hp, 0, hr);
      }
      // The high part streams from block kHi0: with only the pair's second
      // block in the span, its one vector sits first.
      constexpr int kH1At = kH0 ? 1 : 0;
      each_in<0, kCh>([&](auto cc) __attribute__((always_inline)) {
        constexpr int c = decltype(cc)::value;
        int16x8_t xv[2];
        load_q<kQ, false>(xp[c], 0, xv);
        if constexpr (b0 == 0) {
#if defined(__aarch64__)
          b[c] = kHead ? vmull_high_s16(xv[0], lr[0]) : mul8(xv[0], lr[0]);
#else
          b[c] = kHead ? vmull_s16(vget_high_s16(xv[0]), vget_high_s16(lr[0])) : mul8(xv[0], lr[0]);
#endif
        } else {
          b[c] = mac8(b[c], xv[0], lr[0]);
        }
        if constexpr (kH0) {
          a[c] = b0 == kHi0 ? mul8(xv[0], hr[0]) : mac8(a[c], xv[0], hr[0]);
        }
        if constexpr (kQ == 2) {
          b[c] = mac8(b[c], xv[1], lr[1]);
          if constexpr (kH1) {
            a[c] = b0 + 1 == kHi0 ? mul8(xv[1], hr[kH1At]) : mac8(a[c], xv[1], hr[kH1At]);
          }
        }
      });
    });
    Sums sums;
    each_in<0, kCh>([&](auto cc) __attribute__((always_inline)) {
      constexpr int c = decltype(cc)::value;
      sums.h[c] = fold(a[c]);
      sums.l[c] = fold(b[c]);
    });
#if defined(__aarch64__)
    // Left free, GCC hoists the loads of the next output above these
    // multiplies and spills what they displace.
    __asm__ volatile("" ::: "memory");
#endif
    return sums;
  };
  // The four results of the frames with windows x[f] and rows r[f].
  auto pass = [&](const int16_t* const(&x)[kFrames], const int16_t* const(&r)[kFrames])
      __attribute__((always_inline)) {
    Fold fh[4], fl[4];
    each_in<0, kFrames>([&](auto fc) __attribute__((always_inline)) {
      constexpr int f = decltype(fc)::value;
      const Sums sums = frame(x[f], r[f]);
      each_in<0, kCh>([&](auto cc) __attribute__((always_inline)) {
        fh[kCh * f + decltype(cc)::value] = sums.h[decltype(cc)::value];
        fl[kCh * f + decltype(cc)::value] = sums.l[decltype(cc)::value];
      });
    });
    const int32x4_t v = vaddq_s32(reduce(fh[0], fh[1], fh[2], fh[3]),
                                  vshlq_s32(reduce(fl[0], fl[1], fl[2], fl[3]), lo_shift));
    return vqrshrn_n_s32(v, 14);
  };
  // The position steps only in these loops, so that it stays in registers.
  int32_t n = 0;
  for (; count - n >= kFrames; n += kFrames) {
    const int16_t* x[kFrames];
    const int16_t* r[kFrames];
    for (int f = 0; f < kFrames; ++f) {
      x[f] = buf + pos;
      r[f] = rows + roff;
      roff += row_step;
      pos += step_int;
      if (roff >= rows_size) {
        roff -= rows_size;
        ++pos;
      }
    }
    vst1_s16(out + static_cast<std::ptrdiff_t>(n) * kCh, pass(x, r));
  }
  if (n < count) {
    // The windows and rows of a last short pass; frames past the count
    // repeat the first and are not stored.
    const int m = count - n;
    const int16_t* x[kFrames];
    const int16_t* r[kFrames];
    for (int f = 0; f < kFrames; ++f) {
      if (f < m) {
        x[f] = buf + pos;
        r[f] = rows + roff;
        roff += row_step;
        pos += step_int;
        if (roff >= rows_size) {
          roff -= rows_size;
          ++pos;
        }
      } else {
        x[f] = x[0];
        r[f] = r[0];
      }
    }
    store_first(pass(x, r), out + static_cast<std::ptrdiff_t>(n) * kCh, m * kCh);
  }
  s->pos_int = pos;
  s->pos_frac = static_cast<uint64_t>(roff / row_stride) << 32;
  return count;
}

// The walk of two-part 48-tap tables of one or two channels for an integer
// up factor (M = 1, L >= 2): every input frame is followed by the outputs of
// rows phase .. L - 1, which lie one after another in the table, so one
// pointer streams through them (the high part of blocks [kHi0, kHi1), then
// the whole low part, then on to the next row's high part) while the window
// stays in registers. Outputs go kN at a time, whole frames from row 0; a
// block that starts inside a frame (after the adjusted ratio came back to
// nominal) first finishes it one output at a time, as any outputs short of
// a whole frame at its end, in the kEdge instance: a call of its own that
// converts in_frames outputs (not input frames) from the present position
// and leaves the frames' loop its registers. The sums are added in pairs as
// soon as both are complete, and groups of four sums are reduced, rounded
// (vqrshrn: (v + 2^13) >> 14, saturated) and stored together. kHead: taps 0 .. 3 of every row are
// zero in both parts. A64 keeps both channels' windows and multiplies each row vector into both;
// ARMv7's registers hold one window, so the channels take turns over a group and their results are
// stored interleaved at its end.
template <int kHi0, int kHi1, bool kHead, int kN, int kCh, bool kEdge = false>
__attribute__((noinline)) int32_t hq_upsample_walk(HqConverter* s, int32_t in_frames,
                                                   int16_t* out) {
  static_assert(0 <= kHi0 && kHi0 < kHi1 && kHi1 <= 6 && kHi1 - kHi0 <= 2);
  static_assert(kN >= 1 && kN <= 4 && (kCh == 1 || kCh == 2));
  constexpr int kBlocks = 6;
  constexpr int kTaps = 8 * kBlocks;
  constexpr int kHiQ = kHi1 - kHi0;
#if defined(__aarch64__)
  constexpr int kChunk = 4;  // vectors of a row load
  constexpr int kPass = kCh;
  using Fold = int32x4_t;
  using Pair = int32x4_t;
#else
  constexpr int kChunk = 2;
  constexpr int kPass = 1;
  using Fold = int32x2_t;
  using Pair = int32x2_t;
#endif
  const HqTable& t = *s->table;
  const int32_t up = t.up;
  const std::ptrdiff_t row_stride = t.row_stride;
  const int16_t* const buf = s->buf;
  const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(s->stride);
  int32_t phase = static_cast<int32_t>(s->pos_frac >> 32);
  std::ptrdiff_t pos = static_cast<std::ptrdiff_t>(s->pos_int);
  const int32x4_t lo_shift = vdupq_n_s32(-t.lo_bits);
  // Byte steps of the row pointer over the high span and on to the low part,
  // and over the last low vectors and on to the next row's high span.
  std::ptrdiff_t to_lo = 2 * (kTaps - 8 * kHi0), to_next = 2 * (16 + 8 * kHi0);
  // Opaque to the optimiser, so that each stays in a register for the
  // post-increments rather than a constant rebuilt at every use.
  __asm__("" : "+r"(to_lo), "+r"(to_next));
  const int32_t count = kEdge ? in_frames : hq_output_count(s, in_frames);
  // A complete sum folded (ARMv7: its halves added, which frees two of its
  // registers at once), and the pair sums of two folded sums.
  auto fold = [](int32x4_t x) __attribute__((always_inline)) {
#if defined(__aarch64__)
    return x;
#else
    return vpadd_s32(vget_low_s32(x), vget_high_s32(x));
#endif
  };
  auto pair = [](Fold x, Fold y) __attribute__((always_inline)) {
#if defined(__aarch64__)
    return vpaddq_s32(x, y);
#else
    return vpadd_s32(x, y);
#endif
  };
  // The four sums of two pairs in one vector.
  auto reduce = [](Pair x, Pair y) __attribute__((always_inline)) {
#if defined(__aarch64__)
    return vpaddq_s32(x, y);
#else
    return vcombine_s32(x, y);
#endif
  };
  // The window at xp (a frame's samples of one channel). ARMv7's mono
  // window, kept for the whole frame, one vector a load: the registers it
  // is given are seldom the four in a row a wider load fills, and GCC would
  // copy them over.
  auto load_window = [](const int16_t* xp, int16x8_t(&xv)[kBlocks]) __attribute__((always_inline)) {
#if !defined(__aarch64__)
    if constexpr (kCh == 1) {
      each_in<0, kBlocks>([&](auto bc) __attribute__((always_inline)) {
        xv[decltype(bc)::value] = load_step(xp);
      });
      return;
    }
#endif
    each_in<0, (kBlocks + kChunk - 1) / kChunk>([&](auto kc) __attribute__((always_inline)) {
      constexpr int first = kChunk * decltype(kc)::value;
      load_q<(kBlocks - first < kChunk ? kBlocks - first : kChunk), false>(xp, 0, xv + first);
    });
  };
  // kG outputs of the channels of xw from the rows at r (advanced past
  // them): their kG * kPass rounded results in the order of the output
  // stream, in vectors of four.
  auto outputs = [&](auto gc, const int16x8_t(&xw)[kPass][kBlocks], const int16_t*& r,
                     int16x4_t* res) __attribute__((always_inline)) {
    constexpr int kG = decltype(gc)::value;
    constexpr int kSums = kG * kPass;
    constexpr int kGroups = (kSums + 3) / 4;
    Pair ph[2 * kGroups], pl[2 * kGroups];
    Fold ha, la;  // the sums of an even index, until their partner comes
    each_in<0, kG>([&](auto jc) __attribute__((always_inline)) {
      constexpr int j = decltype(jc)::value;
      int32x4_t a[kPass], b[kPass];
      int16x8_t h[kHiQ];
      load_q<kHiQ, true>(r, to_lo, h);
      each_in<0, kPass>([&](auto cc) __attribute__((always_inline)) {
        constexpr int c = decltype(cc)::value;
        a[c] = mul8(xw[c][kHi0], h[0]);
        if constexpr (kHiQ == 2) {
          a[c] = mac8(a[c], xw[c][kHi0 + 1], h[1]);
        }
      });
      each_in<0, (kBlocks + kChunk - 1) / kChunk>([&](auto kc) __attribute__((always_inline)) {
        constexpr int first = kChunk * decltype(kc)::value;
        constexpr int size = kBlocks - first < kChunk ? kBlocks - first : kChunk;
        int16x8_t l[size];
        load_q<size, first + size == kBlocks>(r, to_next, l);
        each_in<0, size>([&](auto bc) __attribute__((always_inline)) {
          constexpr int blk = first + decltype(bc)::value;
          each_in<0, kPass>([&](auto cc) __attribute__((always_inline)) {
            constexpr int c = decltype(cc)::value;
            if constexpr (blk == 0) {
#if defined(__aarch64__)
              b[c] = kHead ? vmull_high_s16(xw[c][0], l[0]) : mul8(xw[c][0], l[0]);
#else
              b[c] = kHead ? vmull_s16(vget_high_s16(xw[c][0]), vget_high_s16(l[0]))
                           : mul8(xw[c][0], l[0]);
#endif
            } else {
              b[c] = mac8(b[c], xw[c][blk], l[blk - first]);
            }
          });
        });
      });
#if defined(__aarch64__)
      // Left free, GCC hoists the loads of the next outputs above these
      // multiplies and spills what they displace.
      __asm__ volatile("" ::: "memory");
#endif
      each_in<0, kPass>([&](auto cc) __attribute__((always_inline)) {
        constexpr int i = j * kPass + decltype(cc)::value;
        const Fold fa = fold(a[decltype(cc)::value]), fb = fold(b[decltype(cc)::value]);
        if constexpr (i % 2 == 1) {
          ph[i / 2] = pair(ha, fa);
          pl[i / 2] = pair(la, fb);
        } else if constexpr (i + 1 == kSums) {
          // The last sum without a partner pairs with itself (never stored).
          ph[i / 2] = pair(fa, fa);
          pl[i / 2] = pair(fb, fb);
        } else {
          ha = fa;
          la = fb;
        }
      });
    });
    // A missing second pair of the last group repeats the first.
    if constexpr ((kSums + 1) / 2 < 2 * kGroups) {
      ph[2 * kGroups - 1] = ph[2 * kGroups - 2];
      pl[2 * kGroups - 1] = pl[2 * kGroups - 2];
    }
    each_in<0, kGroups>([&](auto gi) __attribute__((always_inline)) {
      constexpr int g = decltype(gi)::value;
      const int32x4_t v = vaddq_s32(reduce(ph[2 * g], ph[2 * g + 1]),
                                    vshlq_s32(reduce(pl[2 * g], pl[2 * g + 1]), lo_shift));
      res[g] = vqrshrn_n_s32(v, 14);
    });
  };
  // kG outputs (every channel) from the frame at x (channel 0's samples),
  // rows at r.
  auto group = [&](auto gc, const int16_t* x, const int16x8_t(&xf)[kPass][kBlocks],
                   const int16_t*& r, int16_t* dst) __attribute__((always_inline)) {
    constexpr int kG = decltype(gc)::value;
    if constexpr (kPass == kCh) {
      constexpr int kSums = kG * kCh;
      int16x4_t res[(kSums + 3) / 4];
      outputs(gc, xf, r, res);
      each_in<0, (kSums + 3) / 4>([&](auto gi) __attribute__((always_inline)) {
        constexpr int g = decltype(gi)::value;
        store_run<(kSums - 4 * g < 4 ? kSums - 4 * g : 4)>(res[g], dst + 4 * g);
      });
    } else {
      // ARMv7, two channels in turn over the same rows.
      int16x4_t res[2];
      const int16_t* const r0 = r;
      each_in<0, 2>([&](auto cc) __attribute__((always_inline)) {
        constexpr int c = decltype(cc)::value;
        int16x8_t xw[1][kBlocks];
        load_window(x + c * stride, xw[0]);
        r = r0;
        outputs(gc, xw, r, res + c);
      });
      const int16x4x2_t both = {{res[0], res[1]}};
      each_in<0, kG>([&](auto jc) __attribute__((always_inline)) {
        vst2_lane_s16(dst + 2 * decltype(jc)::value, both, decltype(jc)::value);
      });
    }
  };
  auto windows = [&](const int16_t* x, int16x8_t(&xf)[kPass][kBlocks])
      __attribute__((always_inline)) {
    if constexpr (kPass == kCh) {
      each_in<0, kPass>([&](auto cc) __attribute__((always_inline)) {
        load_window(x + decltype(cc)::value * stride, xf[decltype(cc)::value]);
      });
    }
  };
  if constexpr (kEdge) {
    for (int32_t n = 0; n < count; ++n) {
      int16x8_t xf[kPass][kBlocks];
      windows(buf + pos, xf);
      const int16_t* r = t.rows + phase * row_stride + 8 * kHi0;
      group(std::integral_constant<int, 1>{}, buf + pos, xf, r,
            out + static_cast<std::ptrdiff_t>(n) * kCh);
      if (++phase == up) {
        phase = 0;
        ++pos;
      }
    }
  } else {
    int32_t n = 0;
    if (phase != 0) {
      n = up - phase < count ? up - phase : count;
      hq_upsample_walk<kHi0, kHi1, kHead, 1, kCh, true>(s, n, out);
      phase = static_cast<int32_t>(s->pos_frac >> 32);
      pos = static_cast<std::ptrdiff_t>(s->pos_int);
    }
    // Whole frames: L outputs from each window, kN at a time (L is a
    // multiple of kN), the rows read from the first to the last.
    const int16_t* const rows = t.rows + 8 * kHi0;
    for (; count - n >= up; n += up, ++pos) {
      const int16_t* const x = buf + pos;
      int16x8_t xf[kPass][kBlocks];
      windows(x, xf);
      const int16_t* r = rows;
      int16_t* dst = out + static_cast<std::ptrdiff_t>(n) * kCh;
      for (int32_t i = up; i != 0; i -= kN) {
        group(std::integral_constant<int, kN>{}, x, xf, r, dst);
        dst += kN * kCh;
      }
    }
    if (n < count) {
      s->pos_int = pos;
      s->pos_frac = static_cast<uint64_t>(phase) << 32;
      hq_upsample_walk<kHi0, kHi1, kHead, 1, kCh, true>(s, count - n,
                                                        out + static_cast<std::ptrdiff_t>(n) * kCh);
      return count;
    }
  }
  s->pos_int = pos;
  s->pos_frac = static_cast<uint64_t>(phase) << 32;
  return count;
}

// The rising walk's shapes: 48 taps, the high part over blocks [kHi0, kHi1)
// (HIGH rows of the upsampling pairs: taps 16 .. 32 below eight phases,
// 24 .. 32 from eight on). kN: three outputs a pass when the frame's outputs
// come in threes, else two.
template <int kHi0, int kHi1, bool kHead, int kCh>
int32_t hq_rising_walk_48(HqConverter* s, int32_t in_frames, int16_t* out) {
  if (s->table->up % 3 == 0 || s->table->up % 2 != 0) {
    return hq_rising_walk<6, kHi0, kHi1, kHead, 3, kCh>(s, in_frames, out);
  }
  return hq_rising_walk<6, kHi0, kHi1, kHead, 2, kCh>(s, in_frames, out);
}

// The falling walk's shapes: HIGH rows of 2:1, 3:1 and 6:1.
template <bool kHead, int kCh>
int32_t hq_falling_walk_shape(HqConverter* s, int32_t in_frames, int16_t* out) {
  const HqTable& t = *s->table;
  if (t.taps == 88 && t.hi_first == 24 && t.hi_end == 72) {
    return hq_falling_walk_pairs<11, 3, 9, kHead, kCh>(s, in_frames, out);
  }
  if (t.taps == 128 && t.hi_first == 24 && t.hi_end == 104) {
    return hq_falling_walk_pairs<16, 3, 13, kHead, kCh>(s, in_frames, out);
  }
#if defined(__aarch64__)
  // Over 32 blocks the paired loads leave A64 short of registers.
  return hq_falling_walk<32, 6, 26, kHead, kCh>(s, in_frames, out);
#else
  return hq_falling_walk_pairs<32, 6, 26, kHead, kCh>(s, in_frames, out);
#endif
}

template <int kCh>
int32_t hq_falling_walk_of(HqConverter* s, int32_t in_frames, int16_t* out) {
  return zero_head4(*s->table) ? hq_falling_walk_shape<true, kCh>(s, in_frames, out)
                               : hq_falling_walk_shape<false, kCh>(s, in_frames, out);
}

// One of the falling walk's shapes.
bool falling_shape(const HqTable& t) {
  return (t.taps == 88 && t.hi_first == 24 && t.hi_end == 72) ||
         (t.taps == 128 && t.hi_first == 24 && t.hi_end == 104) ||
         (t.taps == 256 && t.hi_first == 48 && t.hi_end == 208);
}

// The 48-tap high-part spans the walks below are compiled for.
bool span_16_32(const HqTable& t) { return t.taps == 48 && t.hi_first == 16 && t.hi_end == 32; }
bool span_24_32(const HqTable& t) { return t.taps == 48 && t.hi_first == 24 && t.hi_end == 32; }

template <int kHi0, int kHi1, int kCh>
int32_t hq_rising_walk_span(HqConverter* s, int32_t in_frames, int16_t* out) {
  return zero_head4(*s->table) ? hq_rising_walk_48<kHi0, kHi1, true, kCh>(s, in_frames, out)
                               : hq_rising_walk_48<kHi0, kHi1, false, kCh>(s, in_frames, out);
}

template <int kCh>
int32_t hq_rising_walk_of(HqConverter* s, int32_t in_frames, int16_t* out) {
  return span_16_32(*s->table) ? hq_rising_walk_span<2, 4, kCh>(s, in_frames, out)
                               : hq_rising_walk_span<3, 4, kCh>(s, in_frames, out);
}

// The integer-upsampling walk's shapes: the 48-tap spans, and four outputs a
// group when L is a multiple of four, else three.
template <int kHi0, int kHi1, int kCh>
int32_t hq_upsample_walk_span(HqConverter* s, int32_t in_frames, int16_t* out) {
  const bool head = zero_head4(*s->table);
  if (s->table->up % 4 == 0) {
    return head ? hq_upsample_walk<kHi0, kHi1, true, 4, kCh>(s, in_frames, out)
                : hq_upsample_walk<kHi0, kHi1, false, 4, kCh>(s, in_frames, out);
  }
  return head ? hq_upsample_walk<kHi0, kHi1, true, 3, kCh>(s, in_frames, out)
              : hq_upsample_walk<kHi0, kHi1, false, 3, kCh>(s, in_frames, out);
}

template <int kCh>
int32_t hq_upsample_walk_of(HqConverter* s, int32_t in_frames, int16_t* out) {
  return span_16_32(*s->table) ? hq_upsample_walk_span<2, 4, kCh>(s, in_frames, out)
                               : hq_upsample_walk_span<3, 4, kCh>(s, in_frames, out);
}

// The row walk's shape: HIGH rows of 44100 -> 16000 (120 taps, the high part
// over taps 40 .. 88).
template <int kCh>
int32_t hq_row_walk_of(HqConverter* s, int32_t in_frames, int16_t* out) {
  return zero_head4(*s->table) ? hq_row_walk<15, 5, 11, true, kCh>(s, in_frames, out)
                               : hq_row_walk<15, 5, 11, false, kCh>(s, in_frames, out);
}

// The general walk on the 48-tap shapes of the rising walk (pairs closer
// than 2:1 either way, and 3 to 8 channels), its steps unrolled. A call of
// its own, so that the walks above keep the registers GCC gives them alone.
__attribute__((noinline)) int32_t hq_walk_48(HqConverter* s, int32_t in_frames, int16_t* out) {
  return span_16_32(*s->table) ? hq_walk<2>(s, in_frames, out, NeonWalkForm<48, 16, 32>())
                               : hq_walk<2>(s, in_frames, out, NeonWalkForm<48, 24, 32>());
}

}  // namespace

int32_t hq_walk_neon_1(HqConverter* s, int32_t in_frames, int16_t* out) {
  return hq_walk<1>(s, in_frames, out, NeonWalkForm<0, 0, 0>());
}

int32_t hq_walk_neon_2(HqConverter* s, int32_t in_frames, int16_t* out) {
  const HqTable& t = *s->table;
  const bool span48 = span_16_32(t) || span_24_32(t);
  if (s->head.channels <= 2 && t.down == 1 && (t.up % 3 == 0 || t.up % 4 == 0) && span48) {
    return s->head.channels == 1 ? hq_upsample_walk_of<1>(s, in_frames, out)
                                 : hq_upsample_walk_of<2>(s, in_frames, out);
  }
  if (s->head.channels <= 2 && t.up >= 2 * t.down && span48) {
    return s->head.channels == 1 ? hq_rising_walk_of<1>(s, in_frames, out)
                                 : hq_rising_walk_of<2>(s, in_frames, out);
  }
  if (s->head.channels <= 2 && t.up == 1 && falling_shape(t)) {
    return s->head.channels == 1 ? hq_falling_walk_of<1>(s, in_frames, out)
                                 : hq_falling_walk_of<2>(s, in_frames, out);
  }
  if (span48) {
    return hq_walk_48(s, in_frames, out);
  }
  if (s->head.channels <= 2 && t.up > 1 && t.taps == 120 && t.hi_first == 40 && t.hi_end == 88) {
    return s->head.channels == 1 ? hq_row_walk_of<1>(s, in_frames, out)
                                 : hq_row_walk_of<2>(s, in_frames, out);
  }
  return hq_walk<2>(s, in_frames, out, NeonWalkForm<0, 0, 0>());
}

}  // namespace res
