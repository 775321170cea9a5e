// Per-instruction-set forms of the 16-bit polyphase filter loop.
//
// A block function filters the block already staged in the state's work
// buffer: it produces every output whose future side is complete, steps the
// phase through the phase-step table and stores phase, in_pos and both rows
// back into the state, exactly as the scalar reference does. Every form gives
// identical values.
#ifndef MULO_RES_POLYPHASE_FORMS_H
#define MULO_RES_POLYPHASE_FORMS_H

#include <cstdint>

#include "polyphase/poly_record.h"

namespace res {

using Poly16BlockFn = int32_t (*)(NewResamplerState* s, int32_t in_frames, int16_t* out);

struct Poly16BlockSet {
  Poly16BlockFn fn[2][2];  // [taps == 16][channels - 1]; taps are 8 or 16
};

const Poly16BlockSet* poly16_blocks_scalar();
const Poly16BlockSet* poly16_blocks_sse2();  // nullptr when the build lacks the form
const Poly16BlockSet* poly16_blocks_avx2();
const Poly16BlockSet* poly16_blocks_neon();
// The set of the given form, falling back to the scalar set.
const Poly16BlockSet& poly16_blocks(int32_t form);

// Whether every phase step of `steps` that a state with up factor L and
// down factor M reaches goes to (phase + M) mod L, as every built-in table
// does. Walks the steps from phase 0 (so it reads only entries the table
// itself leads to) and stops at the first that does not.
bool steps_follow_rule(const uint32_t* steps, int32_t up, int32_t down);

// The output walk every vector form shares: steps through the phase-step
// table of the block staged in s and hands each output to the form in groups
// of up to G. For output k of a group, sums(k, p, past_row, future_row) forms
// its sums (p is its value position in the work buffer); after each group,
// finish(count, first) stores `count` outputs from output index `first`.
// Stores phase, in_pos and both rows back into the state and returns the
// number of outputs. The vector forms instantiate it with their own
// functions (types local to their units), so no code compiled for one
// instruction set is shared with another.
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
    p += static_cast<int32_t>((e & 0xFFu) >> 1) * C;
    future_row = filttab + ((e >> 8) & 0xFFFu) * T;
    if constexpr (kRule) {
      // The same next phase as the entry's, without waiting for the entry:
      // the read of one step then no longer holds up the next.
      const int32_t next = phase + down;
      phase = next >= up ? next - up : next;
    } else {
      phase = static_cast<int32_t>((e >> 20) & 0xFFFu);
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
