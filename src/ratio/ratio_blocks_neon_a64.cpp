// SPDX-License-Identifier: MIT
// The A64 (AArch64) inline-assembly loop of the integer-ratio NEON form
// (ratio_neon_asm.h); this unit is built for AArch64 targets only.
#include "ratio/ratio_coefs.h"
#include "ratio/ratio_neon_asm.h"

namespace res {
namespace neon_asm {

// Interpolator by 6 (mono) on A64: `groups` groups of 4 input frames, 24
// outputs each. The 48 coefficients stay in v0-v5 (phase k in vk, tap j in
// lane j). Four 8-frame loads one frame apart hold tap j of the 4 frames in
// the low (j = 0..3) or high half (j = 4..7) of v16-v19, and advance the
// window by the group's 4 frames; phase k accumulates in v22 + k. Phase pairs
// are narrowed, zipped into 32-bit words and stored three ways interleaved.
void interp6_asm(const int16_t* x, int32_t groups, int16_t* out) {
  static_assert(kRoundingFits<5>, "rounding narrow equals the scalar rounding");
  static_assert(RatioGeom<5>::stored_taps == 8, "8 taps a phase");
  const int16_t* c = RatioGeom<5>::coef;
  const int64_t two = 2;
  // clang-format off
  asm volatile(
        "ld1 {v0.8h, v1.8h, v2.8h}, [%[c]], #48\n\t"
        "ld1 {v3.8h, v4.8h, v5.8h}, [%[c]]\n\t"
        "1:\n\t"
        "ld1 {v16.8h}, [%[x]], %[two]\n\t"
        "ld1 {v17.8h}, [%[x]], %[two]\n\t"
        "ld1 {v18.8h}, [%[x]], %[two]\n\t"
        "ld1 {v19.8h}, [%[x]], %[two]\n\t"
        "smull v22.4s, v16.4h, v0.h[0]\n\t"
        "smull v23.4s, v16.4h, v1.h[0]\n\t"
        "smull v24.4s, v16.4h, v2.h[0]\n\t"
        "smull v25.4s, v16.4h, v3.h[0]\n\t"
        "smull v26.4s, v16.4h, v4.h[0]\n\t"
        "smull v27.4s, v16.4h, v5.h[0]\n\t"
        "smlal v22.4s, v17.4h, v0.h[1]\n\t"
        "smlal v23.4s, v17.4h, v1.h[1]\n\t"
        "smlal v24.4s, v17.4h, v2.h[1]\n\t"
        "smlal v25.4s, v17.4h, v3.h[1]\n\t"
        "smlal v26.4s, v17.4h, v4.h[1]\n\t"
        "smlal v27.4s, v17.4h, v5.h[1]\n\t"
        "smlal v22.4s, v18.4h, v0.h[2]\n\t"
        "smlal v23.4s, v18.4h, v1.h[2]\n\t"
        "smlal v24.4s, v18.4h, v2.h[2]\n\t"
        "smlal v25.4s, v18.4h, v3.h[2]\n\t"
        "smlal v26.4s, v18.4h, v4.h[2]\n\t"
        "smlal v27.4s, v18.4h, v5.h[2]\n\t"
        "smlal v22.4s, v19.4h, v0.h[3]\n\t"
        "smlal v23.4s, v19.4h, v1.h[3]\n\t"
        "smlal v24.4s, v19.4h, v2.h[3]\n\t"
        "smlal v25.4s, v19.4h, v3.h[3]\n\t"
        "smlal v26.4s, v19.4h, v4.h[3]\n\t"
        "smlal v27.4s, v19.4h, v5.h[3]\n\t"
        "smlal2 v22.4s, v16.8h, v0.h[4]\n\t"
        "smlal2 v23.4s, v16.8h, v1.h[4]\n\t"
        "smlal2 v24.4s, v16.8h, v2.h[4]\n\t"
        "smlal2 v25.4s, v16.8h, v3.h[4]\n\t"
        "smlal2 v26.4s, v16.8h, v4.h[4]\n\t"
        "smlal2 v27.4s, v16.8h, v5.h[4]\n\t"
        "smlal2 v22.4s, v17.8h, v0.h[5]\n\t"
        "smlal2 v23.4s, v17.8h, v1.h[5]\n\t"
        "smlal2 v24.4s, v17.8h, v2.h[5]\n\t"
        "smlal2 v25.4s, v17.8h, v3.h[5]\n\t"
        "smlal2 v26.4s, v17.8h, v4.h[5]\n\t"
        "smlal2 v27.4s, v17.8h, v5.h[5]\n\t"
        "smlal2 v22.4s, v18.8h, v0.h[6]\n\t"
        "smlal2 v23.4s, v18.8h, v1.h[6]\n\t"
        "smlal2 v24.4s, v18.8h, v2.h[6]\n\t"
        "smlal2 v25.4s, v18.8h, v3.h[6]\n\t"
        "smlal2 v26.4s, v18.8h, v4.h[6]\n\t"
        "smlal2 v27.4s, v18.8h, v5.h[6]\n\t"
        "smlal2 v22.4s, v19.8h, v0.h[7]\n\t"
        "smlal2 v23.4s, v19.8h, v1.h[7]\n\t"
        "smlal2 v24.4s, v19.8h, v2.h[7]\n\t"
        "smlal2 v25.4s, v19.8h, v3.h[7]\n\t"
        "smlal2 v26.4s, v19.8h, v4.h[7]\n\t"
        "smlal2 v27.4s, v19.8h, v5.h[7]\n\t"
        "sqrshrn v28.4h, v22.4s, #15\n\t"
        "sqrshrn v16.4h, v23.4s, #15\n\t"
        "sqrshrn v29.4h, v24.4s, #15\n\t"
        "sqrshrn v17.4h, v25.4s, #15\n\t"
        "sqrshrn v30.4h, v26.4s, #15\n\t"
        "sqrshrn v18.4h, v27.4s, #15\n\t"
        "zip1 v28.8h, v28.8h, v16.8h\n\t"
        "zip1 v29.8h, v29.8h, v17.8h\n\t"
        "zip1 v30.8h, v30.8h, v18.8h\n\t"
        "st3 {v28.4s, v29.4s, v30.4s}, [%[o]], #48\n\t"
        "subs %w[n], %w[n], #1\n\t"
        "b.ne 1b\n\t"
        : [x] "+r"(x), [o] "+r"(out), [n] "+r"(groups), [c] "+r"(c)
        : [two] "r"(two)
        : "cc", "memory", "v0", "v1", "v2", "v3", "v4", "v5", "v16", "v17", "v18", "v19", "v22",
          "v23", "v24", "v25", "v26", "v27", "v28", "v29", "v30");
  // clang-format on
}

}  // namespace neon_asm
}  // namespace res
