// SPDX-License-Identifier: MIT
// The integer-ratio engine's state record.
//
// The record spells the fields of res::ResRecordHead at their places (the
// rates, mode, channels, use_linear, engine_kind, kernel_form, ops) and keeps
// hist_len, hist_count, work_buf and write_pos in the head's room where the
// polyphase record keeps taps, hist_count, work_buf and write_pos; the lead,
// the rest of the room and linear_src stay zero. The engine's other fields
// follow the head. Every record takes kRatioRecordBytes, the size of a
// NewResamplerState, whatever fields either record gains.
#ifndef MULO_RES_RATIO_STATE_H
#define MULO_RES_RATIO_STATE_H

#include <cstddef>
#include <cstdint>

#include "core/res_engine.h"
#include "mulo_res_linear.h"
#include "mulo_res_ratio.h"
#include "polyphase/poly_record.h"

namespace res {
// The filter part of one kernel: computes every output of a block from the
// work buffer (history followed by the block) into out, and returns the number
// of output frames. One such function exists per mode, channel count and
// kernel form; all forms give identical values.
using RatioBlockFn = int32_t (*)(const int16_t* work, int32_t in_frames, int16_t* out);
// Copies `values` int16 values of the caller's block (which never overlaps the
// converter's buffer) to dst, behind the history.
using RatioStageFn = void (*)(int16_t* dst, const int16_t* src, int32_t values);

// Where the polyphase record keeps taps, hist_count, work_buf and write_pos,
// this record keeps hist_len, hist_count, work_buf and write_pos: the room's
// other bytes stay zero.
constexpr std::size_t kRatioGapBytes =
    offsetof(NewResamplerState, work_buf) - offsetof(NewResamplerState, phase);
constexpr std::size_t kRatioTailBytes = RES_ROOM_END - offsetof(NewResamplerState, wide_buf);
}  // namespace res

struct Resampler2xState {
  int32_t lead[res::kEngineLeadWords];  // zero
  int32_t in_rate;
  int32_t out_rate;
  int32_t mode;  // RatioMode, index of the kernel slot
  int32_t channels;
  // Over the head's room.
  int32_t hist_len;                             // history is 2 * hist_len frames per channel
  int32_t hist_count;                           // hist_len * channels * 2 int16 values
  unsigned char room_gap[res::kRatioGapBytes];  // zero
  int16_t* work_buf;
  int16_t* write_pos;                             // work_buf + hist_count
  unsigned char room_tail[res::kRatioTailBytes];  // zero
  int32_t use_linear;                             // always 0
  int32_t engine_kind;                            // always 1
  LinearSrcState* linear_src;                     // always nullptr
  int32_t kernel_form;                            // res::KernelForm chosen at create
  const res::ResEngineOps* ops;
  // The engine's own fields behind the head.
  int32_t grid_offset;      // mono decimators: work frame where the next output window starts
  res::RatioBlockFn block;  // the mode's block function in kernel_form, bound at create
  res::RatioStageFn stage;  // kernel_form's block staging, bound at create
};

namespace res {
// The bytes every record takes (allocated and reported): those of a
// NewResamplerState, as the records of the defined routes have one size.
constexpr std::size_t kRatioRecordBytes = sizeof(NewResamplerState);
static_assert(sizeof(Resampler2xState) <= kRatioRecordBytes,
              "the integer-ratio record outgrows the polyphase record");
}  // namespace res

RES_HEAD_PLACE(Resampler2xState, lead, lead);
RES_HEAD_PLACE(Resampler2xState, in_rate, in_rate);
RES_HEAD_PLACE(Resampler2xState, out_rate, out_rate);
RES_HEAD_PLACE(Resampler2xState, mode, mode);
RES_HEAD_PLACE(Resampler2xState, channels, channels);
static_assert(offsetof(Resampler2xState, hist_len) == offsetof(NewResamplerState, taps) &&
                  offsetof(Resampler2xState, hist_count) ==
                      offsetof(NewResamplerState, hist_count) &&
                  offsetof(Resampler2xState, work_buf) == offsetof(NewResamplerState, work_buf) &&
                  offsetof(Resampler2xState, write_pos) == offsetof(NewResamplerState, write_pos),
              "hist_len, hist_count, work_buf and write_pos at the polyphase record's places");
static_assert(offsetof(Resampler2xState, hist_len) == RES_ROOM_BEGIN &&
                  offsetof(Resampler2xState, room_tail) + sizeof(Resampler2xState::room_tail) ==
                      RES_ROOM_END,
              "the room's fields fill it");
RES_HEAD_PLACE(Resampler2xState, use_linear, use_linear);
RES_HEAD_PLACE(Resampler2xState, engine_kind, engine_kind);
RES_HEAD_PLACE(Resampler2xState, linear_src, linear_src);
RES_HEAD_PLACE(Resampler2xState, kernel_form, kernel_form);
RES_HEAD_PLACE(Resampler2xState, ops, ops);
static_assert(offsetof(Resampler2xState, grid_offset) >= sizeof(::res::ResRecordHead),
              "the engine's other fields follow the head");

#endif
