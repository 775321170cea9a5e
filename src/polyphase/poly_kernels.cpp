// SPDX-License-Identifier: MIT
#include "polyphase/poly_kernels.h"

#include <cstddef>
#include <cstdint>

#include "core/res_bounded_mem.h"
#include "core/res_diag.h"
#include "core/res_fixed.h"
#include "polyphase/poly_forms.h"
#include "polyphase/poly_kernel_core.h"
#include "polyphase/poly_state.h"

namespace res {

namespace {

// Filters one block of samples through a state's buffer, which keeps recent input at its front and
// takes the new block right behind it. Each entry point stages the block at the write position,
// runs the filter, then moves the newest values to the front for the next call. The filter has to
// run before that move, which overwrites the old history. The 16-bit pair uses work_buf and the
// block function bound to the state; the wide pair uses wide_buf and chooses its loop from the tap
// count on each call.
constexpr const DiagSite& kMono16 = msg::kPolyKernel[0][0];
constexpr const DiagSite& kStereo16 = msg::kPolyKernel[0][1];
constexpr const DiagSite& kMono24 = msg::kPolyKernel[1][0];
constexpr const DiagSite& kStereo24 = msg::kPolyKernel[1][1];

// Stages n frames of C channels at dst, interleaved by frame, converting each
// input element with conv. Planar stereo input holds all left samples, then
// all right samples.
template <int C, typename In, typename Out, typename Conv>
void stage_block(Out* dst, const In* in, int32_t n, bool interleaved, Conv conv) {
  if (C == 1 || interleaved) {
    for (int32_t v = 0; v < n * C; ++v) {
      dst[v] = conv(in[v]);
    }
  } else {
    // With n = 2, planar L0 L1 R0 R1 is staged as L0 R0 L1 R1.
    interleave_planar(dst, in, n, conv);
  }
}

// Stages wide input: int16 samples enter at full scale 2^31 (x 65536),
// 32-bit words as they are.
template <int C>
void stage_wide(NewResamplerState* s, const void* in, int32_t n, bool interleaved) {
  if (s->bit_width == 16) {
    // The product stays in range at the extreme, -32768 * 65536 = -2^31, and is defined for
    // negative samples, which a left shift was not before C++20.
    stage_block<C>(s->wide_write_pos, static_cast<const int16_t*>(in), n, interleaved,
                   [](int16_t x) { return static_cast<int32_t>(x) * 65536; });
  } else {
    stage_block<C>(s->wide_write_pos, static_cast<const int32_t*>(in), n, interleaved,
                   [](int32_t x) { return x; });
  }
}

// Moves the newest hist_count values (those ending n * C values past the
// write position) to the start of the buffer.
template <typename T>
bool keep_history(const NewResamplerState* s, T* buf, int32_t values, const DiagSite& site) {
  const std::size_t bytes = static_cast<std::size_t>(s->hist_count) * sizeof(T);
  // Staged data ends at hist_count + values, so the newest hist_count values start at index
  // values. A block shorter than the history makes the ranges overlap: with 64 values of history
  // and a block of 20, 44 are shared, so a plain copy would not do.
  const int rc = mem_move_s(buf, bytes, buf + values, bytes);
  if (rc != 0) {
    diag(site, msg::kMemmoveFail, static_cast<unsigned>(rc));
    return false;
  }
  return true;
}

// T is the tap count here, not a type. The callback stores one converted sum per channel, so
// stereo output frame 3 fills out[6] and out[7].
template <int T, int C>
int32_t filter_wide(NewResamplerState* s, int32_t n, int32_t* out, const WideFormat& fmt) {
  return poly_filter_block<T, C>(
      s, s->wide_buf, n, poly_dot_wide<T, C>, [out, &fmt](int32_t k, const uint32_t* sums) {
        for (int c = 0; c < C; ++c) {
          out[k * C + c] = static_cast<int32_t>(convert_wide(sums[c], fmt));
        }
      });
}

// The 16-bit filter loop runs the block function bound to the state.
template <int C>
int32_t run16(NewResamplerState* s, int32_t n, int16_t* out) {
  // block16 is null on the 32-bit path, so this must run only for states that use work_buf.
  return s->block16(s, n, out);
}

template <int C>
int32_t run_wide(NewResamplerState* s, int32_t n, int32_t* out, const WideFormat& fmt) {
  // Any tap count other than 16 takes the 8-tap loop.
  return s->taps == 16 ? filter_wide<16, C>(s, n, out, fmt) : filter_wide<8, C>(s, n, out, fmt);
}

const WideFormat& mono_wide_format(int32_t bit_width) {
  switch (bit_width) {
    case 18:
      return kMonoWide18;
    case 20:
      return kMonoWide20;
    case 24:
      return kMonoWide24;
    default:
      // Reached by 16-bit input with wide_out set.
      return kMonoWide16;
  }
}

}  // namespace

int32_t RES_resampler_mono_process16(NewResamplerState* s, const int16_t* in, int32_t in_samps,
                                     int16_t* out) {
  stage_block<1>(s->write_pos, in, in_samps, true, [](int16_t x) { return x; });
  const int32_t produced = run16<1>(s, in_samps, out);
  return keep_history(s, s->work_buf, in_samps, kMono16) ? produced : 0;
}

int32_t RES_resampler_stereo_process16(NewResamplerState* s, const int16_t* in, int32_t in_samps,
                                       int16_t* out, bool interleaved) {
  stage_block<2>(s->write_pos, in, in_samps, interleaved, [](int16_t x) { return x; });
  const int32_t produced = run16<2>(s, in_samps, out);
  // History is counted in values, not frames, hence in_samps * 2. On a failed move the frames are
  // already in out, but the caller is told 0.
  return keep_history(s, s->work_buf, in_samps * 2, kStereo16) ? produced : 0;
}

int32_t RES_resampler_mono_process24(NewResamplerState* s, const void* in, int32_t in_samps,
                                     int32_t* out) {
  stage_wide<1>(s, in, in_samps, true);
  const int32_t produced = run_wide<1>(s, in_samps, out, mono_wide_format(s->bit_width));
  return keep_history(s, s->wide_buf, in_samps, kMono24) ? produced : 0;
}

int32_t RES_resampler_stereo_process24(NewResamplerState* s, const void* in, int32_t in_samps,
                                       int32_t* out, bool interleaved) {
  stage_wide<2>(s, in, in_samps, interleaved);
  const int32_t produced = run_wide<2>(s, in_samps, out, kStereoWide);
  return keep_history(s, s->wide_buf, in_samps * 2, kStereo24) ? produced : 0;
}

}  // namespace res
