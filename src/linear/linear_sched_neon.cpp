// SPDX-License-Identifier: MIT
// NEON loops (ARMv7-A and A64) of the scheduled linear interpolation, 16-bit
// samples, one or two channels: four output frames a step.
//
// A two- (mono) or four-element (stereo) lane load takes the older and the
// newer frame of one output apart into separate vectors. For x a 16-bit
// value and w a weight below 2^31, vqdmulh gives floor(2 * x * w / 2^32)
// without saturating, and one more arithmetic shift makes it
// floor(x * w / 2^32), the upper word the scalar loop takes.
#include <arm_neon.h>

#include "linear/linear_schedule.h"

namespace res {
namespace linear {
namespace {

// 4 * (floor(old * w_old / 2^32) + floor(cur * w_new / 2^32)), narrowed
// with saturation to int16 (the sum stays far from wrapping).
inline int16x4_t interpolate4(int16x4_t prev, int16x4_t cur, int32x4_t w_old, int32x4_t w_new) {
  const int32x4_t t_old = vshrq_n_s32(vqdmulhq_s32(vmovl_s16(prev), w_old), 1);
  const int32x4_t t_new = vshrq_n_s32(vqdmulhq_s32(vmovl_s16(cur), w_new), 1);
  return vqmovn_s32(vshlq_n_s32(vaddq_s32(t_old, t_new), 2));
}

template <int32_t kCh>
void run_neon(const LinearSchedule& sc, const void* in_v, void* out_v, int32_t j, int32_t base,
              int32_t count, int32_t /*frames*/) {
  const auto* in = static_cast<const int16_t*>(in_v);
  auto* out = static_cast<int16_t*>(out_v);
  while (count >= 4) {
    // Steps of this pass: the last may run into the pad.
    int32_t steps = (sc.pass - j + 3) / 4;
    if (steps > count / 4) {
      steps = count / 4;
    }
    const int16_t* from = in + static_cast<std::ptrdiff_t>(base) * kCh;
    const int32_t* off = sc.off + j;
    const int32_t* wo = sc.w_old + j;
    const int32_t* wn = sc.w_new + j;
    for (int32_t k = 0; k < steps; ++k) {
      if (kCh == 1) {
        // The first load fills every lane, so the vectors need no clearing.
        int16x4x2_t f = vld2_dup_s16(from + off[0]);
        f = vld2_lane_s16(from + off[1], f, 1);
        f = vld2_lane_s16(from + off[2], f, 2);
        f = vld2_lane_s16(from + off[3], f, 3);
        vst1_s16(out, interpolate4(f.val[0], f.val[1], vld1q_s32(wo), vld1q_s32(wn)));
        out += 4;
      } else {
        int16x4x4_t f = vld4_dup_s16(from + 2 * off[0]);
        f = vld4_lane_s16(from + 2 * off[1], f, 1);
        f = vld4_lane_s16(from + 2 * off[2], f, 2);
        f = vld4_lane_s16(from + 2 * off[3], f, 3);
        const int32x4_t w_old = vld1q_s32(wo);
        const int32x4_t w_new = vld1q_s32(wn);
        int16x4x2_t o;
        o.val[0] = interpolate4(f.val[0], f.val[2], w_old, w_new);
        o.val[1] = interpolate4(f.val[1], f.val[3], w_old, w_new);
        vst2_s16(out, o);
        out += 8;
      }
      off += 4;
      wo += 4;
      wn += 4;
    }
    j += 4 * steps;
    count -= 4 * steps;
    if (j >= sc.pass) {
      j -= sc.pass;
      base += sc.pass_advance;
    }
  }
  schedule_frames<kCh>(sc, in, out, j, base, count);
}

const LinearFormSet kNeonSet = {run_16bit<run_neon<1>, run_neon<2>>, false, nullptr};

}  // namespace
}  // namespace linear

MULO_RES_REGISTER_FORM_SET(linear::LinearFormSet, kFormNeon, linear::kNeonSet)

}  // namespace res
