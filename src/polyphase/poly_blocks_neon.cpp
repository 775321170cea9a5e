// SPDX-License-Identifier: MIT
// NEON form of the 16-bit polyphase filter loop (ARMv7-A; this unit is
// compiled with -mfpu=neon).
//
// Same arithmetic as the scalar form: exact 16 x 16 -> 32-bit products
// (vmull/vmlal) summed in 32-bit lanes, (sum + 16384) >> 15 with wrap-around
// and saturating narrowing. Converters with a per-period schedule
// (poly_schedule.h) take whole groups from it (eight mono outputs or four
// stereo frames): one plain dot product of 2 * T frames per output against
// its joined row. Converters whose period is three outputs take whole groups
// of periods in lanes instead (period_lanes below). The walk does the rest:
// there the past window is loaded oldest first, eight taps at a time, and
// reversed in registers, and four outputs (or stereo frames) are finished
// together. Stereo frames are split into channels by the de-interleaving
// loads throughout.
//
// Self-contained but for the internal-linkage helpers of core/simd/ (each
// unit compiles its own copy with its own flags).
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

#include "core/simd/res_simd_neon.h"
#include "polyphase/poly_forms.h"
#include "polyphase/poly_schedule.h"

namespace res {
namespace {

using namespace simd;  // the helpers of core/simd/

#if defined(__arm__)
constexpr bool kOnA32 = true;  // A32 loads take no offsets
#else
constexpr bool kOnA32 = false;
#endif

// Eight taps a step: the past side loaded oldest first as one q vector and
// reversed within its halves (the nearer half pairs with the first four
// coefficients), the future side and both rows as q vectors too, so that a
// 16-tap output takes eight loads.
template <int T>
inline int32x4_t mono_sums(const int16_t* buf, int32_t p, const int16_t* pr, const int16_t* fr) {
  // The first product starts the sum (the zero below is never used once the
  // loop is unrolled).
  int32x4_t acc = vdupq_n_s32(0);
  for (int q = 0; q < T / 8; ++q) {
    const int16x8_t past = vrev64q_s16(vld1q_s16(buf + p - 8 - 8 * q));
    const int16x8_t future = vld1q_s16(buf + p + 8 * q);
    const int16x8_t pc = vld1q_s16(pr + 8 * q);
    const int16x8_t fc = vld1q_s16(fr + 8 * q);
    acc = q == 0 ? vmull_s16(vget_high_s16(past), vget_low_s16(pc))
                 : vmlal_s16(acc, vget_high_s16(past), vget_low_s16(pc));
    acc = vmlal_s16(acc, vget_low_s16(past), vget_high_s16(pc));
    acc = vmlal_s16(acc, vget_low_s16(future), vget_low_s16(fc));
    acc = vmlal_s16(acc, vget_high_s16(future), vget_high_s16(fc));
  }
  return acc;
}

template <int T>
inline void stereo_sums(const int16_t* buf, int32_t p, const int16_t* pr, const int16_t* fr,
                        int32x4_t& l, int32x4_t& r) {
  l = vdupq_n_s32(0);
  r = vdupq_n_s32(0);
  for (int q = 0; q < T / 8; ++q) {
    const int16x8_t pc = vld1q_s16(pr + 8 * q);
    const int16x8_t fc = vld1q_s16(fr + 8 * q);
    const int16x8x2_t past = vld2q_s16(buf + p - 16 - 16 * q);  // frames oldest first
    const int16x8x2_t future = vld2q_s16(buf + p + 16 * q);
    const int16x8_t pl = vrev64q_s16(past.val[0]);
    const int16x8_t pr2 = vrev64q_s16(past.val[1]);
    l = q == 0 ? vmull_s16(vget_high_s16(pl), vget_low_s16(pc))
               : vmlal_s16(l, vget_high_s16(pl), vget_low_s16(pc));
    l = vmlal_s16(l, vget_low_s16(pl), vget_high_s16(pc));
    l = vmlal_s16(l, vget_low_s16(future.val[0]), vget_low_s16(fc));
    l = vmlal_s16(l, vget_high_s16(future.val[0]), vget_high_s16(fc));
    r = q == 0 ? vmull_s16(vget_high_s16(pr2), vget_low_s16(pc))
               : vmlal_s16(r, vget_high_s16(pr2), vget_low_s16(pc));
    r = vmlal_s16(r, vget_low_s16(pr2), vget_high_s16(pc));
    r = vmlal_s16(r, vget_low_s16(future.val[1]), vget_low_s16(fc));
    r = vmlal_s16(r, vget_high_s16(future.val[1]), vget_high_s16(fc));
  }
}

// Calls f(std::integral_constant<int, J>) for J = 0 .. N-1 (taps unrolled at
// compile time, so that every by-lane multiply-add names its lane).
template <typename F, int... J>
inline void each_index(F&& f, std::integer_sequence<int, J...>) {
  (f(std::integral_constant<int, J>{}), ...);
}

// Periods of three outputs (L = 3, M = 1 or 2, as 16000 -> 48000 and
// 8000 -> 12000): the three outputs of a period have fixed phases, rows and
// input offsets, so eight periods are computed in lanes, one output of the
// period at a time. Each output's two rows are joined into one row over its
// window (the past row reversed, then the future row), held in registers;
// each tap is one by-lane multiply-add over eight periods, whose windows lie
// M frames apart. When M = 2 the de-interleaving loads split even frames
// from odd ones, so that one load serves two taps (and on A32, where the
// load of four q registers is two instructions, one four-way load of eight
// stereo frames serves two taps of both halves of the group). The sums are
// those of the walk (32-bit sums wrap, so the order of the products does not
// matter). Returns the outputs made from whole groups of eight periods and
// leaves the state where the walk takes over; returns 0 and changes nothing
// when the converter does not have such periods or its rows are not the
// steady ones.
template <int T, int C>
int32_t period_lanes(NewResamplerState* s, int32_t in_frames, int16_t* out) {
  constexpr int kL = 3;
  constexpr int kPeriods = 8;
  const int32_t up = s->up_factor, down = s->down_factor;
  if (up != kL || (down != 1 && down != 2) || s->steps_follow_rule == 0) {
    return 0;
  }
  const int16_t* const filttab = s->filttab;
  const uint32_t* const steps = s->nextphasetab;
  const int32_t phase0 = s->phase;
  if (phase0 < 0 || phase0 >= kL || s->phase_row != filttab + phase0 * T ||
      s->mirror_row != filttab + step_mirror_row(steps[(phase0 + kL - down) % kL]) * T) {
    return 0;
  }
  alignas(16) int16_t rows[kL][2 * T];
  int32_t offset[kL];
  int32_t advance = 0;
  const int16_t* future = s->mirror_row;
  int32_t phase = phase0;
  for (int k = 0; k < kL; ++k) {
    const int16_t* past = filttab + phase * T;
    for (int j = 0; j < T; ++j) {
      rows[k][j] = past[T - 1 - j];
      rows[k][T + j] = future[j];
    }
    offset[k] = advance;
    const uint32_t e = steps[phase];
    advance += step_advance_frames(e);
    future = filttab + step_mirror_row(e) * T;
    phase = (phase + down) % kL;
  }
  if (advance != down) {
    return 0;
  }
  const int16_t* const buf = s->work_buf;
  const int32_t base = s->hist_count - (T - 1) * C;
  const int32_t end = base + in_frames * C;
  int32_t p = base + s->in_pos;
  int32_t produced = 0;  // frames
  // The last output of a group stands at p + (offset[2] + 7 * down) * C.
  auto groups = [&](auto m) {
    constexpr int kDown = decltype(m)::value;
    while (p + (offset[kL - 1] + (kPeriods - 1) * kDown) * C < end) {
      int32x4_t acc[kL][C][2];
      for (int k = 0; k < kL; ++k) {
        asm volatile("" ::: "memory");  // the row's registers: d0-d7 on A32
        int16x4_t c[2 * T / 4];
        for (int q = 0; q < 2 * T / 8; ++q) {
          const int16x8_t v = vld1q_s16(rows[k] + 8 * q);
          c[2 * q] = vget_low_s16(v);
          c[2 * q + 1] = vget_high_s16(v);
        }
        // Window of period 0, oldest frame first.
        const int16_t* x = buf + p + (offset[k] - T) * C;
        int32x4_t a[C][2];
        for (int ch = 0; ch < C; ++ch) {
          a[ch][0] = vdupq_n_s32(0);
          a[ch][1] = vdupq_n_s32(0);
        }
        // Tap J of periods 0-3 (lanes 0-3) into a[ch][0], of periods 4-7
        // into a[ch][1].
        auto tap = [&](int ch, int h, int16x4_t w, auto j) {
          constexpr int J = decltype(j)::value;
          a[ch][h] = vmlal_lane_s16(a[ch][h], w, c[J / 4], J % 4);
        };
        if constexpr (kDown == 1 && C == 1 && kOnA32) {
          // Mono windows one frame apart: the eight frames of tap J are cut
          // by one extraction from two q vectors loaded eight frames apart,
          // which on A32 costs fewer instructions than a load at an address
          // of its own. The last eight taps take vectors one frame earlier,
          // so that nothing past the last window is read.
          constexpr int kLastBase = 2 * T - 9;
          int16x8_t lo = vld1q_s16(x), hi = vld1q_s16(x + 8);
          each_index(
              [&](auto j) {
                constexpr int J = decltype(j)::value;
                constexpr int B = J < 2 * T - 8 ? J / 8 * 8 : kLastBase;
                if constexpr (J == 2 * T - 8) {
                  lo = vld1q_s16(x + B);
                  hi = vld1q_s16(x + B + 8);
                } else if constexpr (J > 0 && J % 8 == 0) {
                  lo = hi;
                  hi = vld1q_s16(x + J + 8);
                }
                int16x8_t w = hi;
                if constexpr (J == B) {
                  w = lo;
                } else if constexpr (J - B < 8) {
                  w = vextq_s16(lo, hi, J - B);
                }
                tap(0, 0, vget_low_s16(w), j);
                tap(0, 1, vget_high_s16(w), j);
              },
              std::make_integer_sequence<int, 2 * T>{});
        } else if constexpr (kDown == 1) {
          const int16_t* xj = x;
          each_index(
              [&](auto j) {
                // Tap J of eight periods one frame apart, per channel.
                int16x8_t w[C];
                if constexpr (C == 1) {
                  constexpr int J = decltype(j)::value;
                  w[0] = vld1q_s16(x + J);
                } else {
                  // The de-interleaving loads take no offsets: they step
                  // through the window (post-incremented) instead.
                  const int16x8x2_t v = vld2q_s16(xj);
                  xj += 2;
                  asm("" : "+r"(xj));
                  w[0] = v.val[0];
                  w[1] = v.val[1];
                }
                for (int ch = 0; ch < C; ++ch) {
                  tap(ch, 0, vget_low_s16(w[ch]), j);
                  tap(ch, 1, vget_high_s16(w[ch]), j);
                }
              },
              std::make_integer_sequence<int, 2 * T>{});
        } else if constexpr (C == 1) {
          // Periods two frames apart: the even frames from 2m are tap 2m of
          // the eight periods, the odd ones tap 2m + 1, so one load serves two
          // taps.
          each_index(
              [&](auto t) {
                constexpr int M = decltype(t)::value;
                const int16x8x2_t v = vld2q_s16(x + 2 * M);
                tap(0, 0, vget_low_s16(v.val[0]), std::integral_constant<int, 2 * M>{});
                tap(0, 1, vget_high_s16(v.val[0]), std::integral_constant<int, 2 * M>{});
                tap(0, 0, vget_low_s16(v.val[1]), std::integral_constant<int, 2 * M + 1>{});
                tap(0, 1, vget_high_s16(v.val[1]), std::integral_constant<int, 2 * M + 1>{});
              },
              std::make_integer_sequence<int, T>{});
        } else {
#if defined(__aarch64__)
          // Stereo periods two frames apart: the sixteen frames from frame 2m,
          // split four ways, are taps 2m and 2m + 1 of the eight periods per
          // channel (a de-interleaving load of four q registers is one
          // instruction on A64).
          each_index(
              [&](auto t) {
                constexpr int M = decltype(t)::value;
                const int16x8x4_t v = vld4q_s16(x + 4 * M);
                for (int ch = 0; ch < 2; ++ch) {
                  for (int h = 0; h < 2; ++h) {
                    const int16x8_t e = v.val[ch], o = v.val[2 + ch];
                    tap(ch, h, h == 0 ? vget_low_s16(e) : vget_high_s16(e),
                        std::integral_constant<int, 2 * M>{});
                    tap(ch, h, h == 0 ? vget_low_s16(o) : vget_high_s16(o),
                        std::integral_constant<int, 2 * M + 1>{});
                  }
                }
              },
              std::make_integer_sequence<int, T>{});
#else
          // Stereo periods two frames apart: the eight frames from frame 2m,
          // split four ways, are taps 2m and 2m + 1 of periods 0-3 per
          // channel, and the same load serves periods 4-7 at taps
          // 2m - 8 and 2m - 7; T + 4 loads of four d registers cover the
          // 2 * T taps of both halves. The loads step through the window
          // (post-incremented) rather than each taking an address of its
          // own.
          const int16_t* xm = x;
          each_index(
              [&](auto t) {
                constexpr int M = decltype(t)::value;
                const int16x4x4_t v = vld4_s16(xm);
                xm += 4;
                asm("" : "+r"(xm));
                for (int ch = 0; ch < 2; ++ch) {
                  if constexpr (M < T) {
                    tap(ch, 0, v.val[ch], std::integral_constant<int, 2 * M>{});
                    tap(ch, 0, v.val[2 + ch], std::integral_constant<int, 2 * M + 1>{});
                  }
                  if constexpr (M >= 4) {
                    tap(ch, 1, v.val[ch], std::integral_constant<int, 2 * M - 8>{});
                    tap(ch, 1, v.val[2 + ch], std::integral_constant<int, 2 * M - 7>{});
                  }
                }
              },
              std::make_integer_sequence<int, T + 4>{});
#endif
        }
        for (int ch = 0; ch < C; ++ch) {
          acc[k][ch][0] = a[ch][0];
          acc[k][ch][1] = a[ch][1];
        }
      }
      int16_t* o = out + produced * C;
      if constexpr (C == 1) {
        int16x8x3_t st;
        for (int k = 0; k < kL; ++k) {
          st.val[k] = vcombine_s16(round_narrow(acc[k][0][0]), round_narrow(acc[k][0][1]));
        }
        vst3q_s16(o, st);
      } else {
        // Frames as 32-bit words: the three output frames of a period in a row.
        for (int h = 0; h < 2; ++h) {
          uint32x4x3_t st;
          for (int k = 0; k < kL; ++k) {
            const int16x4x2_t z = vzip_s16(round_narrow(acc[k][0][h]), round_narrow(acc[k][1][h]));
            st.val[k] = vreinterpretq_u32_s16(vcombine_s16(z.val[0], z.val[1]));
          }
          vst3q_u32(reinterpret_cast<uint32_t*>(o + 2 * kL * 4 * h), st);
        }
      }
      produced += kL * kPeriods;
      p += kPeriods * kDown * C;
    }
  };
  if (down == 1) {
    groups(std::integral_constant<int, 1>{});
  } else {
    groups(std::integral_constant<int, 2>{});
  }
  // Whole periods: phase and rows are where they were.
  s->in_pos = p - base;
  return produced;
}

// Sums of one output of the schedule over one channel: its 2 * T frames
// from x (oldest first, plain frames) against its joined row, eight taps a
// load; both pointers step through their runs (post-incremented loads).
template <int T>
inline int32x4_t joined_mono(const int16_t* x, const int16_t*& row) {
  // One output after another: interleaving them only spills registers.
  asm volatile("" ::: "memory");
  int32x4_t acc = vdupq_n_s32(0);
  for (int q = 0; q < 2 * T / 8; ++q) {
    const int16x8_t v = vld1q_s16(x);
    const int16x8_t c = vld1q_s16(row);
    x += 8;
    row += 8;
#if defined(__arm__)
    // Opaque steps, so that the loads post-increment their pointers rather
    // than each taking an address of its own (A64 loads take offsets).
    asm("" : "+r"(x), "+r"(row));
#endif
    acc = q == 0 ? vmull_s16(vget_low_s16(v), vget_low_s16(c))
                 : vmlal_s16(acc, vget_low_s16(v), vget_low_s16(c));
    acc = vmlal_s16(acc, vget_high_s16(v), vget_high_s16(c));
  }
  return acc;
}

// The same for both channels of stereo frames, split by the de-interleaving
// loads.
template <int T>
inline void joined_stereo(const int16_t* x, const int16_t*& row, int32x4_t& l, int32x4_t& r) {
  asm volatile("" ::: "memory");  // as in joined_mono
  for (int q = 0; q < 2 * T / 8; ++q) {
    const int16x8x2_t v = vld2q_s16(x);
    const int16x8_t c = vld1q_s16(row);
    x += 16;
    row += 8;
    // Opaque steps on both instruction sets: the de-interleaving loads take
    // no offsets.
    asm("" : "+r"(x), "+r"(row));
    l = q == 0 ? vmull_s16(vget_low_s16(v.val[0]), vget_low_s16(c))
               : vmlal_s16(l, vget_low_s16(v.val[0]), vget_low_s16(c));
    l = vmlal_s16(l, vget_high_s16(v.val[0]), vget_high_s16(c));
    r = q == 0 ? vmull_s16(vget_low_s16(v.val[1]), vget_low_s16(c))
               : vmlal_s16(r, vget_low_s16(v.val[1]), vget_low_s16(c));
    r = vmlal_s16(r, vget_high_s16(v.val[1]), vget_high_s16(c));
  }
}

// Two outputs' sums folded to [a0+a1, a2+a3] halves, then paired:
// [sum a, sum b].
inline int32x2_t pair_sums(int32x4_t a, int32x4_t b) {
  return vpadd_s32(vadd_s32(vget_low_s32(a), vget_high_s32(a)),
                   vadd_s32(vget_low_s32(b), vget_high_s32(b)));
}

// Outputs of the state's per-period schedule (poly_schedule.h): eight mono
// outputs or four stereo frames at a time. The rows of a group lie one after
// another; each pair of outputs is folded as soon as it is summed, so that
// no partial sums wait in memory.
template <int T, int C>
__attribute__((noinline)) int32_t schedule_outputs(NewResamplerState* s, int32_t in_frames,
                                                   int16_t* out) {
  const PolySchedule* const sc = s->schedule;
  if (sc == nullptr) {
    return 0;
  }
  const int16_t* const rows = sc->rows;
  const std::ptrdiff_t* const offset = sc->offset;
  const int16_t* const x = s->work_buf;
  if constexpr (C == 1) {
    auto group = [&](std::ptrdiff_t q, int32_t i, int32_t first) {
      const int16_t* row = rows + i * 2 * T;
      const int16_t* const xq = value_address(x, q - T);
      const std::ptrdiff_t* const off = offset + i;
      int32x2_t h[4];
      each_index(
          [&](auto g) {
            constexpr int G = decltype(g)::value;
            const int32x4_t a = joined_mono<T>(xq + off[2 * G], row);
            const int32x4_t b = joined_mono<T>(xq + off[2 * G + 1], row);
            h[G] = pair_sums(a, b);
          },
          std::make_integer_sequence<int, 4>{});
      const int16x4_t lo = round_narrow(vcombine_s32(h[0], h[1]));
      const int16x4_t hi = round_narrow(vcombine_s32(h[2], h[3]));
      vst1q_s16(out + first, vcombine_s16(lo, hi));
    };
    return poly_schedule_run<T, 1, 8>(s, in_frames, group);
  } else {
    auto group = [&](std::ptrdiff_t q, int32_t i, int32_t first) {
      const int16_t* row = rows + i * 2 * T;
      const int16_t* const xq = value_address(x, 2 * (q - T));
      const std::ptrdiff_t* const off = offset + i;
      int32x2_t hl[2], hr[2];
      each_index(
          [&](auto g) {
            constexpr int G = decltype(g)::value;
            int32x4_t l0, r0, l1, r1;
            joined_stereo<T>(xq + 2 * off[2 * G], row, l0, r0);
            joined_stereo<T>(xq + 2 * off[2 * G + 1], row, l1, r1);
            hl[G] = pair_sums(l0, l1);
            hr[G] = pair_sums(r0, r1);
          },
          std::make_integer_sequence<int, 2>{});
      int16x4x2_t frames;
      frames.val[0] = round_narrow(vcombine_s32(hl[0], hl[1]));
      frames.val[1] = round_narrow(vcombine_s32(hr[0], hr[1]));
      vst2_s16(out + 2 * first, frames);
    };
    return poly_schedule_run<T, 2, 4>(s, in_frames, group);
  }
}

template <int T, int C>
int32_t block(NewResamplerState* s, int32_t in_frames, int16_t* out) {
  const int16_t* const buf = s->work_buf;
  int32x4_t l[4], r[4];
  auto sums = [&](int k, int32_t p, const int16_t* pr, const int16_t* fr) {
    if constexpr (C == 1) {
      l[k] = mono_sums<T>(buf, p, pr, fr);
    } else {
      stereo_sums<T>(buf, p, pr, fr, l[k], r[k]);
    }
  };
  auto finish = [&](int count, int32_t first) {
    for (int k = count; k < 4; ++k) {
      l[k] = vdupq_n_s32(0);  // lanes past the end of the block, not stored
      r[k] = vdupq_n_s32(0);
    }
    int16_t* dst = out + first * C;
    int16_t tmp[8];
    int16_t* to = count == 4 ? dst : tmp;
    if constexpr (C == 1) {
      vst1_s16(to, round_narrow(reduce4(l[0], l[1], l[2], l[3])));
    } else {
      int16x4x2_t frames;
      frames.val[0] = round_narrow(reduce4(l[0], l[1], l[2], l[3]));
      frames.val[1] = round_narrow(reduce4(r[0], r[1], r[2], r[3]));
      vst2_s16(to, frames);
    }
    if (to == tmp) {
      std::memcpy(dst, tmp, static_cast<std::size_t>(count * C) * sizeof(int16_t));
    }
  };
  int32_t made = 0;
  if constexpr (T == 16) {
    made = period_lanes<T, C>(s, in_frames, out);
    out += made * C;
  }
  // Periods of three outputs stay with period_lanes and the walk: the few
  // outputs past its groups gain nothing from the schedule.
  const bool lanes_pair = T == 16 && s->up_factor == 3;
  const int32_t scheduled = lanes_pair ? 0 : schedule_outputs<T, C>(s, in_frames, out);
  out += scheduled * C;
  made += scheduled;
  return made + poly_walk_groups<T, C, 4>(s, in_frames, sums, finish);
}

const Poly16BlockSet kNeonSet = {{{block<8, 1>, block<8, 2>}, {block<16, 1>, block<16, 2>}}};

}  // namespace

MULO_RES_REGISTER_FORM_SET(Poly16BlockSet, kFormNeon, kNeonSet)

}  // namespace res
