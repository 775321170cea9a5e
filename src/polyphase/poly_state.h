// Internal helpers of the polyphase state shared by the lifecycle and the
// frame operation.
#ifndef MULO_RES_POLYPHASE_STATE_H
#define MULO_RES_POLYPHASE_STATE_H

#include <cstdint>

#include "polyphase/poly_record.h"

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

// Fields of one phase-step entry.
inline int32_t step_advance_frames(uint32_t e) { return static_cast<int32_t>(e & 0xFFu) / 2; }
inline int32_t step_mirror_row(uint32_t e) { return static_cast<int32_t>((e >> 8) & 0xFFFu); }
inline int32_t step_next_phase(uint32_t e) { return static_cast<int32_t>((e >> 20) & 0xFFFu); }

// Phase 0 with its two rows, input position 0: the condition after create,
// flush and reconfiguration. The mirror row of phase 0 is the one that the
// phase-step entry leading into phase 0 names, which is the row every later
// output at phase 0 uses: row L - 1 for the tables that follow the phase-step
// rule, row 63 for the single-entry 48000/48000 table.
void reset_phase(NewResamplerState* s);

}  // namespace res

#endif
