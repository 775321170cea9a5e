// NEON form of the 16-bit polyphase filter loop (ARMv7-A; this unit is
// compiled with -mfpu=neon).
//
// Same arithmetic as the scalar form: exact 16 x 16 -> 32-bit products
// (vmull/vmlal) summed in 32-bit lanes, (sum + 16384) >> 15 with wrap-around
// and saturating narrowing. The past window is loaded oldest first and each
// group of four reversed in registers; stereo frames are split into channels
// by the de-interleaving loads. Four outputs (or stereo frames) are finished
// together.
//
// Self-contained but for the internal-linkage helpers of core/simd/ (each
// unit compiles its own copy with its own flags).
#if defined(__arm__) && !defined(__ARM_NEON)
#error "this unit needs NEON: build it with -mfpu=neon"
#endif
#include <arm_neon.h>

#include <cstring>

#include "polyphase/poly_forms.h"
#include "core/simd/res_simd_neon.h"

namespace res {
namespace {

using simd::reduce4;
using simd::round_narrow;

template <int T>
inline int32x4_t mono_sums(const int16_t* buf, int32_t p, const int16_t* pr, const int16_t* fr) {
  int32x4_t acc = vmull_s16(vrev64_s16(vld1_s16(buf + p - 4)), vld1_s16(pr));
  acc = vmlal_s16(acc, vld1_s16(buf + p), vld1_s16(fr));
  for (int k = 1; k < T / 4; ++k) {
    acc = vmlal_s16(acc, vrev64_s16(vld1_s16(buf + p - 4 - 4 * k)), vld1_s16(pr + 4 * k));
    acc = vmlal_s16(acc, vld1_s16(buf + p + 4 * k), vld1_s16(fr + 4 * k));
  }
  return acc;
}

template <int T>
inline void stereo_sums(const int16_t* buf, int32_t p, const int16_t* pr, const int16_t* fr,
                        int32x4_t& l, int32x4_t& r) {
  l = vdupq_n_s32(0);
  r = vdupq_n_s32(0);
  for (int k = 0; k < T / 4; ++k) {
    const int16x4_t pc = vld1_s16(pr + 4 * k);
    const int16x4_t fc = vld1_s16(fr + 4 * k);
    const int16x4x2_t past = vld2_s16(buf + p - 8 - 8 * k);  // frames oldest first
    const int16x4x2_t future = vld2_s16(buf + p + 8 * k);
    l = vmlal_s16(vmlal_s16(l, vrev64_s16(past.val[0]), pc), future.val[0], fc);
    r = vmlal_s16(vmlal_s16(r, vrev64_s16(past.val[1]), pc), future.val[1], fc);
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
  return poly_walk_groups<T, C, 4>(s, in_frames, sums, finish);
}

const Poly16BlockSet kNeonSet = {{{block<8, 1>, block<8, 2>}, {block<16, 1>, block<16, 2>}}};

}  // namespace

const Poly16BlockSet* poly16_blocks_neon() { return &kNeonSet; }

}  // namespace res
