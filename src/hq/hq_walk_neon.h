// SPDX-License-Identifier: MIT
// The nominal block functions of the high-quality engine's NEON form, for
// tables of one and of two parts (hq_walk_neon.cpp, registered with the
// form's adjusted walk by hq_blocks_neon.cpp).
#ifndef MULO_RES_HQ_WALK_NEON_H
#define MULO_RES_HQ_WALK_NEON_H

#include <cstdint>

#include "hq/hq_engine.h"

namespace res {

int32_t hq_walk_neon_1(HqConverter* s, int32_t in_frames, int16_t* out);
int32_t hq_walk_neon_2(HqConverter* s, int32_t in_frames, int16_t* out);

}  // namespace res

#endif
