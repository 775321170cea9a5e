// SPDX-License-Identifier: MIT
// The scalar block functions (the reference form) and the block staging the
// scalar and x86 forms share.
#include <cstddef>
#include <cstring>

#include "core/res_form_sets.h"
#include "ratio/ratio_engine.h"
#include "ratio/ratio_kernel_core.h"

namespace res {

void stage_block_copy(int16_t* dst, const int16_t* src, int32_t values) {
#if defined(__x86_64__) || defined(__i386__)
  // On x86 the C library's copy moves the block in the widest stores the CPU
  // has, where this unit, built for the baseline instruction set, would be
  // held to 16-byte stores (on ARM the NEON form stages the block itself, and
  // the library's copy counted more instructions). It is called for at most
  // 4 KB at a time: one 8 KB copy of a stereo block measured up to 1.5x
  // slower in the whole call, on some runs only (large copies take
  // string-move instructions, whose speed varies with where the buffers lie).
  constexpr int32_t kCopyValues = 2048;
  for (int32_t v = 0; v < values; v += kCopyValues) {
    const int32_t n = values - v < kCopyValues ? values - v : kCopyValues;
    std::memcpy(dst + v, src + v, static_cast<std::size_t>(n) * sizeof(int16_t));
  }
#else
  for (int32_t v = 0; v < values; ++v) {
    dst[v] = src[v];
  }
#endif
}

namespace {
const RatioBlockSet kScalarSet = {
    {
        {nullptr, nullptr},
        {scalar_block<1, 1>, scalar_block<1, 2>},
        {scalar_block<2, 1>, scalar_block<2, 2>},
        {scalar_block<3, 1>, scalar_block<3, 2>},
        {scalar_block<4, 1>, scalar_block<4, 2>},
        {scalar_block<5, 1>, scalar_block<5, 2>},
        {scalar_block<6, 1>, scalar_block<6, 2>},
    },
    stage_block_copy,
};
}  // namespace

MULO_RES_REGISTER_FORM_SET(RatioBlockSet, kFormScalar, kScalarSet)

}  // namespace res
