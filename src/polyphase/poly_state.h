// SPDX-License-Identifier: MIT
// Internal helpers of the polyphase state shared by the lifecycle and the
// frame operation.
#ifndef MULO_RES_POLYPHASE_STATE_H
#define MULO_RES_POLYPHASE_STATE_H

#include <cstdint>

#include "polyphase/poly_record.h"
#include "polyphase/poly_walk.h"

namespace res {

// Largest history: 16 taps x 2 channels x 2 sides.
constexpr int32_t kMaxHistValues = 64;
// Input values of the largest block (2048 stereo frames).
constexpr int32_t kMaxBlockValues = 2 * RES_MAX_BLOCK_FRAMES;
// Elements of either work buffer: room for the largest block behind the
// largest history, whatever row a reconfiguration moves the state to.
constexpr int32_t kWorkBufValues = kMaxBlockValues + kMaxHistValues;

inline bool is_valid_bit_width(int32_t bit_width) {
  return bit_width == 16 || bit_width == 18 || bit_width == 20 || bit_width == 24;
}

// True when the state runs the 32-bit kernels on wide_buf; false for the
// 16-bit kernels on work_buf (bit width 16 with wide_out 0).
inline bool uses_wide_path(const NewResamplerState* s) {
  return !(s->bit_width == 16 && s->wide_out == 0);
}

// Interleaves n frames of planar stereo input (all left samples, then all
// right samples) into dst, converting each value with conv.
template <typename In, typename Out, typename Conv>
inline void interleave_planar(Out* dst, const In* in, int32_t n, Conv conv) {
  for (int32_t k = 0; k < n; ++k) {
    dst[2 * k] = conv(in[k]);
    dst[2 * k + 1] = conv(in[n + k]);
  }
}

// Phase 0 with its two rows, input position 0: the condition after create,
// flush and reconfiguration. The mirror row of phase 0 is the one that the
// phase-step entry leading into phase 0 names, which is the row every later
// output at phase 0 uses: row L - 1 for the tables that follow the phase-step
// rule, row 63 for the single-entry 48000/48000 table.
void reset_phase(NewResamplerState* s);

// RES_new_resampler_create, except that a table-driven pair whose state
// cannot be allocated gives nullptr with *no_memory set instead of a linear
// converter (the public create returns NULL when memory runs out).
NewResamplerState* poly_create(int32_t in_rate, int32_t out_rate, int32_t channels,
                               int32_t bit_width, int32_t wide_out, bool* no_memory);

}  // namespace res

#endif
