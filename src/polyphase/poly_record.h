// SPDX-License-Identifier: MIT
// The polyphase engine's state record.
//
// The fields up to linear_src are the fixed layout existing callers know: the
// shared ones stand at the places of res::ResRecordHead and the engine's own
// lie over the head's lead and room. What the engine adds comes after ops.
#ifndef MULO_RES_POLYPHASE_RECORD_H
#define MULO_RES_POLYPHASE_RECORD_H

#include <cstddef>
#include <cstdint>

#include "core/res_engine.h"
#include "mulo_res_linear.h"
#include "mulo_res_polyphase.h"

namespace res {
// A 16-bit block function (poly_forms.h): filters the block staged in the
// state's work buffer.
using Poly16BlockFn = int32_t (*)(NewResamplerState* s, int32_t in_frames, int16_t* out);
struct PolySchedule;  // poly_schedule.h
}  // namespace res

struct NewResamplerState {
  int32_t up_factor;    // L
  int32_t down_factor;  // M
  int32_t in_rate;
  int32_t out_rate;
  int32_t mode;  // always 0 here
  int32_t channels;
  int32_t taps;        // coefficients per polyphase row
  int32_t hist_count;  // taps * channels * 2 values of history
  int32_t phase;
  int32_t in_pos;  // input offset in values carried to the next block
  int32_t bit_width;
  int16_t* work_buf;   // 16-bit path (bit width 16, wide_out 0)
  int16_t* write_pos;  // work_buf + hist_count
  int32_t* wide_buf;   // 32-bit path
  int32_t* wide_write_pos;
  const int16_t* mirror_row;  // future-side row of the next output
  const int16_t* phase_row;   // past-side row of the next output
  const int16_t* filttab;
  const uint32_t* nextphasetab;
  int32_t wide_out;
  int32_t use_linear;   // nonzero: only wraps linear_src
  int32_t engine_kind;  // always 0
  LinearSrcState* linear_src;
  int32_t kernel_form;  // res::KernelForm chosen at create
  const res::ResEngineOps* ops;
  // The 16-bit block function for taps, channels and kernel_form, bound at
  // create and at every reconfiguration (nullptr on the 32-bit path).
  res::Poly16BlockFn block16;
  // The polyphase engine's own appended fields:
  int32_t ext_ref;         // nonzero: this state holds one reference to the external library
  int32_t deleg_channels;  // delegating state: channels, bit width and wide_out it was made for
  int32_t deleg_bit_width;
  int32_t deleg_wide_out;
  void* deleg_buf;  // delegating stereo state: planar input is interleaved here (2048 frames)
  int32_t steps_follow_rule;  // nonzero: every phase step goes to (phase + M) mod L
  // The shared per-period schedule of the table (16-bit path), or nullptr.
  const res::PolySchedule* schedule;
};

// The shared fields at the head's places; L and M fill the head's lead, and
// taps .. wide_out exactly fill its room.
static_assert(offsetof(NewResamplerState, up_factor) == offsetof(res::ResRecordHead, lead) &&
                  offsetof(NewResamplerState, in_rate) ==
                      offsetof(res::ResRecordHead, lead) + sizeof(res::ResRecordHead::lead),
              "L and M fill the lead");
static_assert(offsetof(NewResamplerState, taps) == RES_ROOM_BEGIN, "taps opens the room");
static_assert(offsetof(NewResamplerState, wide_out) + sizeof(int32_t) == RES_ROOM_END,
              "wide_out closes the room");
RES_HEAD_PLACE(NewResamplerState, in_rate, in_rate);
RES_HEAD_PLACE(NewResamplerState, out_rate, out_rate);
RES_HEAD_PLACE(NewResamplerState, mode, mode);
RES_HEAD_PLACE(NewResamplerState, channels, channels);
RES_HEAD_PLACE(NewResamplerState, use_linear, use_linear);
RES_HEAD_PLACE(NewResamplerState, engine_kind, engine_kind);
RES_HEAD_PLACE(NewResamplerState, linear_src, linear_src);
RES_HEAD_PLACE(NewResamplerState, kernel_form, kernel_form);
RES_HEAD_PLACE(NewResamplerState, ops, ops);

#endif
