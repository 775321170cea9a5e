// SPDX-License-Identifier: MIT
// AVX2 form of the integer-ratio block functions (this unit alone is compiled
// with -mavx2; a converter uses it only when the CPU reports AVX2).
//
// Same arithmetic as the scalar form: exact 16 x 16 products summed in 32-bit
// lanes by pairwise multiply-adds, eight outputs reduced together, then
// (sum + 16384) >> 15 with wrap-around and saturating narrowing to int16.
// Rows of 16 or more taps take one 256-bit multiply-add per 16 taps; 8-tap
// phases pair two phases of the same window in one 256-bit step. Stereo frames
// are regrouped in pairs (L L R R) and met by pair coefficient rows, so each
// multiply-add yields a left and a right partial sum.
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

using simd::load128;
using simd::load256;
using simd::reduce8;
using simd::round_pack8;
using simd::store_part;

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
    __m256i part[8];
    for (int g = 0; g < 8; ++g) {
      const int32_t oo = (!clamp || o + g < outs) ? o + g : outs - 1;
      part[g] = dot_mono<N>(work + A::window(oo), G::coef + A::row(oo) * N);
    }
    return reduce8(part);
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

template <int Mode, int C>
int32_t block(const int16_t* work, int32_t in_frames, int16_t* out) {
  using G = RatioGeom<Mode>;
  constexpr int kFrames = 8 / C;  // output frames per group
  const int32_t outs = G::up ? in_frames * G::factor : in_frames / G::factor;
  int32_t o = 0;
  if constexpr (G::up) {
    constexpr int F = frames_per_group<G::factor>();
    constexpr int kOuts = F * G::factor;
    for (int32_t i = 0; i + F <= in_frames; i += F, o += kOuts) {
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

// Stereo of the 1:2, 2:1 and 1:6 kernels runs channel by channel through the
// mono loop (ratio_stage.h), fewer instructions than the pair rows; the other
// kernels keep the pair rows, which are cheaper for them.
const RatioBlockSet kAvx2Set = {{
    {nullptr, nullptr},
    {block<1, 1>, staged_stereo_block<1, block<1, 1>>},
    {block<2, 1>, staged_stereo_block<2, block<2, 1>>},
    {block<3, 1>, block<3, 2>},
    {block<4, 1>, block<4, 2>},
    {block<5, 1>, staged_stereo_block<5, block<5, 1>>},
    {block<6, 1>, block<6, 2>},
}};

}  // namespace

const RatioBlockSet* ratio_blocks_avx2() { return &kAvx2Set; }

}  // namespace res
