// The two engine state records.
//
// Both records have the same size, and in_rate, out_rate, the mode word,
// channels, use_linear and engine_kind lie at the same places in both, so the
// public layer can tell them apart by engine_kind and the polyphase output
// bound can read either kind. The integer-ratio record keeps its history
// length, hist_count, work_buf and write_pos at the places of the polyphase
// record's taps, hist_count, work_buf and write_pos; every other place of it
// stays zero.
#ifndef MULO_RES_CORE_STATES_H
#define MULO_RES_CORE_STATES_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "mulo_res_linear.h"
#include "mulo_res_polyphase.h"
#include "mulo_res_ratio.h"

namespace res {
// engine_kind of an integer-ratio state; every other value is the polyphase engine.
constexpr int32_t kEngineRatio = 1;
constexpr int32_t kEnginePolyphase = 0;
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
  // Appended by the polyphase engine (no counterpart in the other record):
  int32_t ext_ref;          // nonzero: this state holds one reference to the external library
  int32_t deleg_channels;   // delegating state: channels, bit width and wide_out it was made for
  int32_t deleg_bit_width;
  int32_t deleg_wide_out;
  void* deleg_buf;  // delegating stereo state: planar input is interleaved here (2048 frames)
  int32_t steps_follow_rule;  // nonzero: every phase step goes to (phase + M) mod L
};

struct Resampler2xState {
  int32_t unused_up;
  int32_t unused_down;
  int32_t in_rate;
  int32_t out_rate;
  int32_t mode;  // RatioMode, index of the kernel slot
  int32_t channels;
  int32_t hist_len;    // history is 2 * hist_len frames per channel
  int32_t hist_count;  // hist_len * channels * 2 int16 values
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
  int32_t unused_ext_ref;
  int32_t unused_deleg_channels;
  int32_t unused_deleg_bit_width;
  int32_t unused_deleg_wide_out;
  void* unused_deleg_buf;
  int32_t unused_steps_follow_rule;
};

#define RES_SAME_PLACE(a, b) \
  static_assert(offsetof(Resampler2xState, a) == offsetof(NewResamplerState, b), #a " misplaced")
static_assert(sizeof(Resampler2xState) == sizeof(NewResamplerState), "records differ in size");
RES_SAME_PLACE(in_rate, in_rate);
RES_SAME_PLACE(out_rate, out_rate);
RES_SAME_PLACE(mode, mode);
RES_SAME_PLACE(channels, channels);
RES_SAME_PLACE(hist_len, taps);
RES_SAME_PLACE(hist_count, hist_count);
RES_SAME_PLACE(work_buf, work_buf);
RES_SAME_PLACE(write_pos, write_pos);
RES_SAME_PLACE(use_linear, use_linear);
RES_SAME_PLACE(engine_kind, engine_kind);
RES_SAME_PLACE(kernel_form, kernel_form);
#undef RES_SAME_PLACE

namespace res {

// The fields both records share, read through either kind of state.
struct SharedHeader {
  int32_t in_rate;
  int32_t out_rate;
  int32_t channels;
  int32_t use_linear;
  int32_t engine_kind;
};

// Reads one int32 field at the given offset of either record. The bytes are
// copied rather than read through the other record's type, which keeps the
// access valid whichever kind of state the pointer holds.
inline int32_t read_field(const void* state, std::size_t offset) {
  int32_t v;
  std::memcpy(&v, static_cast<const unsigned char*>(state) + offset, sizeof v);
  return v;
}

inline SharedHeader read_header(const void* state) {
  return SharedHeader{read_field(state, offsetof(NewResamplerState, in_rate)),
                      read_field(state, offsetof(NewResamplerState, out_rate)),
                      read_field(state, offsetof(NewResamplerState, channels)),
                      read_field(state, offsetof(NewResamplerState, use_linear)),
                      read_field(state, offsetof(NewResamplerState, engine_kind))};
}

}  // namespace res

#endif
