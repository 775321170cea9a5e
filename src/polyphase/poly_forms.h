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

#include "core/res_states.h"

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

// Positions and rows of up to eight consecutive outputs. The vector forms
// first walk the phase-step table for a group of outputs (plain bookkeeping),
// then compute the group's sums together.
struct PolyGroup {
  static constexpr int kMax = 8;
  int32_t pos[kMax];
  const int16_t* past_row[kMax];
  const int16_t* future_row[kMax];
  int count;
};

}  // namespace res

#endif
