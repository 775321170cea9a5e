// SPDX-License-Identifier: MIT
// AVX2 form of the integer-ratio block functions (this unit alone is compiled
// with -mavx2; a converter uses it only when the CPU reports AVX2).
//
// Same arithmetic as the scalar form: exact 16 x 16 products summed in 32-bit
// lanes by pairwise multiply-adds, then (sum + 16384) >> 15 with wrap-around
// and saturating narrowing to int16. Three layouts:
// - one output per vector (the general loop): rows of 16 or more taps take
//   one 256-bit multiply-add per 16 taps and eight outputs are reduced
//   together; 8-tap phases pair two phases of the same window in one step.
// - outputs in lanes (1:2): each 32-bit lane is one output, and a
//   multiply-add of the samples against a broadcast tap pair advances eight
//   outputs by two taps, with no reduction at the end.
// - stereo frames regrouped in pairs (L L R R) and met by pair coefficient
//   rows, so each multiply-add yields a left and a right partial sum; the
//   stereo decimators regroup a copy of the block once.
// Other stereo kernels run channel by channel through the mono ones.
// Which layout serves which kernel is what measured fastest (see the table at
// the end).
//
// Self-contained but for the internal-linkage helpers of core/simd/, so no
// function compiled with AVX2 can stand in for a baseline one.
#include <immintrin.h>

#include <cstring>

#include "core/simd/res_simd_avx2.h"
#include "ratio/ratio_block_addr.h"
#include "ratio/ratio_engine.h"
#include "ratio/ratio_stage.h"

namespace res {
namespace {

using namespace simd;  // the helpers of core/simd/

// Partial sums of one mono output over N taps, N a multiple of 16.
template <int N>
inline __m256i dot_mono(const int16_t* x, const int16_t* h) {
  __m256i acc = _mm256_madd_epi16(load256(x), load256(h));
  for (int t = 16; t < N; t += 16) {
    acc = _mm256_add_epi32(acc, _mm256_madd_epi16(load256(x + t), load256(h + t)));
  }
  return acc;
}

// Eight mono outputs starting at output o; `clamp` repeats the last output
// for the lanes past the end of the block.
template <int Mode, bool clamp>
inline __m256i mono_group(const int16_t* work, int32_t o, int32_t outs) {
  using G = RatioGeom<Mode>;
  using A = Addr<Mode, 1>;
  constexpr int N = G::stored_taps;
  if constexpr (N % 16 == 0) {
    // Each pair of outputs is folded as soon as it is summed: summing all
    // eight first keeps more partial sums alive than there are registers.
    __m256i h[4];
    for (int q = 0; q < 4; ++q) {
      const int32_t o0 = (!clamp || o + 2 * q < outs) ? o + 2 * q : outs - 1;
      const int32_t o1 = (!clamp || o + 2 * q + 1 < outs) ? o + 2 * q + 1 : outs - 1;
      h[q] = _mm256_hadd_epi32(dot_mono<N>(work + A::window(o0), G::coef + A::row(o0) * N),
                               dot_mono<N>(work + A::window(o1), G::coef + A::row(o1) * N));
    }
    // a: outputs 0..3 summed over each 128-bit half; b: outputs 4..7.
    const __m256i a = _mm256_hadd_epi32(h[0], h[1]);
    const __m256i b = _mm256_hadd_epi32(h[2], h[3]);
    return _mm256_add_epi32(_mm256_permute2x128_si256(a, b, 0x20),
                            _mm256_permute2x128_si256(a, b, 0x31));
  } else {
    // 8-tap phases: outputs 2g and 2g+1 are phases k and k+1 of one window
    // (the phase count is even), whose rows lie next to each other.
    static_assert(N == 8 && G::up && G::factor % 2 == 0, "8-tap rows come in phase pairs");
    __m256i part[4];
    for (int g = 0; g < 4; ++g) {
      const int32_t oo = (!clamp || o + 2 * g < outs) ? o + 2 * g : outs - 2;
      const __m256i win = _mm256_broadcastsi128_si256(load128(work + A::window(oo)));
      part[g] = _mm256_madd_epi16(win, load256(G::coef + A::row(oo) * N));
    }
    // hadd pairs lanes within each half: the result is [s0 s2 s4 s6 | s1 s3 s5 s7].
    const __m256i a =
        _mm256_hadd_epi32(_mm256_hadd_epi32(part[0], part[1]), _mm256_hadd_epi32(part[2], part[3]));
    return _mm256_permutevar8x32_epi32(a, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
  }
}

// Interpolators walk whole frames: a group of F input frames makes F * P
// outputs, a multiple of eight, with every window and row known at compile
// time. Decimators walk their outputs. What is left at the end of a block
// goes through the clamped group.
template <int P>
constexpr int frames_per_group() {
  return P == 2 ? 4 : P == 4 ? 2 : 4;
}

// Regroups each pair of stereo frames L(t) R(t) L(t+1) R(t+1) as
// L(t) L(t+1) R(t) R(t+1), for the pair coefficient rows.
inline __m256i pair_frames(__m256i v) {
  const __m256i m = _mm256_setr_epi8(0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15, 0, 1, 4,
                                     5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15);
  return _mm256_shuffle_epi8(v, m);
}

// Partial sums of one stereo output frame: lanes alternate left and right.
template <int N>
inline __m256i dot_pairs(const int16_t* x, const int16_t* hp) {
  __m256i acc = _mm256_madd_epi16(pair_frames(load256(x)), load256(hp));
  for (int t = 16; t < 2 * N; t += 16) {
    acc = _mm256_add_epi32(acc, _mm256_madd_epi16(pair_frames(load256(x + t)), load256(hp + t)));
  }
  return acc;
}

// Four stereo output frames from their alternating partial sums q0..q3:
// [L0 R0 L1 R1 L2 R2 L3 R3].
inline __m256i reduce_pairs4(const __m256i* q) {
  const __m256i a =
      _mm256_add_epi32(_mm256_unpacklo_epi64(q[0], q[1]), _mm256_unpackhi_epi64(q[0], q[1]));
  const __m256i b =
      _mm256_add_epi32(_mm256_unpacklo_epi64(q[2], q[3]), _mm256_unpackhi_epi64(q[2], q[3]));
  return _mm256_add_epi32(_mm256_permute2x128_si256(a, b, 0x20),
                          _mm256_permute2x128_si256(a, b, 0x31));
}

template <int Mode, bool clamp>
inline __m256i stereo_group(const int16_t* work, int32_t o, int32_t outs) {
  using G = RatioGeom<Mode>;
  using A = Addr<Mode, 2>;
  using S = RatioSpread<Mode>;
  constexpr int N = G::stored_taps;
  __m256i part[4];
  for (int g = 0; g < 4; ++g) {
    const int32_t oo = (!clamp || o + g < outs) ? o + g : outs - 1;
    part[g] = dot_pairs<N>(work + A::window(oo), S::value.pair[A::row(oo)].v);
  }
  return reduce_pairs4(part);
}

// Eight output values at a time: eight mono outputs or four stereo frames.
template <int Mode, int C, bool clamp>
inline __m256i group8(const int16_t* work, int32_t o, int32_t outs) {
  if constexpr (C == 1) {
    return mono_group<Mode, clamp>(work, o, outs);
  } else {
    return stereo_group<Mode, clamp>(work, o, outs);
  }
}

// Outputs from output `o` to the end of the block, eight values at a time.
template <int Mode, int C>
int32_t block_from(const int16_t* work, int32_t in_frames, int32_t o, int16_t* out) {
  using G = RatioGeom<Mode>;
  constexpr int kFrames = 8 / C;  // output frames per group
  const int32_t outs = G::up ? in_frames * G::factor : in_frames / G::factor;
  if constexpr (G::up) {
    constexpr int F = frames_per_group<G::factor>();
    constexpr int kOuts = F * G::factor;
    for (int32_t i = o / G::factor; i + F <= in_frames; i += F, o += kOuts) {
      for (int g = 0; g < kOuts / kFrames; ++g) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + C * (o + kFrames * g)),
                         round_pack8(group8<Mode, C, false>(work + C * i, kFrames * g, kOuts)));
      }
    }
  }
  for (; o + kFrames <= outs; o += kFrames) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + C * o),
                     round_pack8(group8<Mode, C, false>(work, o, outs)));
  }
  if (o < outs) {
    store_part(out + C * o, round_pack8(group8<Mode, C, true>(work, o, outs)),
               static_cast<int>(C * (outs - o)));
  }
  return outs;
}

template <int Mode, int C>
int32_t block(const int16_t* work, int32_t in_frames, int16_t* out) {
  return block_from<Mode, C>(work, in_frames, 0, out);
}

// Outputs in lanes (1:2). A 32-bit lane of the samples from frame j holds the
// frames j + 2l and j + 2l + 1; its multiply-add with the broadcast tap pair
// (h[j], h[j+1]) is the partial sum of those two taps for the window that
// starts at frame 2l. Loading from frame j + 1 gives the windows at odd
// frames. So one load feeds both phases, and a tile of 16 input frames (32
// outputs) needs two multiply-adds per output and no reduction.

// Tap pair (h[2m], h[2m+1]) of a row as one 32-bit word, for broadcasting.
template <int N>
struct TapPairs {
  int32_t w[N / 2];
};

template <int N>
constexpr TapPairs<N> tap_pairs(const int16_t* h) {
  TapPairs<N> t{};
  for (int m = 0; m < N / 2; ++m) {
    const uint32_t lo = static_cast<uint16_t>(h[2 * m]);
    const uint32_t hi = static_cast<uint16_t>(h[2 * m + 1]);
    t.w[m] = static_cast<int32_t>(lo | (hi << 16));
  }
  return t;
}

template <int Mode, int Row>
struct RowPairs {
  static constexpr int n = RatioGeom<Mode>::stored_taps;
  static constexpr TapPairs<n> value = tap_pairs<n>(RatioGeom<Mode>::coef + Row * n);
};

inline __m256i round_q15x8(__m256i s) {
  return _mm256_srai_epi32(_mm256_add_epi32(s, _mm256_set1_epi32(16384)), 15);
}

// Writes the 32 outputs of a 16-frame tile in stream order: e0/o0 are phase 0
// of the windows at even/odd frames, e1/o1 phase 1.
inline void store_up2_tile(__m256i e0, __m256i o0, __m256i e1, __m256i o1, int16_t* out) {
  e0 = round_q15x8(e0);
  o0 = round_q15x8(o0);
  e1 = round_q15x8(e1);
  o1 = round_q15x8(o1);
  const __m256i a = _mm256_unpacklo_epi32(e0, e1);  // per half: frames 2k (p0 p1), k = 0, 1
  const __m256i b = _mm256_unpacklo_epi32(o0, o1);  // frames 2k + 1
  const __m256i c = _mm256_unpackhi_epi32(e0, e1);  // k = 2, 3
  const __m256i d = _mm256_unpackhi_epi32(o0, o1);
  const __m256i f01 = _mm256_packs_epi32(_mm256_unpacklo_epi64(a, b), _mm256_unpackhi_epi64(a, b));
  const __m256i f23 = _mm256_packs_epi32(_mm256_unpacklo_epi64(c, d), _mm256_unpackhi_epi64(c, d));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(f01, f23, 0x20));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16),
                      _mm256_permute2x128_si256(f01, f23, 0x31));
}

// Mono 1:2: two tiles at a time (each coefficient vector serves four
// multiply-adds), then single tiles, then the general loop for the last
// frames.
int32_t up2_lanes(const int16_t* work, int32_t in_frames, int16_t* out) {
  constexpr int kPairs = RatioGeom<1>::taps / 2;
  const int32_t* c0 = RowPairs<1, 0>::value.w;
  const int32_t* c1 = RowPairs<1, 1>::value.w;
  int32_t i = 0;
  for (; i + 32 <= in_frames; i += 32) {
    const int16_t* x = work + i;
    __m256i ae0 = _mm256_setzero_si256(), ao0 = ae0, ae1 = ae0, ao1 = ae0;
    __m256i be0 = ae0, bo0 = ae0, be1 = ae0, bo1 = ae0;
    for (int m = 0; m < kPairs; ++m) {
      const int j = 2 * m;
      const __m256i k0 = _mm256_set1_epi32(c0[m]);
      const __m256i k1 = _mm256_set1_epi32(c1[m]);
      const __m256i xa = load256(x + j);
      const __m256i xb = load256(x + j + 1);
      const __m256i xc = load256(x + j + 16);
      const __m256i xd = load256(x + j + 17);
      ae0 = _mm256_add_epi32(ae0, _mm256_madd_epi16(xa, k0));
      ao0 = _mm256_add_epi32(ao0, _mm256_madd_epi16(xb, k0));
      ae1 = _mm256_add_epi32(ae1, _mm256_madd_epi16(xa, k1));
      ao1 = _mm256_add_epi32(ao1, _mm256_madd_epi16(xb, k1));
      be0 = _mm256_add_epi32(be0, _mm256_madd_epi16(xc, k0));
      bo0 = _mm256_add_epi32(bo0, _mm256_madd_epi16(xd, k0));
      be1 = _mm256_add_epi32(be1, _mm256_madd_epi16(xc, k1));
      bo1 = _mm256_add_epi32(bo1, _mm256_madd_epi16(xd, k1));
    }
    store_up2_tile(ae0, ao0, ae1, ao1, out + 2 * i);
    store_up2_tile(be0, bo0, be1, bo1, out + 2 * i + 32);
  }
  for (; i + 16 <= in_frames; i += 16) {
    const int16_t* x = work + i;
    __m256i e0 = _mm256_setzero_si256(), o0 = e0, e1 = e0, o1 = e0;
    for (int m = 0; m < kPairs; ++m) {
      const __m256i k0 = _mm256_set1_epi32(c0[m]);
      const __m256i k1 = _mm256_set1_epi32(c1[m]);
      const __m256i xa = load256(x + 2 * m);
      const __m256i xb = load256(x + 2 * m + 1);
      e0 = _mm256_add_epi32(e0, _mm256_madd_epi16(xa, k0));
      o0 = _mm256_add_epi32(o0, _mm256_madd_epi16(xb, k0));
      e1 = _mm256_add_epi32(e1, _mm256_madd_epi16(xa, k1));
      o1 = _mm256_add_epi32(o1, _mm256_madd_epi16(xb, k1));
    }
    store_up2_tile(e0, o0, e1, o1, out + 2 * i);
  }
  return block_from<1, 1>(work, in_frames, 2 * i, out);
}

// Stereo through a mono block function, one channel at a time: the frames a
// chunk reads are split into one buffer per channel with byte shuffles, the
// mono function runs on each, and the results are interleaved again.

inline void join_channels(const int16_t* l, const int16_t* r, int32_t frames, int16_t* dst) {
  int32_t f = 0;
  for (; f + 16 <= frames; f += 16) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(l + f));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r + f));
    const __m256i lo = _mm256_unpacklo_epi16(a, b);  // frames 0..3 | 8..11
    const __m256i hi = _mm256_unpackhi_epi16(a, b);  // frames 4..7 | 12..15
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 2 * f),
                        _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 2 * f + 16),
                        _mm256_permute2x128_si256(lo, hi, 0x31));
  }
  join_frames(l + f, r + f, frames - f, dst + 2 * f);
}

// Input frames per chunk: 512, whole groups of eight outputs for a decimator.
template <int Mode, RatioBlockFn Mono>
constexpr RatioBlockFn kStaged =
    staged_stereo_block<Mode, Mono,
                        RatioGeom<Mode>::up ? 512 : 512 - 512 % (8 * RatioGeom<Mode>::factor),
                        simd::split_stereo, join_channels>;

// Stereo decimators over a pre-paired copy of the block. Every window of a
// stereo decimator starts at an even frame (the block holds whole output
// periods and D is even) and reads 16-value steps, so regrouping the frames in
// pairs (L L R R) once, instead of in every window that reads them, gives the
// same vectors with one shuffle per eight frames.

// Hides a pointer's value from the compiler: without it, the compiler keeps
// the vectors that the next group's windows load again in registers across
// the loop, and spills the rest, which is slower than loading them.
inline const int16_t* opaque(const int16_t* p) {
  __asm__("" : "+r"(p));
  return p;
}

template <int Mode>
int32_t paired_decimate(const int16_t* work, int32_t in_frames, int16_t* out) {
  using G = RatioGeom<Mode>;
  using S = RatioSpread<Mode>;
  constexpr int N = G::stored_taps;
  constexpr int D = G::factor;
  static_assert(!G::up && D % 2 == 0 && N % 8 == 0, "pairs of frames never straddle a window");
  const int32_t outs = in_frames / D;
  if (outs == 0) {
    return 0;
  }
  alignas(32) int16_t buf[2 * (RES_MAX_BLOCK_FRAMES + N)];
  // The windows read frames 0 .. (outs - 1) * D + N - 1, an even count.
  const int32_t frames = (outs - 1) * D + N;
  int32_t f = 0;
  for (; f + 8 <= frames; f += 8) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(buf + 2 * f), pair_frames(load256(work + 2 * f)));
  }
  for (; f < frames; f += 2) {
    buf[2 * f] = work[2 * f];
    buf[2 * f + 1] = work[2 * f + 2];
    buf[2 * f + 2] = work[2 * f + 1];
    buf[2 * f + 3] = work[2 * f + 3];
  }
  const int16_t* hp = S::value.pair[0].v;
  int32_t o = 0;
  for (; o + 4 <= outs; o += 4) {
    const int16_t* x = opaque(buf + 2 * D * o);
    __m256i part[4];
    for (int g = 0; g < 4; ++g) {
      part[g] = dot_mono<2 * N>(x + 2 * D * g, hp);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * o), round_pack8(reduce_pairs4(part)));
  }
  if (o < outs) {
    __m256i part[4];
    for (int g = 0; g < 4; ++g) {
      const int32_t oo = o + g < outs ? o + g : outs - 1;
      part[g] = dot_mono<2 * N>(buf + 2 * D * oo, hp);
    }
    store_part(out + 2 * o, round_pack8(reduce_pairs4(part)), static_cast<int>(2 * (outs - o)));
  }
  return outs;
}

// Chosen by timing on one pinned core, blocks of 2048 frames: the
// outputs-in-lanes 1:2 loop beats the general loop (mono and, through the
// channel buffers, stereo); the 2:1 and 6:1 decimators keep the general loop,
// which measured faster than outputs in lanes (for 6:1 the windows must be
// split into three interleaved pair streams first); their stereo runs over a
// pre-paired copy. The 1:6 stereo runs channel by channel; the 8-tap 1:4 and
// the 4:1 keep the pair rows.
const RatioBlockSet kAvx2Set = {
    {
        {nullptr, nullptr},
        {up2_lanes, kStaged<1, up2_lanes>},
        {block<2, 1>, paired_decimate<2>},
        {block<3, 1>, block<3, 2>},
        {block<4, 1>, block<4, 2>},
        {block<5, 1>, kStaged<5, block<5, 1>>},
        {block<6, 1>, paired_decimate<6>},
    },
    stage_block_copy,
};

}  // namespace

MULO_RES_REGISTER_FORM_SET(RatioBlockSet, kFormAvx2, kAvx2Set)

}  // namespace res
