// SPDX-License-Identifier: MIT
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

#include "core/res_form_sets.h"
#include "polyphase/poly_record.h"
#include "polyphase/poly_walk.h"

namespace res {

// The block functions of one kernel form (registered per form through
// core/res_form_sets.h).
struct Poly16BlockSet {
  Poly16BlockFn fn[2][2];  // [taps == 16][channels - 1]; taps are 8 or 16
};
MULO_RES_DECLARE_FORM_SETS(Poly16BlockSet)

// Binds the 16-bit block function the state's taps, channels and kernel form
// call for (none on the 32-bit path).
void bind_block16(NewResamplerState* s);

// Whether every phase step of `steps` that a state with up factor L and
// down factor M reaches goes to (phase + M) mod L, as every built-in table
// does. Walks the steps from phase 0 (so it reads only entries the table
// itself leads to) and stops at the first that does not.
bool steps_follow_rule(const uint32_t* steps, int32_t up, int32_t down);

}  // namespace res

#endif
