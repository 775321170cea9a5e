// NEON form of the integer-ratio block functions (ARMv7-A; this unit is
// compiled with -mfpu=neon).
//
// Same arithmetic as the scalar form: exact 16 x 16 -> 32-bit products summed
// in 32-bit lanes (vmull/vmlal), four outputs reduced together, then
// (sum + 16384) >> 15 with wrap-around and saturating narrowing to int16.
// Stereo frames are split into channels by the de-interleaving loads.
//
// Self-contained but for the internal-linkage helpers of core/simd/ (each
// unit compiles its own copy with its own flags).
#if defined(__arm__) && !defined(__ARM_NEON)
#error "this unit needs NEON: build it with -mfpu=neon"
#endif
#include <arm_neon.h>

#include <cstring>

#include "ratio/ratio_block_addr.h"
#include "ratio/ratio_engine.h"
#include "core/simd/res_simd_neon.h"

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


template <int Mode>
int32_t block_mono(const int16_t* work, int32_t in_frames, int16_t* out) {
  using G = RatioGeom<Mode>;
  using A = Addr<Mode, 1>;
  constexpr int N = G::stored_taps;
  const int32_t outs = G::up ? in_frames * G::factor : in_frames / G::factor;
  for (int32_t o = 0; o < outs; o += 4) {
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
  return outs;
}

template <int Mode>
int32_t block_stereo(const int16_t* work, int32_t in_frames, int16_t* out) {
  using G = RatioGeom<Mode>;
  using A = Addr<Mode, 2>;
  constexpr int N = G::stored_taps;
  const int32_t outs = G::up ? in_frames * G::factor : in_frames / G::factor;
  for (int32_t o = 0; o < outs; o += 4) {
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
  return outs;
}

const RatioBlockSet kNeonSet = {{
    {nullptr, nullptr},
    {block_mono<1>, block_stereo<1>},
    {block_mono<2>, block_stereo<2>},
    {block_mono<3>, block_stereo<3>},
    {block_mono<4>, block_stereo<4>},
    {block_mono<5>, block_stereo<5>},
    {block_mono<6>, block_stereo<6>},
}};

}  // namespace

const RatioBlockSet* ratio_blocks_neon() { return &kNeonSet; }

}  // namespace res
