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
// assembly (ratio_blocks_neon_a32.cpp): 16 outputs per load (the 1:6 loop: 24 outputs per 4
// input frames), coefficients kept in d0-d7, and the 6:1 input split into six
// streams of every sixth frame first, so that the decimator runs as six short
// filters over consecutive values. On A64 the 1:6 mono loop is inline
// assembly too (ratio_blocks_neon_a64.cpp), its 48 coefficients held in v0-v5.
//
// Self-contained but for the internal-linkage helpers of core/simd/ (each
// unit compiles its own copy with its own flags).
#include <cstring>
#include <type_traits>
#include <utility>

#include "core/simd/res_simd_neon.h"
#include "ratio/ratio_block_addr.h"
#include "ratio/ratio_engine.h"
#include "ratio/ratio_neon_asm.h"
#include "ratio/ratio_stage.h"

namespace res {
namespace {

using namespace simd;  // the helpers of core/simd/
#if defined(__arm__)
using neon_asm::decim2_a32;
using neon_asm::decim6_a32;
using neon_asm::interp2_a32;
#endif
using neon_asm::interp6_asm;
using neon_asm::kInterp6Frames;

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
