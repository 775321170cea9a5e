// SPDX-License-Identifier: MIT
// NEON form of the integer-ratio block functions (ARMv7-A; this unit is
// compiled with -mfpu=neon).
//
// Same arithmetic as the scalar form: exact 16 x 16 -> 32-bit products summed
// in 32-bit lanes (vmull/vmlal), then (sum + 16384) >> 15 with wrap-around and
// saturating narrowing to int16. The 32-bit sums wrap, so the order of the
// products does not change a value.
//
// The main loops hold outputs in lanes: each lane accumulates one output, each
// tap is one multiply-add by a coefficient held in a register (by-lane form),
// so no lane sums are reduced and no phase is decoded per output. An
// interpolator by P keeps the P phase rows in registers and walks 4 or 8
// input frames at a time; the interleaving stores put the P phases (and the
// two channels) in output order. Decimators by 2 and 4 split the input by the
// de-interleaving loads (vld2/vld4), so that each loaded vector holds one tap
// of consecutive outputs; the decimator by 6 loads sample pairs three ways
// (vld3 on 32-bit pairs) and unzips them. Stereo frames are split into
// channels by the same loads. What is left at the end of a block, and the
// forms not covered above, take one output at a time (a dot product per
// output, lanes reduced at the end).
//
// On ARMv7-A the 1:2, 2:1 and 1:6 mono loops and both 6:1 loops are inline
// assembly (see there): 16 outputs per load (the 1:6 loop: 24 outputs per 4
// input frames), coefficients kept in d0-d7, and the 6:1 input split into six
// streams of every sixth frame first, so that the decimator runs as six short
// filters over consecutive values. On A64 the 1:6 mono loop is inline
// assembly too, its 48 coefficients held in v0-v5.
//
// Self-contained but for the internal-linkage helpers of core/simd/ (each
// unit compiles its own copy with its own flags).
#if defined(__arm__) && !defined(__ARM_NEON)
#error "this unit needs NEON: build it with -mfpu=neon"
#endif
#include <arm_neon.h>

#include <cstring>
#include <type_traits>
#include <utility>

#include "core/simd/res_simd_neon.h"
#include "ratio/ratio_block_addr.h"
#include "ratio/ratio_engine.h"
#include "ratio/ratio_stage.h"

namespace res {
namespace {

using simd::reduce4;
using simd::round_narrow;

// Partial sums (4 lanes) of one mono output over N taps (N a multiple of 4).
template <int N>
inline int32x4_t dot_mono(const int16_t* x, const int16_t* h) {
  int32x4_t acc = vmull_s16(vld1_s16(x), vld1_s16(h));
  for (int t = 4; t < N; t += 4) {
    acc = vmlal_s16(acc, vld1_s16(x + t), vld1_s16(h + t));
  }
  return acc;
}

// Partial sums of both channels of one stereo output frame over N taps.
template <int N>
inline void dot_stereo(const int16_t* x, const int16_t* h, int32x4_t& l, int32x4_t& r) {
  int16x4x2_t v = vld2_s16(x);
  int16x4_t c = vld1_s16(h);
  l = vmull_s16(v.val[0], c);
  r = vmull_s16(v.val[1], c);
  for (int t = 4; t < N; t += 4) {
    v = vld2_s16(x + 2 * t);
    c = vld1_s16(h + t);
    l = vmlal_s16(l, v.val[0], c);
    r = vmlal_s16(r, v.val[1], c);
  }
}

// One output at a time from output `o` to `outs`, four outputs per step.
template <int Mode>
void mono_outputs(const int16_t* work, int32_t o, int32_t outs, int16_t* out) {
  using G = RatioGeom<Mode>;
  using A = Addr<Mode, 1>;
  constexpr int N = G::stored_taps;
  for (; o < outs; o += 4) {
    int32x4_t part[4];
    for (int g = 0; g < 4; ++g) {
      const int32_t oo = o + g < outs ? o + g : outs - 1;
      part[g] = dot_mono<N>(work + A::window(oo), G::coef + A::row(oo) * N);
    }
    const int16x4_t v = round_narrow(reduce4(part[0], part[1], part[2], part[3]));
    const int32_t left = outs - o;
    if (left >= 4) {
      vst1_s16(out + o, v);
    } else {
      int16_t tmp[4];
      vst1_s16(tmp, v);
      std::memcpy(out + o, tmp, static_cast<std::size_t>(left) * sizeof(int16_t));
    }
  }
}

template <int Mode>
void stereo_outputs(const int16_t* work, int32_t o, int32_t outs, int16_t* out) {
  using G = RatioGeom<Mode>;
  using A = Addr<Mode, 2>;
  constexpr int N = G::stored_taps;
  for (; o < outs; o += 4) {
    int32x4_t l[4], r[4];
    for (int g = 0; g < 4; ++g) {
      const int32_t oo = o + g < outs ? o + g : outs - 1;
      dot_stereo<N>(work + A::window(oo), G::coef + A::row(oo) * N, l[g], r[g]);
    }
    int16x4x2_t frames;
    frames.val[0] = round_narrow(reduce4(l[0], l[1], l[2], l[3]));
    frames.val[1] = round_narrow(reduce4(r[0], r[1], r[2], r[3]));
    const int32_t left = outs - o;
    if (left >= 4) {
      vst2_s16(out + 2 * o, frames);
    } else {
      int16_t tmp[8];
      vst2_s16(tmp, frames);
      std::memcpy(out + 2 * o, tmp, static_cast<std::size_t>(2 * left) * sizeof(int16_t));
    }
  }
}

// Calls f(std::integral_constant<int, J>) for J = 0 .. N-1: taps unrolled at
// compile time, so that every by-lane multiply-add names its lane directly.
template <typename F, int... J>
inline void each_tap(F&& f, std::integer_sequence<int, J...>) {
  (f(std::integral_constant<int, J>{}), ...);
}
template <int N, typename F>
inline void for_taps(F&& f) {
  each_tap(f, std::make_integer_sequence<int, N>{});
}

// Coefficient registers of a kernel: NQ registers of 4 taps, the rows of the
// table one after another.
//
// A32 by-lane multiplies take their 16-bit scalar from d0-d7 only: 32
// coefficients. Longer rows and several phases are applied in passes of at
// most 32 coefficients, each loading its coefficients after a compiler
// barrier, so that the coefficients of one pass do not stay live (and get
// copied into d0-d7 tap by tap) while the next one runs. A64 takes the scalar
// from v0-v15 (64 coefficients in the 64-bit halves), enough for every table
// here: the coefficients are loaded once per block (the compiler cannot keep
// them itself, as the output stores might alias the table).
// kReload: load in every pass on A64 too (better for the stereo
// interpolator, whose vld2 windows are also many registers). kWide: load two
// registers at a time on A32 (fewer instructions for the interpolators, more
// for the decimators, as the compiler places them).
template <int Mode, bool kReload = false, bool kWide = false>
struct CoefRegs {
  using G = RatioGeom<Mode>;
  static constexpr int NQ = (G::up ? G::factor : 1) * G::stored_taps / 4;
#if defined(__aarch64__)
  static constexpr bool kHold = !kReload;
#else
  static constexpr bool kHold = false;
#endif
  int16x4_t c[kHold ? NQ : 1];
  CoefRegs() {
    if constexpr (kHold) {
      for (int q = 0; q < NQ; ++q) {
        c[q] = vld1_s16(G::coef + 4 * q);
      }
    }
  }
  // Registers Q0 .. Q0+QN-1 for one pass.
  template <int Q0, int QN>
  void pass(int16x4_t (&r)[QN]) const {
    static_assert(Q0 + QN <= NQ, "registers inside the table");
    if constexpr (kHold) {
      for (int q = 0; q < QN; ++q) {
        r[q] = c[Q0 + q];
      }
    } else {
      asm volatile("" ::: "memory");
      int q = 0;
      for (; kWide && q + 2 <= QN; q += 2) {
        const int16x8_t v = vld1q_s16(G::coef + 4 * (Q0 + q));
        r[q] = vget_low_s16(v);
        r[q + 1] = vget_high_s16(v);
      }
      for (; q < QN; ++q) {
        r[q] = vld1_s16(G::coef + 4 * (Q0 + q));
      }
    }
  }
};

// Window of an interpolator group: taps J of 4 * H consecutive frames, made
// by vext from the vectors loaded once per pass.
template <int N, int H>
struct Window {
  static constexpr int kLanes = 4 * H;
  static constexpr int kVecs = N / kLanes + 1;
  int16x8_t q[H == 2 ? kVecs : 1];
  int16x4_t d[H == 1 ? kVecs : 1];
  explicit Window(const int16_t* x) {
    for (int t = 0; t < kVecs; ++t) {
      if constexpr (H == 2) {
        q[t] = vld1q_s16(x + kLanes * t);
      } else {
        d[t] = vld1_s16(x + kLanes * t);
      }
    }
  }
  // Lanes 4h .. 4h+3 of the frames J .. J + 4H - 1.
  template <int J>
  void taps(int16x4_t (&v)[H]) const {
    constexpr int t = J / kLanes;
    constexpr int r = J % kLanes;
    if constexpr (H == 2) {
      const int16x8_t w = r == 0 ? q[t] : vextq_s16(q[t], q[t + 1], r % 8);
      v[0] = vget_low_s16(w);
      v[1] = vget_high_s16(w);
    } else {
      v[0] = r == 0 ? d[t] : vext_s16(d[t], d[t + 1], r % 4);
    }
  }
};

inline int16x4_t narrow4(int32x4_t s) { return vqshrn_n_s32(vaddq_s32(s, vdupq_n_s32(16384)), 15); }
inline uint32x4_t zip_pairs(int16x4_t a, int16x4_t b) {
  const int16x4x2_t z = vzip_s16(a, b);
  return vreinterpretq_u32_s16(vcombine_s16(z.val[0], z.val[1]));
}

// Interpolator by P, mono: groups of 4 * H input frames make 4 * H * P
// outputs; the phases are applied in passes of at most 32 coefficients.
template <int Mode, int H>
int32_t interp_mono(const int16_t* work, int32_t in_frames, int16_t* out, int32_t first = 0) {
  using G = RatioGeom<Mode>;
  constexpr int P = G::factor;
  constexpr int N = G::stored_taps;
  constexpr int F = 4 * H;
  // Phases per pass: one for the 32-tap rows; the 8-tap phases all at once
  // (fewer instructions than passes of four, despite the copies into d0-d7).
  constexpr int kPerPass = N >= 32 ? 1 : P;
  const CoefRegs<Mode, false, (N >= 32)> coefs;
  int32_t i = first;
  for (; i + F <= in_frames; i += F) {
    const int16_t* x = work + i;
    int32x4_t acc[P][H];
    for_taps<(P + kPerPass - 1) / kPerPass>([&](auto pass) {
      constexpr int K0 = decltype(pass)::value * kPerPass;
      constexpr int KN = P - K0 < kPerPass ? P - K0 : kPerPass;
      int16x4_t rows[KN][N / 4];
      for_taps<KN>([&](auto k) {
        coefs.template pass<(K0 + decltype(k)::value) * N / 4, N / 4>(rows[decltype(k)::value]);
      });
      const Window<N, H> win(x);
      for (int k = 0; k < KN; ++k) {
        for (int h = 0; h < H; ++h) {
          acc[K0 + k][h] = vdupq_n_s32(0);
        }
      }
      for_taps<N>([&](auto j) {
        constexpr int J = decltype(j)::value;
        int16x4_t v[H];
        win.template taps<J>(v);
        for (int k = 0; k < KN; ++k) {
          const int16x4_t c = rows[k][J / 4];
          for (int h = 0; h < H; ++h) {
            acc[K0 + k][h] = vmlal_lane_s16(acc[K0 + k][h], v[h], c, J % 4);
          }
        }
      });
    });
    int16_t* o = out + i * P;
    if constexpr (P == 2 && H == 2) {
      int16x8x2_t st;
      st.val[0] = vcombine_s16(narrow4(acc[0][0]), narrow4(acc[0][1]));
      st.val[1] = vcombine_s16(narrow4(acc[1][0]), narrow4(acc[1][1]));
      vst2q_s16(o, st);
    } else if constexpr (P == 2) {
      int16x4x2_t st;
      st.val[0] = narrow4(acc[0][0]);
      st.val[1] = narrow4(acc[1][0]);
      vst2_s16(o, st);
    } else if constexpr (P == 4) {
      static_assert(H == 1, "one half for four phases");
      int16x4x4_t st;
      for (int k = 0; k < 4; ++k) {
        st.val[k] = narrow4(acc[k][0]);
      }
      vst4_s16(o, st);
    } else {
      // Six phases: phase pairs as 32-bit words, three ways interleaved.
      static_assert(P == 6 && H == 1, "one half for six phases");
      uint32x4x3_t st;
      for (int k = 0; k < 3; ++k) {
        st.val[k] = zip_pairs(narrow4(acc[2 * k][0]), narrow4(acc[2 * k + 1][0]));
      }
      vst3q_u32(reinterpret_cast<uint32_t*>(o), st);
    }
  }
  mono_outputs<Mode>(work, i * P, in_frames * P, out);
  return in_frames * P;
}

// Interpolator by 2 or 4, stereo: groups of 4 input frames, the channels
// split by vld2, the phases in passes of at most 32 coefficients.
template <int Mode>
int32_t interp_stereo(const int16_t* work, int32_t in_frames, int16_t* out) {
  using G = RatioGeom<Mode>;
  constexpr int P = G::factor;
  constexpr int N = G::stored_taps;
  constexpr int kPerPass = N >= 32 ? 1 : 32 / N;
  static_assert(P == 2 || P == 4, "stereo outputs in lanes for 2 or 4 phases");
  const CoefRegs<Mode, true, true> coefs;
  int32_t i = 0;
  for (; i + 4 <= in_frames; i += 4) {
    const int16_t* x = work + 2 * i;
    int32x4_t l[P], r[P];
    for_taps<(P + kPerPass - 1) / kPerPass>([&](auto pass) {
      constexpr int K0 = decltype(pass)::value * kPerPass;
      constexpr int KN = P - K0 < kPerPass ? P - K0 : kPerPass;
      int16x4_t rows[KN][N / 4];
      for_taps<KN>([&](auto k) {
        coefs.template pass<(K0 + decltype(k)::value) * N / 4, N / 4>(rows[decltype(k)::value]);
      });
      for (int k = 0; k < KN; ++k) {
        l[K0 + k] = vdupq_n_s32(0);
        r[K0 + k] = vdupq_n_s32(0);
      }
      for_taps<N>([&](auto j) {
        constexpr int J = decltype(j)::value;
        const int16x4x2_t v = vld2_s16(x + 2 * J);
        for (int k = 0; k < KN; ++k) {
          l[K0 + k] = vmlal_lane_s16(l[K0 + k], v.val[0], rows[k][J / 4], J % 4);
          r[K0 + k] = vmlal_lane_s16(r[K0 + k], v.val[1], rows[k][J / 4], J % 4);
        }
      });
    });
    int16_t* o = out + 2 * i * P;
    if constexpr (P == 2) {
      int16x4x4_t st;
      st.val[0] = narrow4(l[0]);
      st.val[1] = narrow4(r[0]);
      st.val[2] = narrow4(l[1]);
      st.val[3] = narrow4(r[1]);
      vst4_s16(o, st);
    } else {
      // Four output frames per input frame: frames as 32-bit words.
      uint32x4x4_t st;
      for (int k = 0; k < 4; ++k) {
        st.val[k] = zip_pairs(narrow4(l[k]), narrow4(r[k]));
      }
      vst4q_u32(reinterpret_cast<uint32_t*>(o), st);
    }
  }
  stereo_outputs<Mode>(work, i * P, in_frames * P, out);
  return in_frames * P;
}

// Decimator by D, mono: groups of 4 outputs (8 for D = 2); tap j of the
// group's outputs is one vector of the de-interleaved window.
template <int Mode>
int32_t decim_mono(const int16_t* work, int32_t in_frames, int16_t* out, int32_t first = 0) {
  using G = RatioGeom<Mode>;
  constexpr int D = G::factor;
  constexpr int N = G::stored_taps;
  constexpr int H = D == 4 ? 1 : 2;  // groups of 4 * H outputs
  static_assert(N % D == 0 && N % 4 == 0, "taps in whole load groups");
  // Load groups of D taps per pass: group t covers taps D*t .. D*t+D-1.
  constexpr int kGroupsPerPass = 32 / D;
  constexpr int kGroups = N / D;
  const CoefRegs<Mode> coefs;
  const int32_t outs = in_frames / D;
  int32_t m = first;
  for (; m + 4 * H <= outs; m += 4 * H) {
    const int16_t* x = work + m * D;
    int32x4_t acc[H];
    for (int h = 0; h < H; ++h) {
      acc[h] = vdupq_n_s32(0);
    }
    for_taps<(kGroups + kGroupsPerPass - 1) / kGroupsPerPass>([&](auto pass) {
      constexpr int T0 = decltype(pass)::value * kGroupsPerPass;
      constexpr int TN = kGroups - T0 < kGroupsPerPass ? kGroups - T0 : kGroupsPerPass;
      constexpr int Q0 = T0 * D / 4;
      constexpr int QN = ((T0 + TN) * D + 3) / 4 - Q0;
      int16x4_t c[QN];
      coefs.template pass<Q0, QN>(c);
      auto mla = [&](int16x4_t v, auto j, int h) {
        constexpr int J = decltype(j)::value;
        acc[h] = vmlal_lane_s16(acc[h], v, c[J / 4 - Q0], J % 4);
      };
      for_taps<TN>([&](auto tt) {
        constexpr int T = T0 + decltype(tt)::value;
        if constexpr (D == 2) {
          const int16x8x2_t v = vld2q_s16(x + 2 * T);
          mla(vget_low_s16(v.val[0]), std::integral_constant<int, 2 * T>{}, 0);
          mla(vget_high_s16(v.val[0]), std::integral_constant<int, 2 * T>{}, 1);
          mla(vget_low_s16(v.val[1]), std::integral_constant<int, 2 * T + 1>{}, 0);
          mla(vget_high_s16(v.val[1]), std::integral_constant<int, 2 * T + 1>{}, 1);
        } else if constexpr (D == 4) {
          const int16x4x4_t v = vld4_s16(x + 4 * T);
          mla(v.val[0], std::integral_constant<int, 4 * T>{}, 0);
          mla(v.val[1], std::integral_constant<int, 4 * T + 1>{}, 0);
          mla(v.val[2], std::integral_constant<int, 4 * T + 2>{}, 0);
          mla(v.val[3], std::integral_constant<int, 4 * T + 3>{}, 0);
        } else {
          static_assert(D == 6, "decimators by 2, 4 and 6");
          // Pairs (x[6l + 6T + 2r], x[6l + 6T + 2r + 1]) for r = 0..2, l = 0..3,
          // unzipped into taps 6T .. 6T+5 of four outputs.
          // The two groups of four outputs unzipped together: lanes 0-3 of
          // the even and odd vectors are outputs m..m+3, lanes 4-7 m+4..m+7.
          static_assert(H == 2, "two groups of four outputs");
          const uint32x4x3_t v0 = vld3q_u32(reinterpret_cast<const uint32_t*>(x + 6 * T));
          const uint32x4x3_t v1 = vld3q_u32(reinterpret_cast<const uint32_t*>(x + 6 * T + 24));
          for_taps<3>([&](auto r) {
            constexpr int R = decltype(r)::value;
            const int16x8x2_t u =
                vuzpq_s16(vreinterpretq_s16_u32(v0.val[R]), vreinterpretq_s16_u32(v1.val[R]));
            mla(vget_low_s16(u.val[0]), std::integral_constant<int, 6 * T + 2 * R>{}, 0);
            mla(vget_high_s16(u.val[0]), std::integral_constant<int, 6 * T + 2 * R>{}, 1);
            mla(vget_low_s16(u.val[1]), std::integral_constant<int, 6 * T + 2 * R + 1>{}, 0);
            mla(vget_high_s16(u.val[1]), std::integral_constant<int, 6 * T + 2 * R + 1>{}, 1);
          });
        }
      });
    });
    if constexpr (H == 2) {
      vst1q_s16(out + m, vcombine_s16(narrow4(acc[0]), narrow4(acc[1])));
    } else {
      vst1_s16(out + m, narrow4(acc[0]));
    }
  }
  mono_outputs<Mode>(work, m, outs, out);
  return outs;
}

// In the assembly loops below the final (sum + 16384) >> 15 with saturation
// is one rounding narrow (vqrshrn; sqrshrn on A64): it equals the wrapping
// scalar form because no sum of these tables comes within 16384 of the int32
// range (each loop checks its table).
constexpr bool rounding_fits(const int16_t* h, int rows, int n) {
  for (int k = 0; k < rows; ++k) {
    int64_t mag = 0;
    for (int j = 0; j < n; ++j) {
      mag += h[k * n + j] < 0 ? -h[k * n + j] : h[k * n + j];
    }
    if (mag * 32768 + 16384 > INT32_MAX) {
      return false;
    }
  }
  return true;
}
template <int Mode>
constexpr bool kRoundingFits = rounding_fits(RatioGeom<Mode>::coef,
                                             RatioGeom<Mode>::up ? RatioGeom<Mode>::factor : 1,
                                             RatioGeom<Mode>::stored_taps);

#if defined(__arm__)
// The assembly below keeps its own layout (one instruction per line).
// clang-format off
// A32 loops written as inline assembly. Through intrinsics the compiler
// copies by-lane coefficients into d0-d7 tap by tap, adds an address register
// per load and spills accumulators; here the coefficients stay in d0-d7, the
// window pointer walks by post-increment, and 16 outputs share every load.

// One tap of 16 outputs: load 16 window frames (advancing by INC), multiply
// them by coefficient DC[LN] into accumulators A0-A3.
#define A32_TAP16(OP, A0, A1, A2, A3, DC, LN, INC)         \
  "vld1.16 {d8-d11}, [%[x]], " INC "\n\t"                   \
  OP " " A0 ", d8, " DC "[" LN "]\n\t" OP " " A1 ", d9, " DC "[" LN "]\n\t" \
  OP " " A2 ", d10, " DC "[" LN "]\n\t" OP " " A3 ", d11, " DC "[" LN "]\n\t"

// 32 taps of one phase (coefficients in d0-d7) for 16 input frames.
#define A32_PHASE32(A0, A1, A2, A3)                                           \
  A32_TAP16("vmull.s16", A0, A1, A2, A3, "d0", "0", "%[two]")                 \
  ".irp ln, 1, 2, 3\n\t" A32_TAP16("vmlal.s16", A0, A1, A2, A3, "d0", "\\ln", \
                                   "%[two]") ".endr\n\t"                      \
  ".irp dr, d1, d2, d3, d4, d5, d6, d7\n\t"                                   \
  ".irp ln, 0, 1, 2, 3\n\t" A32_TAP16("vmlal.s16", A0, A1, A2, A3, "\\dr", "\\ln", "%[two]") \
  ".endr\n\t.endr\n\t"

// Interpolator by 2 (mono): `groups` groups of 16 input frames, 32 outputs
// each; phase 0 accumulates in q8-q11, phase 1 in q12-q15.
void interp2_a32(const int16_t* x, int32_t groups, int16_t* out) {
  static_assert(kRoundingFits<1>, "rounding narrow equals the scalar rounding");
  const int16_t* c = RatioGeom<1>::coef;
  const int32_t two = 2;
  asm volatile(
      "1:\n\t"
      "vld1.16 {d0-d3}, [%[c]]!\n\t"
      "vld1.16 {d4-d7}, [%[c]]!\n\t" A32_PHASE32("q8", "q9", "q10", "q11")
      "sub %[x], %[x], #64\n\t"
      "vld1.16 {d0-d3}, [%[c]]!\n\t"
      "vld1.16 {d4-d7}, [%[c]]\n\t" A32_PHASE32("q12", "q13", "q14", "q15")
      "sub %[x], %[x], #32\n\t"
      "sub %[c], %[c], #96\n\t"
      "vqrshrn.s32 d0, q8, #15\n\t"
      "vqrshrn.s32 d1, q9, #15\n\t"
      "vqrshrn.s32 d2, q12, #15\n\t"
      "vqrshrn.s32 d3, q13, #15\n\t"
      "vst2.16 {d0-d3}, [%[o]]!\n\t"
      "vqrshrn.s32 d0, q10, #15\n\t"
      "vqrshrn.s32 d1, q11, #15\n\t"
      "vqrshrn.s32 d2, q14, #15\n\t"
      "vqrshrn.s32 d3, q15, #15\n\t"
      "vst2.16 {d0-d3}, [%[o]]!\n\t"
      "subs %[n], %[n], #1\n\t"
      "bne 1b\n\t"
      : [x] "+r"(x), [o] "+r"(out), [n] "+r"(groups), [c] "+r"(c)
      : [two] "r"(two)
      : "cc", "memory", "d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "d8", "d9", "d10", "d11",
        "d16", "d17", "d18", "d19", "d20", "d21", "d22", "d23", "d24", "d25", "d26", "d27", "d28",
        "d29", "d30", "d31");
}

// Decimator by 2 (mono): `groups` groups of 16 outputs. vld4 at window frame
// 4u gives, lane k, frames 4u + 4k + r (r = 0..3): tap 4u + r of the even
// outputs 2k and tap 4u + r - 2 of the odd outputs 2k + 1. Even outputs
// 0-6 / 8-14 accumulate in q12 / q14, odd ones in q13 / q15; the second
// half reads 16 frames further. The last load (u = 8) needs only r = 0, 1:
// the second half takes it two frames earlier (as r = 2, 3), so that no load
// reads past the group's last window.
#define A32_D2_LOAD                         \
  "vld4.16 {d16-d19}, [%[x]], %[eight]\n\t" \
  "vld4.16 {d20-d23}, [%[y]], %[eight]\n\t"
#define A32_D2_HI(OP, DC)                                                                      \
  OP " q12, d16, " DC "[0]\n\t" OP " q14, d20, " DC "[0]\n\t"                                  \
  "vmlal.s16 q12, d17, " DC "[1]\n\tvmlal.s16 q14, d21, " DC "[1]\n\t"                         \
  "vmlal.s16 q12, d18, " DC "[2]\n\tvmlal.s16 q14, d22, " DC "[2]\n\t"                         \
  "vmlal.s16 q12, d19, " DC "[3]\n\tvmlal.s16 q14, d23, " DC "[3]\n\t"                         \
  OP " q13, d18, " DC "[0]\n\t" OP " q15, d22, " DC "[0]\n\t"                                  \
  "vmlal.s16 q13, d19, " DC "[1]\n\tvmlal.s16 q15, d23, " DC "[1]\n\t"
#define A32_D2_LO(DP)                                              \
  "vmlal.s16 q13, d16, " DP "[2]\n\tvmlal.s16 q15, d20, " DP "[2]\n\t" \
  "vmlal.s16 q13, d17, " DP "[3]\n\tvmlal.s16 q15, d21, " DP "[3]\n\t"
#define A32_D2_STEP(DP, DC) A32_D2_LOAD A32_D2_LO(DP) A32_D2_HI("vmlal.s16", DC)

void decim2_a32(const int16_t* x, int32_t groups, int16_t* out) {
  static_assert(kRoundingFits<2>, "rounding narrow equals the scalar rounding");
  static_assert(RatioGeom<2>::stored_taps == 32, "32 taps in d0-d7");
  const int16_t* y = x + 16;
  const int16_t* c = RatioGeom<2>::coef;
  const int32_t eight = 8;
  asm volatile(
      "vld1.16 {d0-d3}, [%[c]]!\n\t"
      "vld1.16 {d4-d7}, [%[c]]\n\t"
      "1:\n\t" A32_D2_LOAD A32_D2_HI("vmull.s16", "d0") A32_D2_STEP("d0", "d1")
          A32_D2_STEP("d1", "d2") A32_D2_STEP("d2", "d3") A32_D2_STEP("d3", "d4")
              A32_D2_STEP("d4", "d5") A32_D2_STEP("d5", "d6") A32_D2_STEP("d6", "d7")
      "vld4.16 {d16-d19}, [%[x]], %[eight]\n\t"
      "sub %[y], %[y], #4\n\t"
      "vld4.16 {d20-d23}, [%[y]], %[eight]\n\t"
      "vmlal.s16 q13, d16, d7[2]\n\tvmlal.s16 q15, d22, d7[2]\n\t"
      "vmlal.s16 q13, d17, d7[3]\n\tvmlal.s16 q15, d23, d7[3]\n\t"
      "sub %[x], %[x], #8\n\t"
      "sub %[y], %[y], #4\n\t"
      "vqrshrn.s32 d16, q12, #15\n\t"
      "vqrshrn.s32 d17, q14, #15\n\t"
      "vqrshrn.s32 d18, q13, #15\n\t"
      "vqrshrn.s32 d19, q15, #15\n\t"
      "vst2.16 {d16-d19}, [%[o]]!\n\t"
      "subs %[n], %[n], #1\n\t"
      "bne 1b\n\t"
      : [x] "+r"(x), [y] "+r"(y), [o] "+r"(out), [n] "+r"(groups), [c] "+r"(c)
      : [eight] "r"(eight)
      : "cc", "memory", "d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "d16", "d17", "d18", "d19",
        "d20", "d21", "d22", "d23", "d24", "d25", "d26", "d27", "d28", "d29", "d30", "d31");
}

// Interpolator by 6 (mono): `groups` groups of 8 input frames, 48 outputs
// each, as two halves of 4 frames. Tap j of 4 frames is d16/d18/d20/d22
// (j = 0..3) or d17/d19/d21/d23 (j = 4..7), from four 8-frame loads one frame
// apart, which also advance the window by the half's 4 frames. The 48
// coefficients do not fit d0-d7: phases 2 and 3 stay in d4-d7, while d0-d3
// hold phases 0 and 1 or 4 and 5 in turn, so each half reloads them once
// (the first half ends with 4 and 5 loaded, which the second half uses
// first). Phases 0-3 accumulate in q12-q15, 4 and 5 in q4 and q5.
#define A32_I6_MLA(OP, DV, LN, DC, ACC) OP " " ACC ", " DV ", " DC "[" LN "]\n\t"
#define A32_I6_TAP4(OP, DV, LN, C0, C1, C2, C3, A0, A1, A2, A3)                       \
  A32_I6_MLA(OP, DV, LN, C0, A0) A32_I6_MLA(OP, DV, LN, C1, A1) A32_I6_MLA(OP, DV, LN, C2, A2) \
  A32_I6_MLA(OP, DV, LN, C3, A3)
#define A32_I6_TAP2(OP, DV, LN, C0, C1, A0, A1) A32_I6_MLA(OP, DV, LN, C0, A0) A32_I6_MLA(OP, DV, LN, C1, A1)
// Four phases whose taps 0-3 are in L0-L3 and taps 4-7 in H0-H3.
#define A32_I6_PASS4(L0, L1, L2, L3, H0, H1, H2, H3, A0, A1, A2, A3)         \
  A32_I6_TAP4("vmull.s16", "d16", "0", L0, L1, L2, L3, A0, A1, A2, A3)       \
  A32_I6_TAP4("vmlal.s16", "d18", "1", L0, L1, L2, L3, A0, A1, A2, A3)       \
  A32_I6_TAP4("vmlal.s16", "d20", "2", L0, L1, L2, L3, A0, A1, A2, A3)       \
  A32_I6_TAP4("vmlal.s16", "d22", "3", L0, L1, L2, L3, A0, A1, A2, A3)       \
  A32_I6_TAP4("vmlal.s16", "d17", "0", H0, H1, H2, H3, A0, A1, A2, A3)       \
  A32_I6_TAP4("vmlal.s16", "d19", "1", H0, H1, H2, H3, A0, A1, A2, A3)       \
  A32_I6_TAP4("vmlal.s16", "d21", "2", H0, H1, H2, H3, A0, A1, A2, A3)       \
  A32_I6_TAP4("vmlal.s16", "d23", "3", H0, H1, H2, H3, A0, A1, A2, A3)
// Two phases from d0-d3 (taps 0-3 in d0 and d2, taps 4-7 in d1 and d3).
#define A32_I6_PASS2(A0, A1)                                   \
  A32_I6_TAP2("vmull.s16", "d16", "0", "d0", "d2", A0, A1)     \
  A32_I6_TAP2("vmlal.s16", "d18", "1", "d0", "d2", A0, A1)     \
  A32_I6_TAP2("vmlal.s16", "d20", "2", "d0", "d2", A0, A1)     \
  A32_I6_TAP2("vmlal.s16", "d22", "3", "d0", "d2", A0, A1)     \
  A32_I6_TAP2("vmlal.s16", "d17", "0", "d1", "d3", A0, A1)     \
  A32_I6_TAP2("vmlal.s16", "d19", "1", "d1", "d3", A0, A1)     \
  A32_I6_TAP2("vmlal.s16", "d21", "2", "d1", "d3", A0, A1)     \
  A32_I6_TAP2("vmlal.s16", "d23", "3", "d1", "d3", A0, A1)
#define A32_I6_LOADS                        \
  "vld1.16 {d16, d17}, [%[x]], %[two]\n\t" \
  "vld1.16 {d18, d19}, [%[x]], %[two]\n\t" \
  "vld1.16 {d20, d21}, [%[x]], %[two]\n\t" \
  "vld1.16 {d22, d23}, [%[x]], %[two]\n\t"
// Phase pairs zipped into 32-bit words (0|1, 2|3, 4|5), stored three ways
// interleaved: frames 0-1, then 2-3 of the half.
#define A32_I6_STORE                                                           \
  "vqrshrn.s32 d16, q12, #15\n\t"                                              \
  "vqrshrn.s32 d17, q13, #15\n\t"                                              \
  "vqrshrn.s32 d18, q14, #15\n\t"                                              \
  "vqrshrn.s32 d19, q15, #15\n\t"                                              \
  "vqrshrn.s32 d20, q4, #15\n\t"                                               \
  "vqrshrn.s32 d21, q5, #15\n\t"                                               \
  "vzip.16 d16, d17\n\t"                                                       \
  "vzip.16 d18, d19\n\t"                                                       \
  "vzip.16 d20, d21\n\t"                                                       \
  "vst3.32 {d16, d18, d20}, [%[o]]!\n\t"                                       \
  "vst3.32 {d17, d19, d21}, [%[o]]!\n\t"

constexpr int32_t kInterp6Frames = 8;  // input frames per group of interp6_asm
void interp6_asm(const int16_t* x, int32_t groups, int16_t* out) {
  static_assert(kRoundingFits<5>, "rounding narrow equals the scalar rounding");
  static_assert(RatioGeom<5>::stored_taps == 8, "8 taps a phase");
  const int16_t* c01 = RatioGeom<5>::coef;
  const int16_t* c23 = c01 + 16;
  const int16_t* c45 = c01 + 32;
  const int32_t two = 2;
  asm volatile(
      "vld1.16 {d0-d3}, [%[c01]]\n\t"
      "vld1.16 {d4-d7}, [%[c23]]\n\t"
      "1:\n\t" A32_I6_LOADS
      A32_I6_PASS4("d0", "d2", "d4", "d6", "d1", "d3", "d5", "d7", "q12", "q13", "q14", "q15")
      "vld1.16 {d0-d3}, [%[c45]]\n\t" A32_I6_PASS2("q4", "q5") A32_I6_STORE A32_I6_LOADS
      A32_I6_PASS4("d0", "d2", "d4", "d6", "d1", "d3", "d5", "d7", "q4", "q5", "q14", "q15")
      "vld1.16 {d0-d3}, [%[c01]]\n\t" A32_I6_PASS2("q12", "q13") A32_I6_STORE
      "subs %[n], %[n], #1\n\t"
      "bne 1b\n\t"
      : [x] "+r"(x), [o] "+r"(out), [n] "+r"(groups)
      : [c01] "r"(c01), [c23] "r"(c23), [c45] "r"(c45), [two] "r"(two)
      : "cc", "memory", "d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "d8", "d9", "d10", "d11",
        "d16", "d17", "d18", "d19", "d20", "d21", "d22", "d23", "d24", "d25", "d26", "d27", "d28",
        "d29", "d30", "d31");
}

// Decimator by 6 as six 8-tap filters: stream r of a block is its frames
// 6n + r, and output m = sum over r and t of h[6t + r] * stream_r[m + t]. The
// streams (per channel) are first split into a stack buffer, then every tap
// is one load of 16 consecutive stream values (16 outputs in lanes).
// Coefficients by stream: kD6Coef[r][t] = h[6t + r].
struct D6Coef {
  int16_t v[48];
};
constexpr D6Coef d6_coef() {
  D6Coef c{};
  for (int r = 0; r < 6; ++r) {
    for (int t = 0; t < 8; ++t) {
      c.v[8 * r + t] = RatioGeom<6>::coef[6 * t + r];
    }
  }
  return c;
}
alignas(16) constexpr D6Coef kD6Coef = d6_coef();

// 8 taps of one stream (coefficients DA: taps 0-3, DB: taps 4-7); the last
// load moves the pointer to the next stream.
#define A32_STREAM8(OP, A0, A1, A2, A3, DA, DB)                         \
  A32_TAP16(OP, A0, A1, A2, A3, DA, "0", "%[two]")                      \
  A32_TAP16("vmlal.s16", A0, A1, A2, A3, DA, "1", "%[two]")             \
  A32_TAP16("vmlal.s16", A0, A1, A2, A3, DA, "2", "%[two]")             \
  A32_TAP16("vmlal.s16", A0, A1, A2, A3, DA, "3", "%[two]")             \
  A32_TAP16("vmlal.s16", A0, A1, A2, A3, DB, "0", "%[two]")             \
  A32_TAP16("vmlal.s16", A0, A1, A2, A3, DB, "1", "%[two]")             \
  A32_TAP16("vmlal.s16", A0, A1, A2, A3, DB, "2", "%[two]")             \
  A32_TAP16("vmlal.s16", A0, A1, A2, A3, DB, "3", "%[next]")
#define A32_L(OP, DA, DB) A32_STREAM8(OP, "q8", "q9", "q10", "q11", DA, DB)
#define A32_R(OP, DA, DB) A32_STREAM8(OP, "q12", "q13", "q14", "q15", DA, DB)

// Outputs per chunk (mono: a whole block), and values per stream in the
// stack buffer: the chunk's outputs plus the 7 later taps, rounded up to whole
// split units of 8.
template <int C>
constexpr int32_t kD6Chunk = C == 1 ? 352 : 128;
template <int C>
constexpr int32_t kD6Stride = kD6Chunk<C> + 8;

// Splits `units` units of 8 stream values (48 * C samples each) from x into
// the 6 * C streams at dst (stream k = C * r + c, stride kD6Stride<C>).
template <int C>
void d6_split(const int16_t* x, int32_t units, int16_t* dst) {
  const int32_t stride = kD6Stride<C> * 2;
  const int32_t back = 6 * C * kD6Stride<C> * 2 - 16;
  if constexpr (C == 1) {
    // vld3 gives frames 3i + r; unzipping two such vectors gives 6i + r and 6i + 3 + r.
    asm volatile(
        "1:\n\t"
        "vld3.16 {d16, d18, d20}, [%[x]]!\n\t"
        "vld3.16 {d17, d19, d21}, [%[x]]!\n\t"
        "vld3.16 {d22, d24, d26}, [%[x]]!\n\t"
        "vld3.16 {d23, d25, d27}, [%[x]]!\n\t"
        "vuzp.16 q8, q11\n\t"
        "vuzp.16 q9, q12\n\t"
        "vuzp.16 q10, q13\n\t"
        "vst1.16 {d16, d17}, [%[d]], %[s]\n\t"
        "vst1.16 {d18, d19}, [%[d]], %[s]\n\t"
        "vst1.16 {d20, d21}, [%[d]], %[s]\n\t"
        "vst1.16 {d22, d23}, [%[d]], %[s]\n\t"
        "vst1.16 {d24, d25}, [%[d]], %[s]\n\t"
        "vst1.16 {d26, d27}, [%[d]], %[s]\n\t"
        "sub %[d], %[d], %[b]\n\t"
        "subs %[n], %[n], #1\n\t"
        "bne 1b\n\t"
        : [x] "+r"(x), [d] "+r"(dst), [n] "+r"(units)
        : [s] "r"(stride), [b] "r"(back)
        : "cc", "memory", "d16", "d17", "d18", "d19", "d20", "d21", "d22", "d23", "d24", "d25",
          "d26", "d27");
  } else {
    // vld3.32 gives frames 3i + r (as L|R words); unzipping words gives
    // frames 6i + r and 6i + 3 + r, unzipping halves splits left and right.
    asm volatile(
        "1:\n\t"
        "vld3.32 {d16, d18, d20}, [%[x]]!\n\t"
        "vld3.32 {d17, d19, d21}, [%[x]]!\n\t"
        "vld3.32 {d22, d24, d26}, [%[x]]!\n\t"
        "vld3.32 {d23, d25, d27}, [%[x]]!\n\t"
        "vld3.32 {d0, d2, d4}, [%[x]]!\n\t"
        "vld3.32 {d1, d3, d5}, [%[x]]!\n\t"
        "vld3.32 {d6, d8, d10}, [%[x]]!\n\t"
        "vld3.32 {d7, d9, d11}, [%[x]]!\n\t"
        "vuzp.32 q8, q11\n\t"
        "vuzp.32 q0, q3\n\t"
        "vuzp.16 q8, q0\n\t"
        "vuzp.16 q11, q3\n\t"
        "vuzp.32 q9, q12\n\t"
        "vuzp.32 q1, q4\n\t"
        "vuzp.16 q9, q1\n\t"
        "vuzp.16 q12, q4\n\t"
        "vuzp.32 q10, q13\n\t"
        "vuzp.32 q2, q5\n\t"
        "vuzp.16 q10, q2\n\t"
        "vuzp.16 q13, q5\n\t"
        "vst1.16 {d16, d17}, [%[d]], %[s]\n\t"
        "vst1.16 {d0, d1}, [%[d]], %[s]\n\t"
        "vst1.16 {d18, d19}, [%[d]], %[s]\n\t"
        "vst1.16 {d2, d3}, [%[d]], %[s]\n\t"
        "vst1.16 {d20, d21}, [%[d]], %[s]\n\t"
        "vst1.16 {d4, d5}, [%[d]], %[s]\n\t"
        "vst1.16 {d22, d23}, [%[d]], %[s]\n\t"
        "vst1.16 {d6, d7}, [%[d]], %[s]\n\t"
        "vst1.16 {d24, d25}, [%[d]], %[s]\n\t"
        "vst1.16 {d8, d9}, [%[d]], %[s]\n\t"
        "vst1.16 {d26, d27}, [%[d]], %[s]\n\t"
        "vst1.16 {d10, d11}, [%[d]], %[s]\n\t"
        "sub %[d], %[d], %[b]\n\t"
        "subs %[n], %[n], #1\n\t"
        "bne 1b\n\t"
        : [x] "+r"(x), [d] "+r"(dst), [n] "+r"(units)
        : [s] "r"(stride), [b] "r"(back)
        : "cc", "memory", "d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "d8", "d9", "d10", "d11",
          "d16", "d17", "d18", "d19", "d20", "d21", "d22", "d23", "d24", "d25", "d26", "d27");
  }
}

// Stereo by 6: `groups` groups of 16 output frames from the streams at x
// (first output's values); left in q8-q11, right in q12-q15.
void d6_filter_stereo(const int16_t* x, int32_t groups, int16_t* out) {
  static_assert(kRoundingFits<6>, "rounding narrow equals the scalar rounding");
  const int16_t* c = kD6Coef.v;
  const int32_t two = 2;
  const int32_t next = kD6Stride<2> * 2 - 14;
  const int32_t back = 12 * kD6Stride<2> * 2 - 32;
  {
    asm volatile(
        "1:\n\t"
        "vld1.16 {d0-d3}, [%[c]]!\n\t"
        "vld1.16 {d4-d7}, [%[c]]!\n\t" A32_L("vmull.s16", "d0", "d1")
            A32_R("vmull.s16", "d0", "d1") A32_L("vmlal.s16", "d2", "d3")
                A32_R("vmlal.s16", "d2", "d3") A32_L("vmlal.s16", "d4", "d5")
                    A32_R("vmlal.s16", "d4", "d5") A32_L("vmlal.s16", "d6", "d7")
                        A32_R("vmlal.s16", "d6", "d7")
        "vld1.16 {d0-d3}, [%[c]]\n\t" A32_L("vmlal.s16", "d0", "d1")
            A32_R("vmlal.s16", "d0", "d1") A32_L("vmlal.s16", "d2", "d3")
                A32_R("vmlal.s16", "d2", "d3")
        "sub %[c], %[c], #64\n\t"
        "sub %[x], %[x], %[back]\n\t"
        "vqrshrn.s32 d0, q8, #15\n\t"
        "vqrshrn.s32 d1, q9, #15\n\t"
        "vqrshrn.s32 d2, q12, #15\n\t"
        "vqrshrn.s32 d3, q13, #15\n\t"
        "vst2.16 {d0-d3}, [%[o]]!\n\t"
        "vqrshrn.s32 d4, q10, #15\n\t"
        "vqrshrn.s32 d5, q11, #15\n\t"
        "vqrshrn.s32 d6, q14, #15\n\t"
        "vqrshrn.s32 d7, q15, #15\n\t"
        "vst2.16 {d4-d7}, [%[o]]!\n\t"
        "subs %[n], %[n], #1\n\t"
        "bne 1b\n\t"
        : [x] "+r"(x), [o] "+r"(out), [n] "+r"(groups), [c] "+r"(c)
        : [two] "r"(two), [next] "r"(next), [back] "r"(back)
        : "cc", "memory", "d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "d8", "d9", "d10",
          "d11", "d16", "d17", "d18", "d19", "d20", "d21", "d22", "d23", "d24", "d25", "d26",
          "d27", "d28", "d29", "d30", "d31");
  }
}

// Mono by 6 with shared loads. A load of the 16 stream values from m0 + u
// holds, in d8-d11, tap u of the four groups of 4 outputs from m0 and tap
// u + 4 of the four groups from m0 - 4, so each load serves two taps: q12-q15
// accumulate the groups from m0 and q11 carries the group before them, which
// is complete after the block and stored with the first three: a block
// stores outputs m0 - 4 .. m0 + 11.
#define A32_SH_U(OPA, DA, DB, U, INC)                                             \
  "vld1.16 {d8-d11}, [%[x]], " INC "\n\t"                                         \
  OPA " q12, d8, " DA "[" U "]\n\t" OPA " q13, d9, " DA "[" U "]\n\t"             \
  OPA " q14, d10, " DA "[" U "]\n\t" OPA " q15, d11, " DA "[" U "]\n\t"           \
  "vmlal.s16 q11, d8, " DB "[" U "]\n\tvmlal.s16 q12, d9, " DB "[" U "]\n\t"      \
  "vmlal.s16 q13, d10, " DB "[" U "]\n\tvmlal.s16 q14, d11, " DB "[" U "]\n\t"
#define A32_SH_STREAM(OP0, DA, DB)                                                \
  A32_SH_U(OP0, DA, DB, "0", "%[two]") A32_SH_U("vmlal.s16", DA, DB, "1", "%[two]") \
  A32_SH_U("vmlal.s16", DA, DB, "2", "%[two]") A32_SH_U("vmlal.s16", DA, DB, "3", "%[next]")
// The six streams of a block with stream macro S, then the narrowing of the
// carry and the first three groups into d16-d19.
#define A32_SH_STREAMS(S)                                                         \
  "vld1.16 {d0-d3}, [%[c]]!\n\t"                                                  \
  "vld1.16 {d4-d7}, [%[c]]!\n\t" S("vmull.s16", "d0", "d1")                       \
  S("vmlal.s16", "d2", "d3") S("vmlal.s16", "d4", "d5") S("vmlal.s16", "d6", "d7") \
  "vld1.16 {d0-d3}, [%[c]]\n\t" S("vmlal.s16", "d0", "d1") S("vmlal.s16", "d2", "d3") \
  "sub %[c], %[c], #64\n\t"                                                       \
  "sub %[x], %[x], %[back]\n\t"                                                   \
  "vqrshrn.s32 d16, q11, #15\n\t"                                                 \
  "vqrshrn.s32 d17, q12, #15\n\t"                                                 \
  "vqrshrn.s32 d18, q13, #15\n\t"                                                 \
  "vqrshrn.s32 d19, q14, #15\n\t"
#define A32_SH_BLOCK                                                              \
  A32_SH_STREAMS(A32_SH_STREAM)                                                   \
  "vst1.16 {d16-d19}, [%[o]]!\n\t"                                                \
  "vmov q11, q15\n\t"
// The carry's last four taps, from the loads of the next block.
#define A32_SH_END_U(DB, U, INC) \
  "vld1.16 {d8}, [%[x]], " INC "\n\tvmlal.s16 q11, d8, " DB "[" U "]\n\t"
#define A32_SH_END(DB)                                                     \
  A32_SH_END_U(DB, "0", "%[two]") A32_SH_END_U(DB, "1", "%[two]")          \
  A32_SH_END_U(DB, "2", "%[two]") A32_SH_END_U(DB, "3", "%[next]")
// Half block: the carry and two groups (12 values per load), nothing left over.
#define A32_SH_HALF_U(OPA, DA, DB, U, INC)                                        \
  "vld1.16 {d8-d10}, [%[x]], " INC "\n\t"                                         \
  OPA " q12, d8, " DA "[" U "]\n\t" OPA " q13, d9, " DA "[" U "]\n\t"             \
  "vmlal.s16 q11, d8, " DB "[" U "]\n\tvmlal.s16 q12, d9, " DB "[" U "]\n\t"      \
  "vmlal.s16 q13, d10, " DB "[" U "]\n\t"
#define A32_SH_HALF(OP0, DA, DB)                                                  \
  A32_SH_HALF_U(OP0, DA, DB, "0", "%[two]") A32_SH_HALF_U("vmlal.s16", DA, DB, "1", "%[two]") \
  A32_SH_HALF_U("vmlal.s16", DA, DB, "2", "%[two]")                               \
  A32_SH_HALF_U("vmlal.s16", DA, DB, "3", "%[next]")

// `blocks` whole blocks of 16 outputs from the streams at x, the first one
// into `first` (16 values; its first four are no outputs), the others from
// out + 12 on; then the end of the call by `tail`: 0 completes the carry
// (outputs up to 16 * blocks), 1 a half block and 2 a whole block, both into
// `spare` (8 or 16 values).
void d6_filter_shared(const int16_t* x, int32_t blocks, int16_t* first, int16_t* out, int32_t tail,
                      int16_t* spare) {
  static_assert(kRoundingFits<6>, "rounding narrow equals the scalar rounding");
  const int16_t* c = kD6Coef.v;
  int16_t* o = first;
  const int32_t two = 2;
  const int32_t next = kD6Stride<1> * 2 - 6;
  const int32_t back = 6 * kD6Stride<1> * 2 - 32;
  asm volatile(
      "cmp %[n], #0\n\t"
      "beq 5f\n\t" A32_SH_BLOCK
      "add %[o], %[out], #24\n\t"
      "subs %[n], %[n], #1\n\t"
      "beq 5f\n\t"
      "1:\n\t" A32_SH_BLOCK
      "subs %[n], %[n], #1\n\t"
      "bne 1b\n\t"
      "5:\n\t"
      "cmp %[tail], #1\n\t"
      "beq 6f\n\t"
      "blt 7f\n\t" A32_SH_STREAMS(A32_SH_STREAM)
      "vst1.16 {d16}, [%[o]]\n\t"
      "vst1.16 {d17-d19}, [%[spare]]!\n\t"
      "mov %[o], %[spare]\n\t"
      "vmov q11, q15\n\t"
      "7:\n\t"
      "vld1.16 {d0-d3}, [%[c]]!\n\t"
      "vld1.16 {d4-d7}, [%[c]]!\n\t" A32_SH_END("d1") A32_SH_END("d3") A32_SH_END("d5")
          A32_SH_END("d7")
      "vld1.16 {d0-d3}, [%[c]]\n\t" A32_SH_END("d1") A32_SH_END("d3")
      "vqrshrn.s32 d16, q11, #15\n\t"
      "vst1.16 {d16}, [%[o]]\n\t"
      "b 8f\n\t"
      "6:\n\t" A32_SH_STREAMS(A32_SH_HALF)
      "vst1.16 {d16}, [%[o]]\n\t"
      "vst1.16 {d17-d18}, [%[spare]]\n\t"
      "8:\n\t"
      : [x] "+r"(x), [o] "+r"(o), [n] "+r"(blocks), [c] "+r"(c), [spare] "+r"(spare)
      : [two] "r"(two), [next] "r"(next), [back] "r"(back), [out] "r"(out), [tail] "r"(tail)
      : "cc", "memory", "d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "d8", "d9", "d10", "d11",
        "d16", "d17", "d18", "d19", "d22", "d23", "d24", "d25", "d26", "d27", "d28", "d29", "d30",
        "d31");
}

// The decimator by 6, mono or stereo, chunk by chunk through the streams.
template <int C>
int32_t decim6_a32(const int16_t* work, int32_t in_frames, int16_t* out) {
  constexpr int K = 6 * C;
  alignas(16) int16_t streams[K * kD6Stride<C>];
  const int32_t outs = in_frames / 6;
  for (int32_t m0 = 0; m0 < outs; m0 += kD6Chunk<C>) {
    const int32_t n = outs - m0 < kD6Chunk<C> ? outs - m0 : kD6Chunk<C>;
    const int16_t* src = work + 6 * C * m0;
    int16_t* o = out + C * m0;
    const int32_t groups = n / 16;
    const int32_t left = n - 16 * groups;
    // Stream values the windows of the chunk read (len), and those the loops
    // read (need): the mono loop ends in a half or a whole block, the stereo
    // one in a whole group; past the block they are zero.
    const int32_t len = n + 7;
    const int32_t need = C == 2        ? (n + 15) / 16 * 16 + 7
                         : left == 0  ? len
                         : left <= 8  ? 16 * groups + 15
                                      : 16 * groups + 23;
    const int32_t want = (need + 7) / 8;
    // Split units that read only frames of the block's windows; the rest
    // (at most two, at the end of the block) from a zero-padded copy of its
    // last frames.
    const int32_t avail = (outs - m0 + 7) / 8;
    const int32_t units = avail < want ? avail : want;
    if (units > 0) {
      d6_split<C>(src, units, streams);
    }
    if (units < want) {
      constexpr int32_t kUnit = 8 * K;
      alignas(16) int16_t tail[2 * kUnit];
      const int32_t from = 8 * units;
      const int32_t copy = K * (len - from);
      std::memcpy(tail, src + K * from, static_cast<std::size_t>(copy) * sizeof(int16_t));
      std::memset(tail + copy, 0,
                  static_cast<std::size_t>((want - units) * kUnit - copy) * sizeof(int16_t));
      d6_split<C>(tail, want - units, streams + from);
    }
    if constexpr (C == 1) {
      // A whole block's outputs m0 - 4 .. m0 + 11 (the first block's from
      // `first`), and the end of the chunk in `spare`.
      int16_t first[16];
      int16_t spare[16];
      const int32_t tail = left == 0 ? 0 : left <= 8 ? 1 : 2;
      d6_filter_shared(streams, groups, first, o, tail, spare);
      if (groups > 0) {
        std::memcpy(o, first + 4, 12 * sizeof(int16_t));
      }
      if (left > 0) {
        std::memcpy(o + 16 * groups, spare, static_cast<std::size_t>(left) * sizeof(int16_t));
      }
    } else {
      if (groups > 0) {
        d6_filter_stereo(streams, groups, o);
      }
      if (left > 0) {
        int16_t tmp[16 * C];
        d6_filter_stereo(streams + 16 * groups, 1, tmp);
        std::memcpy(o + C * 16 * groups, tmp, static_cast<std::size_t>(C * left) * sizeof(int16_t));
      }
    }
  }
  return outs;
}
// clang-format on
#endif

#if defined(__aarch64__)
// Interpolator by 6 (mono) on A64: `groups` groups of 4 input frames, 24
// outputs each. The 48 coefficients stay in v0-v5 (phase k in vk, tap j in
// lane j). Four 8-frame loads one frame apart hold tap j of the 4 frames in
// the low (j = 0..3) or high half (j = 4..7) of v16-v19, and advance the
// window by the group's 4 frames; phase k accumulates in v22 + k. Phase pairs
// are narrowed, zipped into 32-bit words and stored three ways interleaved.
constexpr int32_t kInterp6Frames = 4;  // input frames per group of interp6_asm
void interp6_asm(const int16_t* x, int32_t groups, int16_t* out) {
  static_assert(kRoundingFits<5>, "rounding narrow equals the scalar rounding");
  static_assert(RatioGeom<5>::stored_taps == 8, "8 taps a phase");
  const int16_t* c = RatioGeom<5>::coef;
  const int64_t two = 2;
  // clang-format off
  asm volatile(
        "ld1 {v0.8h, v1.8h, v2.8h}, [%[c]], #48\n\t"
        "ld1 {v3.8h, v4.8h, v5.8h}, [%[c]]\n\t"
        "1:\n\t"
        "ld1 {v16.8h}, [%[x]], %[two]\n\t"
        "ld1 {v17.8h}, [%[x]], %[two]\n\t"
        "ld1 {v18.8h}, [%[x]], %[two]\n\t"
        "ld1 {v19.8h}, [%[x]], %[two]\n\t"
        "smull v22.4s, v16.4h, v0.h[0]\n\t"
        "smull v23.4s, v16.4h, v1.h[0]\n\t"
        "smull v24.4s, v16.4h, v2.h[0]\n\t"
        "smull v25.4s, v16.4h, v3.h[0]\n\t"
        "smull v26.4s, v16.4h, v4.h[0]\n\t"
        "smull v27.4s, v16.4h, v5.h[0]\n\t"
        "smlal v22.4s, v17.4h, v0.h[1]\n\t"
        "smlal v23.4s, v17.4h, v1.h[1]\n\t"
        "smlal v24.4s, v17.4h, v2.h[1]\n\t"
        "smlal v25.4s, v17.4h, v3.h[1]\n\t"
        "smlal v26.4s, v17.4h, v4.h[1]\n\t"
        "smlal v27.4s, v17.4h, v5.h[1]\n\t"
        "smlal v22.4s, v18.4h, v0.h[2]\n\t"
        "smlal v23.4s, v18.4h, v1.h[2]\n\t"
        "smlal v24.4s, v18.4h, v2.h[2]\n\t"
        "smlal v25.4s, v18.4h, v3.h[2]\n\t"
        "smlal v26.4s, v18.4h, v4.h[2]\n\t"
        "smlal v27.4s, v18.4h, v5.h[2]\n\t"
        "smlal v22.4s, v19.4h, v0.h[3]\n\t"
        "smlal v23.4s, v19.4h, v1.h[3]\n\t"
        "smlal v24.4s, v19.4h, v2.h[3]\n\t"
        "smlal v25.4s, v19.4h, v3.h[3]\n\t"
        "smlal v26.4s, v19.4h, v4.h[3]\n\t"
        "smlal v27.4s, v19.4h, v5.h[3]\n\t"
        "smlal2 v22.4s, v16.8h, v0.h[4]\n\t"
        "smlal2 v23.4s, v16.8h, v1.h[4]\n\t"
        "smlal2 v24.4s, v16.8h, v2.h[4]\n\t"
        "smlal2 v25.4s, v16.8h, v3.h[4]\n\t"
        "smlal2 v26.4s, v16.8h, v4.h[4]\n\t"
        "smlal2 v27.4s, v16.8h, v5.h[4]\n\t"
        "smlal2 v22.4s, v17.8h, v0.h[5]\n\t"
        "smlal2 v23.4s, v17.8h, v1.h[5]\n\t"
        "smlal2 v24.4s, v17.8h, v2.h[5]\n\t"
        "smlal2 v25.4s, v17.8h, v3.h[5]\n\t"
        "smlal2 v26.4s, v17.8h, v4.h[5]\n\t"
        "smlal2 v27.4s, v17.8h, v5.h[5]\n\t"
        "smlal2 v22.4s, v18.8h, v0.h[6]\n\t"
        "smlal2 v23.4s, v18.8h, v1.h[6]\n\t"
        "smlal2 v24.4s, v18.8h, v2.h[6]\n\t"
        "smlal2 v25.4s, v18.8h, v3.h[6]\n\t"
        "smlal2 v26.4s, v18.8h, v4.h[6]\n\t"
        "smlal2 v27.4s, v18.8h, v5.h[6]\n\t"
        "smlal2 v22.4s, v19.8h, v0.h[7]\n\t"
        "smlal2 v23.4s, v19.8h, v1.h[7]\n\t"
        "smlal2 v24.4s, v19.8h, v2.h[7]\n\t"
        "smlal2 v25.4s, v19.8h, v3.h[7]\n\t"
        "smlal2 v26.4s, v19.8h, v4.h[7]\n\t"
        "smlal2 v27.4s, v19.8h, v5.h[7]\n\t"
        "sqrshrn v28.4h, v22.4s, #15\n\t"
        "sqrshrn v16.4h, v23.4s, #15\n\t"
        "sqrshrn v29.4h, v24.4s, #15\n\t"
        "sqrshrn v17.4h, v25.4s, #15\n\t"
        "sqrshrn v30.4h, v26.4s, #15\n\t"
        "sqrshrn v18.4h, v27.4s, #15\n\t"
        "zip1 v28.8h, v28.8h, v16.8h\n\t"
        "zip1 v29.8h, v29.8h, v17.8h\n\t"
        "zip1 v30.8h, v30.8h, v18.8h\n\t"
        "st3 {v28.4s, v29.4s, v30.4s}, [%[o]], #48\n\t"
        "subs %w[n], %w[n], #1\n\t"
        "b.ne 1b\n\t"
        : [x] "+r"(x), [o] "+r"(out), [n] "+r"(groups), [c] "+r"(c)
        : [two] "r"(two)
        : "cc", "memory", "v0", "v1", "v2", "v3", "v4", "v5", "v16", "v17", "v18", "v19", "v22",
          "v23", "v24", "v25", "v26", "v27", "v28", "v29", "v30");
  // clang-format on
}
#endif

template <int Mode>
int32_t block_mono(const int16_t* work, int32_t in_frames, int16_t* out) {
  using G = RatioGeom<Mode>;
#if defined(__arm__)
  if constexpr (Mode == 1) {
    const int32_t groups = in_frames / 16;
    if (groups > 0) {
      interp2_a32(work, groups, out);
    }
    return interp_mono<1, 2>(work, in_frames, out, 16 * groups);
  } else if constexpr (Mode == 2) {
    const int32_t groups = in_frames / 32;
    if (groups > 0) {
      decim2_a32(work, groups, out);
    }
    return decim_mono<2>(work, in_frames, out, 16 * groups);
  } else if constexpr (Mode == 6) {
    return decim6_a32<1>(work, in_frames, out);
  }
#endif
  if constexpr (Mode == 5) {
    const int32_t groups = in_frames / kInterp6Frames;
    if (groups > 0) {
      interp6_asm(work, groups, out);
    }
    return interp_mono<5, 1>(work, in_frames, out, kInterp6Frames * groups);
  }
  if constexpr (G::up) {
    return interp_mono < Mode, G::factor == 2 ? 2 : 1 > (work, in_frames, out);
  } else {
    return decim_mono<Mode>(work, in_frames, out);
  }
}

template <int Mode>
int32_t block_stereo(const int16_t* work, int32_t in_frames, int16_t* out) {
  using G = RatioGeom<Mode>;
  if constexpr (G::up && G::factor != 6) {
    return interp_stereo<Mode>(work, in_frames, out);
  } else {
    const int32_t outs = G::up ? in_frames * G::factor : in_frames / G::factor;
    stereo_outputs<Mode>(work, 0, outs, out);
    return outs;
  }
}

// Stereo of the 1:2, 1:6 and 2:1 kernels runs channel by channel through the
// mono loop (ratio_stage.h), which counts fewer instructions than the
// de-interleaving loops; so does 6:1 on A64, while on ARMv7-A its streams
// split both channels at once.
constexpr RatioBlockFn kStereo2 = staged_stereo_block<2, block_mono<2>>;
#if defined(__aarch64__)
constexpr RatioBlockFn kStereo6 = staged_stereo_block<6, block_mono<6>>;
#else
constexpr RatioBlockFn kStereo6 = decim6_a32<2>;
#endif

// 32 values a step (two 16-value loads and stores on A32, one 32-value load
// and store on A64), then 8 at a time and the last few one by one.
void stage_block_neon(int16_t* dst, const int16_t* src, int32_t values) {
  int32_t steps = values / 32;
  if (steps > 0) {
#if defined(__aarch64__)
    asm volatile(
        "1:\n\t"
        "ld1 {v16.8h, v17.8h, v18.8h, v19.8h}, [%[s]], #64\n\t"
        "st1 {v16.8h, v17.8h, v18.8h, v19.8h}, [%[d]], #64\n\t"
        "subs %w[n], %w[n], #1\n\t"
        "b.ne 1b\n\t"
        : [s] "+r"(src), [d] "+r"(dst), [n] "+r"(steps)
        :
        : "cc", "memory", "v16", "v17", "v18", "v19");
#else
    asm volatile(
        "1:\n\t"
        "vld1.16 {d16-d19}, [%[s]]!\n\t"
        "vld1.16 {d20-d23}, [%[s]]!\n\t"
        "vst1.16 {d16-d19}, [%[d]]!\n\t"
        "vst1.16 {d20-d23}, [%[d]]!\n\t"
        "subs %[n], %[n], #1\n\t"
        "bne 1b\n\t"
        : [s] "+r"(src), [d] "+r"(dst), [n] "+r"(steps)
        :
        : "cc", "memory", "d16", "d17", "d18", "d19", "d20", "d21", "d22", "d23");
#endif
  }
  int32_t v = 0;
  const int32_t rest = values % 32;
  for (; v + 8 <= rest; v += 8) {
    vst1q_s16(dst + v, vld1q_s16(src + v));
  }
  for (; v < rest; ++v) {
    dst[v] = src[v];
  }
}

const RatioBlockSet kNeonSet = {
    {
        {nullptr, nullptr},
        {block_mono<1>, staged_stereo_block<1, block_mono<1>>},
        {block_mono<2>, kStereo2},
        {block_mono<3>, block_stereo<3>},
        {block_mono<4>, block_stereo<4>},
        {block_mono<5>, staged_stereo_block<5, block_mono<5>>},
        {block_mono<6>, kStereo6},
    },
    stage_block_neon,
};

}  // namespace

MULO_RES_REGISTER_FORM_SET(RatioBlockSet, kFormNeon, kNeonSet)

}  // namespace res
