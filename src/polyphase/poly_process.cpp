// SPDX-License-Identifier: MIT
// One block through a polyphase state: the checks in their order,
// reconfiguration from the frame record, hand-over of a delegating state to
// its linear-interpolation converter, and the choice of kernel.
#include <cstdint>
#include <cstring>

#include "mulo_res_linear.h"
#include "mulo_res_polyphase.h"
#include "polyphase/poly_kernels.h"
#include "polyphase/poly_record.h"
#include "polyphase/poly_state.h"

namespace res {
namespace {

// Widens `values` int16 results at the start of `out` in place to the int32
// form the wide kernels give for 16-bit samples: sign-extended in mono, at
// full scale 2^31 (x 65536, low byte zero) in stereo. Works from the last
// value back, so no value is overwritten before it is read.
void widen_in_place(void* out, int32_t values, int32_t channels) {
  auto* bytes = static_cast<unsigned char*>(out);
  for (int32_t i = values - 1; i >= 0; --i) {
    int16_t v;
    std::memcpy(&v, bytes + 2 * i, sizeof v);
    const int32_t w = channels == 1 ? static_cast<int32_t>(v) : static_cast<int32_t>(v) * 65536;
    std::memcpy(bytes + 4 * i, &w, sizeof w);
  }
}

// A delegating state: the block goes to the linear converter. Planar stereo
// input is interleaved first, and with bit width 16 and wide_out set the
// 16-bit results are widened, so that a direct caller gets the layout the
// table-driven path of the same format would give.
int32_t process_delegating(NewResamplerState* s, const void* in, void* out,
                           const FrameParams* params) {
  if (in == nullptr || out == nullptr) {
    return RES_ERR_NULL_BUFFER;
  }
  const int32_t n = params->in_samps;
  const void* src = in;
  if (s->deleg_channels == 2 && params->interleaved == 0) {
    if (n < 0 || n > RES_MAX_BLOCK_FRAMES) {
      return RES_ERR_INVALID_SAMPLES;
    }
    if (s->deleg_bit_width == 16) {
      interleave_planar(static_cast<int16_t*>(s->deleg_buf), static_cast<const int16_t*>(in), n,
                        [](int16_t x) { return x; });
    } else {
      interleave_planar(static_cast<int32_t*>(s->deleg_buf), static_cast<const int32_t*>(in), n,
                        [](int32_t x) { return x; });
    }
    src = s->deleg_buf;
  }
  const int32_t produced = RES_linear_src_process_frame(s->linear_src, src, out, n);
  if (produced > 0 && s->deleg_bit_width == 16 && s->deleg_wide_out != 0 &&
      (s->deleg_channels == 1 || s->deleg_channels == 2)) {
    widen_in_place(out, produced * s->deleg_channels, s->deleg_channels);
  }
  return produced;
}

}  // namespace
}  // namespace res

extern "C" int32_t RES_new_resampler_process_frame(NewResamplerState* state, const void* in,
                                                   void* out, const FrameParams* params) {
  if (state == nullptr) {
    return RES_ERR_NULL_HANDLE;
  }
  if (params == nullptr) {
    return RES_ERR_NULL_POINTER;
  }
  if (state->use_linear != 0) {
    return res::process_delegating(state, in, out, params);
  }
  if (in == nullptr) {
    return RES_ERR_NULL_BUFFER;
  }
  const int32_t n = params->in_samps;
  if (n > RES_MAX_BLOCK_FRAMES || n < 0) {
    return RES_ERR_INVALID_SAMPLES;
  }
  if (state->channels == 2 && (n & 1) != 0) {
    return RES_ERR_INVALID_SAMPLES;
  }
  if (out == nullptr) {
    return RES_ERR_NULL_BUFFER;
  }
  if (params->in_rate != state->in_rate || params->out_rate != state->out_rate) {
    // On failure the block is converted with the configuration in force.
    static_cast<void>(RES_resample_config(state, params->in_rate, params->out_rate));
  }
  // The checks above leave the output bound one refusal of its own: a zero
  // input rate (only a state made directly with one has it).
  if (state->in_rate == 0) {
    return RES_ERR_PROCESS_FAIL;
  }
  if (state->channels != 1 && state->channels != 2) {
    return RES_ERR_INVALID_CHANNELS;
  }
  if (!res::is_valid_bit_width(state->bit_width)) {
    return RES_ERR_INVALID_BIT_WIDTH;
  }
  const bool interleaved = params->interleaved != 0;
  if (!res::uses_wide_path(state)) {
    const auto* in16 = static_cast<const int16_t*>(in);
    auto* out16 = static_cast<int16_t*>(out);
    return state->channels == 1
               ? res::RES_resampler_mono_process16(state, in16, n, out16)
               : res::RES_resampler_stereo_process16(state, in16, n, out16, interleaved);
  }
  auto* out32 = static_cast<int32_t*>(out);
  return state->channels == 1
             ? res::RES_resampler_mono_process24(state, in, n, out32)
             : res::RES_resampler_stereo_process24(state, in, n, out32, interleaved);
}
