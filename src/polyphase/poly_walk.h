// SPDX-License-Identifier: MIT
// The phase-step decoder and the one output walk of the polyphase filter
// loop.
#ifndef MULO_RES_POLYPHASE_WALK_H
#define MULO_RES_POLYPHASE_WALK_H

#include <cstdint>

#include "polyphase/poly_record.h"

namespace res {

// Fields of one phase-step entry: bits 0-7 twice the frames the input
// advances, bits 8-19 the future-side (mirror) row of the next output, bits
// 20-31 the next phase.
inline int32_t step_advance_frames(uint32_t e) { return static_cast<int32_t>(e & 0xFFu) / 2; }
inline int32_t step_mirror_row(uint32_t e) { return static_cast<int32_t>((e >> 8) & 0xFFFu); }
inline int32_t step_next_phase(uint32_t e) { return static_cast<int32_t>((e >> 20) & 0xFFFu); }

// The output walk every form shares, the scalar reference included: steps
// through the phase-step table of the block staged in s and hands each output
// to the form in groups of up to G. For output k of a group, sums(k, p, past_row, future_row) forms
// its sums (p is its value position in the work buffer); after each group,
// finish(count, first) stores `count` outputs from output index `first`.
// Stores phase, in_pos and both rows back into the state and returns the
// number of outputs. Each form instantiates it with its own functions (types
// local to its unit), so no code compiled for one instruction set is shared
// with another. kRule steps the phase by the rule (phase + M) mod L instead
// of the entry's next-phase field; only for tables that follow the rule.
template <int T, int C, int G, bool kRule, typename Sums, typename Finish>
inline int32_t poly_walk(NewResamplerState* s, int32_t in_frames, Sums& sums, Finish& finish) {
  const int16_t* const filttab = s->filttab;
  const uint32_t* const steps = s->nextphasetab;
  const int32_t up = s->up_factor, down = s->down_factor;
  const int32_t base = s->hist_count - (T - 1) * C;
  const int32_t end = base + in_frames * C;
  int32_t p = base + s->in_pos;
  int32_t phase = s->phase;
  const int16_t* past_row = s->phase_row;
  const int16_t* future_row = s->mirror_row;
  int32_t produced = 0;
  auto step = [&]() {
    const uint32_t e = steps[phase];
    p += step_advance_frames(e) * C;
    future_row = filttab + step_mirror_row(e) * T;
    if constexpr (kRule) {
      // The same next phase as the entry's, without waiting for the entry:
      // the read of one step then no longer holds up the next.
      const int32_t next = phase + down;
      phase = next >= up ? next - up : next;
    } else {
      phase = step_next_phase(e);
    }
    past_row = filttab + phase * T;
  };
  // No step advances more than one frame, so while G frames remain before
  // the end, the next G outputs all belong to this block.
  while (end - p >= G * C) {
    for (int k = 0; k < G; ++k) {
      sums(k, p, past_row, future_row);
      step();
    }
    finish(G, produced);
    produced += G;
  }
  while (p < end) {
    int count = 0;
    for (; count < G && p < end; ++count) {
      sums(count, p, past_row, future_row);
      step();
    }
    finish(count, produced);
    produced += count;
  }
  s->in_pos = p - end;
  s->phase = phase;
  s->phase_row = past_row;
  s->mirror_row = future_row;
  return produced;
}

template <int T, int C, int G, typename Sums, typename Finish>
inline int32_t poly_walk_groups(NewResamplerState* s, int32_t in_frames, Sums sums, Finish finish) {
  return s->steps_follow_rule != 0 ? poly_walk<T, C, G, true>(s, in_frames, sums, finish)
                                   : poly_walk<T, C, G, false>(s, in_frames, sums, finish);
}

}  // namespace res

#endif
