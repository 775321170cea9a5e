// SPDX-License-Identifier: MIT
// SSE2 form of the integer-ratio block functions.
//
// Each output is a dot product across the taps with pairwise multiply-adds
// (16 x 16 -> 32-bit, exact); four outputs are reduced together and rounded,
// shifted and saturated exactly as the scalar form does: (sum + 16384) >> 15
// with 32-bit wrap-around, then saturating narrowing to int16. Stereo frames
// of the 8-tap interpolators are handled without shuffles: spread coefficient
// rows hold each tap next to a zero, so one multiply-add over interleaved
// samples gives one channel; the other kernels take stereo one channel at a
// time through the mono loop.
//
// Self-contained but for the internal-linkage helpers of core/simd/, so no
// function compiled here can stand in for a baseline one.
#include <emmintrin.h>

#include <cstring>

#include "core/simd/res_simd_sse2.h"
#include "ratio/ratio_block_addr.h"
#include "ratio/ratio_engine.h"
#include "ratio/ratio_stage.h"

namespace res {
namespace {

using namespace simd;  // the helpers of core/simd/

// Partial sums (4 lanes) of one mono output over N taps (N a multiple of 8).
template <int N>
inline __m128i dot_mono(const int16_t* x, const int16_t* h) {
  __m128i acc = _mm_madd_epi16(load128(x), load128(h));
  for (int t = 8; t < N; t += 8) {
    acc = _mm_add_epi32(acc, _mm_madd_epi16(load128(x + t), load128(h + t)));
  }
  return acc;
}

// Partial sums of both channels of one stereo output frame over N taps.
template <int N>
inline void dot_stereo(const int16_t* x, const int16_t* hl, const int16_t* hr, __m128i& l,
                       __m128i& r) {
  __m128i v = load128(x);
  l = _mm_madd_epi16(v, load128(hl));
  r = _mm_madd_epi16(v, load128(hr));
  for (int t = 8; t < 2 * N; t += 8) {
    v = load128(x + t);
    l = _mm_add_epi32(l, _mm_madd_epi16(v, load128(hl + t)));
    r = _mm_add_epi32(r, _mm_madd_epi16(v, load128(hr + t)));
  }
}

// Mono: eight outputs per step (two groups of four), a partial group at the end.
template <int Mode>
int32_t block_mono(const int16_t* work, int32_t in_frames, int16_t* out) {
  using G = RatioGeom<Mode>;
  using A = Addr<Mode, 1>;
  constexpr int N = G::stored_taps;
  const int32_t outs = G::up ? in_frames * G::factor : in_frames / G::factor;
  for (int32_t o = 0; o < outs; o += 8) {
    __m128i part[8];
    for (int g = 0; g < 8; ++g) {
      const int32_t oo = o + g < outs ? o + g : outs - 1;
      part[g] = dot_mono<N>(work + A::window(oo), G::coef + A::row(oo) * N);
    }
    const __m128i lo = round_q15(reduce4(part[0], part[1], part[2], part[3]));
    const __m128i hi = round_q15(reduce4(part[4], part[5], part[6], part[7]));
    const int32_t left = outs - o;
    store_part(out + o, _mm_packs_epi32(lo, hi), left < 8 ? static_cast<int>(left) : 8);
  }
  return outs;
}

// Stereo: four output frames (eight values) per step.
template <int Mode>
int32_t block_stereo(const int16_t* work, int32_t in_frames, int16_t* out) {
  using G = RatioGeom<Mode>;
  using A = Addr<Mode, 2>;
  using S = RatioSpread<Mode>;
  constexpr int N = G::stored_taps;
  const int32_t outs = G::up ? in_frames * G::factor : in_frames / G::factor;
  for (int32_t o = 0; o < outs; o += 4) {
    __m128i l[4], r[4];
    for (int g = 0; g < 4; ++g) {
      const int32_t oo = o + g < outs ? o + g : outs - 1;
      const SpreadCoefs<N>& row = S::value.row[A::row(oo)];
      dot_stereo<N>(work + A::window(oo), row.left, row.right, l[g], r[g]);
    }
    const __m128i ls = round_q15(reduce4(l[0], l[1], l[2], l[3]));
    const __m128i rs = round_q15(reduce4(r[0], r[1], r[2], r[3]));
    const __m128i frames = _mm_packs_epi32(_mm_unpacklo_epi32(ls, rs), _mm_unpackhi_epi32(ls, rs));
    const int32_t left = outs - o;
    store_part(out + 2 * o, frames, left < 4 ? static_cast<int>(2 * left) : 8);
  }
  return outs;
}

// Stereo of the kernels with long rows runs channel by channel through the
// mono loop (ratio_stage.h): the spread rows waste half of every multiply-add
// on the zeros. The 8-tap interpolators keep the spread rows, which are
// cheaper for them.
const RatioBlockSet kSse2Set = {
    {
        {nullptr, nullptr},
        {block_mono<1>, staged_stereo_block<1, block_mono<1>>},
        {block_mono<2>, staged_stereo_block<2, block_mono<2>>},
        {block_mono<3>, block_stereo<3>},
        {block_mono<4>, staged_stereo_block<4, block_mono<4>>},
        {block_mono<5>, block_stereo<5>},
        {block_mono<6>, staged_stereo_block<6, block_mono<6>>},
    },
    stage_block_copy,
};

}  // namespace

MULO_RES_REGISTER_FORM_SET(RatioBlockSet, kFormSse2, kSse2Set)

}  // namespace res
