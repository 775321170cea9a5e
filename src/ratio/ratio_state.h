// SPDX-License-Identifier: MIT
// The integer-ratio engine's state record.
//
// Laid out like a NewResamplerState, with which it shares its size: in_rate,
// out_rate, mode, channels, use_linear and engine_kind stand at the places of
// res::ResRecordHead, and hist_len, hist_count, work_buf and write_pos at the
// polyphase record's taps, hist_count, work_buf and write_pos. The unused_*
// places stay zero.
#ifndef MULO_RES_RATIO_STATE_H
#define MULO_RES_RATIO_STATE_H

#include <cstdint>

#include "core/res_engine.h"
#include "mulo_res_linear.h"
#include "mulo_res_ratio.h"

namespace res {
// The filter part of one kernel: computes every output of a block from the
// work buffer (history followed by the block) into out, and returns the number
// of output frames. One such function exists per mode, channel count and
// kernel form; all forms give identical values.
using RatioBlockFn = int32_t (*)(const int16_t* work, int32_t in_frames, int16_t* out);
// Copies `values` int16 values of the caller's block (which never overlaps the
// converter's buffer) to dst, behind the history.
using RatioStageFn = void (*)(int16_t* dst, const int16_t* src, int32_t values);
}  // namespace res

struct Resampler2xState {
  int32_t unused_up;
  int32_t unused_down;
  int32_t in_rate;
  int32_t out_rate;
  int32_t mode;  // RatioMode, index of the kernel slot
  int32_t channels;
  int32_t hist_len;     // history is 2 * hist_len frames per channel
  int32_t hist_count;   // hist_len * channels * 2 int16 values
  int32_t grid_offset;  // mono decimators: work frame where the next output window starts
  int32_t unused_in_pos;
  int32_t unused_bit_width;
  int16_t* work_buf;
  int16_t* write_pos;  // work_buf + hist_count
  int32_t* unused_wide_buf;
  int32_t* unused_wide_write_pos;
  const int16_t* unused_mirror_row;
  const int16_t* unused_phase_row;
  const int16_t* unused_filttab;
  const uint32_t* unused_nextphasetab;
  int32_t unused_wide_out;
  int32_t use_linear;   // always 0
  int32_t engine_kind;  // always 1
  LinearSrcState* unused_linear_src;
  int32_t kernel_form;  // res::KernelForm chosen at create
  const res::ResEngineOps* ops;
  res::RatioBlockFn block;  // the mode's block function in kernel_form, bound at create
  res::RatioStageFn stage;  // kernel_form's block staging, bound at create
  // Room that gives the record the size of a NewResamplerState.
  int32_t unused_ext_ref;
  int32_t unused_deleg_channels;
  int32_t unused_deleg_bit_width;
  int32_t unused_deleg_wide_out;
  int32_t unused_steps_follow_rule;
  const void* unused_schedule;
};

RES_HEAD_PLACE(Resampler2xState, in_rate, in_rate);
RES_HEAD_PLACE(Resampler2xState, out_rate, out_rate);
RES_HEAD_PLACE(Resampler2xState, mode, mode);
RES_HEAD_PLACE(Resampler2xState, channels, channels);
RES_HEAD_PLACE(Resampler2xState, hist_len, engine_ints);
RES_HEAD_PLACE(Resampler2xState, work_buf, engine_ptrs);
RES_HEAD_PLACE(Resampler2xState, use_linear, use_linear);
RES_HEAD_PLACE(Resampler2xState, engine_kind, engine_kind);
RES_HEAD_PLACE(Resampler2xState, kernel_form, kernel_form);
RES_HEAD_PLACE(Resampler2xState, ops, ops);

#endif
