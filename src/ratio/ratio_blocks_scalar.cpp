// SPDX-License-Identifier: MIT
// The scalar block functions (the reference form) and the choice of a form's set.
#include "core/res_cpu.h"
#include "ratio/ratio_engine.h"
#include "ratio/ratio_kernel_core.h"

namespace res {

namespace {
const RatioBlockSet kScalarSet = {{
    {nullptr, nullptr},
    {scalar_block<1, 1>, scalar_block<1, 2>},
    {scalar_block<2, 1>, scalar_block<2, 2>},
    {scalar_block<3, 1>, scalar_block<3, 2>},
    {scalar_block<4, 1>, scalar_block<4, 2>},
    {scalar_block<5, 1>, scalar_block<5, 2>},
    {scalar_block<6, 1>, scalar_block<6, 2>},
}};
}  // namespace

const RatioBlockSet* ratio_blocks_scalar() { return &kScalarSet; }

// Forms the build lacks (cmake/isa.cmake) have no set.
#if !MULO_RES_HAVE_SSE2
const RatioBlockSet* ratio_blocks_sse2() { return nullptr; }
#endif
#if !MULO_RES_HAVE_AVX2
const RatioBlockSet* ratio_blocks_avx2() { return nullptr; }
#endif
#if !MULO_RES_HAVE_NEON
const RatioBlockSet* ratio_blocks_neon() { return nullptr; }
#endif

const RatioBlockSet& ratio_blocks(int32_t form) {
  static const RatioBlockSet* const sets[kFormCount] = {ratio_blocks_scalar(), ratio_blocks_sse2(),
                                                        ratio_blocks_avx2(), ratio_blocks_neon()};
  if (form > kFormScalar && form < kFormCount && sets[form] != nullptr) {
    return *sets[form];
  }
  return kScalarSet;
}

}  // namespace res
