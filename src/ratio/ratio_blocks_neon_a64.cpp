// SPDX-License-Identifier: MIT
// The A64 (AArch64) inline-assembly loops of the integer-ratio NEON form
// (ratio_neon_asm.h); this unit is built for AArch64 targets only.
//
// A64 has 32 vector registers and takes by-lane coefficients from v0-v15, so
// every loop keeps its whole coefficient table in registers and accumulates
// many outputs (one per 32-bit lane) per load: loads post-increment the
// window pointer, ld2/ld4 split stereo channels and decimation phases, and
// smlal/smlal2 take the low and high halves of one 8-lane load. Every loop
// reads only frames of the windows of its outputs.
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

// The loops below keep their own layout (one instruction or one tap a line).
// clang-format off

// Multiply (accumulate) the low and high halves of V (8 lanes) by the
// coefficient lane C ("vN.h[L]") into LO and HI.
#define A64_MUL(LO, HI, V, C) \
  "smull " LO ".4s, " V ".4h, " C "\n\t" "smull2 " HI ".4s, " V ".8h, " C "\n\t"
#define A64_MAC(LO, HI, V, C) \
  "smlal " LO ".4s, " V ".4h, " C "\n\t" "smlal2 " HI ".4s, " V ".8h, " C "\n\t"
// The same over four loaded vectors v8-v11 (32 lanes) into the eight
// accumulators ACCS (A64_P0 or A64_P1).
#define A64_MUL4_(C, A0, A1, A2, A3, A4, A5, A6, A7)                               \
  A64_MUL(A0, A1, "v8", C) A64_MUL(A2, A3, "v9", C) A64_MUL(A4, A5, "v10", C) \
  A64_MUL(A6, A7, "v11", C)
#define A64_MAC4_(C, A0, A1, A2, A3, A4, A5, A6, A7)                               \
  A64_MAC(A0, A1, "v8", C) A64_MAC(A2, A3, "v9", C) A64_MAC(A4, A5, "v10", C) \
  A64_MAC(A6, A7, "v11", C)
#define A64_MUL4(C, ACCS) A64_MUL4_(C, ACCS)
#define A64_MAC4(C, ACCS) A64_MAC4_(C, ACCS)
#define A64_P0 "v16", "v17", "v18", "v19", "v20", "v21", "v22", "v23"
#define A64_P1 "v24", "v25", "v26", "v27", "v28", "v29", "v30", "v31"
// Two rounding narrows of LO and HI into the halves of D.
#define A64_NARROW(D, LO, HI) \
  "sqrshrn " D ".4h, " LO ".4s, #15\n\t" "sqrshrn2 " D ".8h, " HI ".4s, #15\n\t"

// Interpolator by 2 (mono): `groups` groups of 32 input frames, 64 outputs
// each. Phase 0 is in v0-v3, phase 1 in v4-v7 (tap j in lane j % 8 of
// register j / 8). Tap j of the group's 32 frames is one load of frames j ..
// j + 31 (v8-v11), which also advances the window by one frame; phase 0
// accumulates in v16-v23, phase 1 in v24-v31, eight outputs a register pair.
#define A64_I2_LOAD "ld1 {v8.8h, v9.8h, v10.8h, v11.8h}, [%[x]], %[two]\n\t"
#define A64_I2_TAP(C0, C1) A64_I2_LOAD A64_MAC4(C0, A64_P0) A64_MAC4(C1, A64_P1)
#define A64_I2_ROW(R0, R1)                                                                \
  A64_I2_TAP(R0 ".h[0]", R1 ".h[0]") A64_I2_TAP(R0 ".h[1]", R1 ".h[1]")                 \
  A64_I2_TAP(R0 ".h[2]", R1 ".h[2]") A64_I2_TAP(R0 ".h[3]", R1 ".h[3]")                 \
  A64_I2_TAP(R0 ".h[4]", R1 ".h[4]") A64_I2_TAP(R0 ".h[5]", R1 ".h[5]")                 \
  A64_I2_TAP(R0 ".h[6]", R1 ".h[6]") A64_I2_TAP(R0 ".h[7]", R1 ".h[7]")
// Phase 0 and 1 of eight input frames (one register pair each), interleaved.
#define A64_I2_STORE(A0, A1, B0, B1) \
  A64_NARROW("v8", A0, A1) A64_NARROW("v9", B0, B1) "st2 {v8.8h, v9.8h}, [%[o]], #32\n\t"

void interp2_a64(const int16_t* x, int32_t groups, int16_t* out) {
  static_assert(kRoundingFits<1>, "rounding narrow equals the scalar rounding");
  static_assert(RatioGeom<1>::stored_taps == 32, "32 taps a phase");
  const int16_t* c = RatioGeom<1>::coef;
  const int64_t two = 2;
  asm volatile(
      "ld1 {v0.8h, v1.8h, v2.8h, v3.8h}, [%[c]], #64\n\t"
      "ld1 {v4.8h, v5.8h, v6.8h, v7.8h}, [%[c]]\n\t"
      "1:\n\t"
      A64_I2_LOAD A64_MUL4("v0.h[0]", A64_P0) A64_MUL4("v4.h[0]", A64_P1)
      A64_I2_TAP("v0.h[1]", "v4.h[1]") A64_I2_TAP("v0.h[2]", "v4.h[2]")
      A64_I2_TAP("v0.h[3]", "v4.h[3]") A64_I2_TAP("v0.h[4]", "v4.h[4]")
      A64_I2_TAP("v0.h[5]", "v4.h[5]") A64_I2_TAP("v0.h[6]", "v4.h[6]")
      A64_I2_TAP("v0.h[7]", "v4.h[7]")
      A64_I2_ROW("v1", "v5") A64_I2_ROW("v2", "v6") A64_I2_ROW("v3", "v7")
      A64_I2_STORE("v16", "v17", "v24", "v25") A64_I2_STORE("v18", "v19", "v26", "v27")
      A64_I2_STORE("v20", "v21", "v28", "v29") A64_I2_STORE("v22", "v23", "v30", "v31")
      "subs %w[n], %w[n], #1\n\t"
      "b.ne 1b\n\t"
      : [x] "+r"(x), [o] "+r"(out), [n] "+r"(groups), [c] "+r"(c)
      : [two] "r"(two)
      : "cc", "memory", "v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7", "v8", "v9", "v10", "v11",
        "v16", "v17", "v18", "v19", "v20", "v21", "v22", "v23", "v24", "v25", "v26", "v27", "v28",
        "v29", "v30", "v31");
}

// Interpolator by 2 (stereo): `groups` groups of 16 input frames, 32 output
// frames each. Tap j is two ld2 loads of 8 frames (from frame j and j + 8 of
// the group, each advancing by one frame): left and right of frames 0-7 in
// v8 and v9, of frames 8-15 in v10 and v11. Phase 0 accumulates in v16-v23
// (left 0-7, right 0-7, left 8-15, right 8-15), phase 1 in v24-v31.
#define A64_I2S_LOAD \
  "ld2 {v8.8h, v9.8h}, [%[x]], %[four]\n\t" "ld2 {v10.8h, v11.8h}, [%[y]], %[four]\n\t"
#define A64_I2S_TAP(C0, C1) A64_I2S_LOAD A64_MAC4(C0, A64_P0) A64_MAC4(C1, A64_P1)
#define A64_I2S_ROW(R0, R1)                                                               \
  A64_I2S_TAP(R0 ".h[0]", R1 ".h[0]") A64_I2S_TAP(R0 ".h[1]", R1 ".h[1]")               \
  A64_I2S_TAP(R0 ".h[2]", R1 ".h[2]") A64_I2S_TAP(R0 ".h[3]", R1 ".h[3]")               \
  A64_I2S_TAP(R0 ".h[4]", R1 ".h[4]") A64_I2S_TAP(R0 ".h[5]", R1 ".h[5]")               \
  A64_I2S_TAP(R0 ".h[6]", R1 ".h[6]") A64_I2S_TAP(R0 ".h[7]", R1 ".h[7]")
// Eight input frames' outputs (phase 0 left, right, phase 1 left, right) in
// output order.
#define A64_I2S_STORE(L0, L1, R0, R1, M0, M1, S0, S1)                                  \
  A64_NARROW("v8", L0, L1) A64_NARROW("v9", R0, R1) A64_NARROW("v10", M0, M1)         \
  A64_NARROW("v11", S0, S1) "st4 {v8.8h, v9.8h, v10.8h, v11.8h}, [%[o]], #64\n\t"

void interp2_stereo_a64(const int16_t* x, int32_t groups, int16_t* out) {
  static_assert(kRoundingFits<1>, "rounding narrow equals the scalar rounding");
  const int16_t* c = RatioGeom<1>::coef;
  const int16_t* y = x + 16;
  const int64_t four = 4;
  asm volatile(
      "ld1 {v0.8h, v1.8h, v2.8h, v3.8h}, [%[c]], #64\n\t"
      "ld1 {v4.8h, v5.8h, v6.8h, v7.8h}, [%[c]]\n\t"
      "1:\n\t"
      A64_I2S_LOAD A64_MUL4("v0.h[0]", A64_P0) A64_MUL4("v4.h[0]", A64_P1)
      A64_I2S_TAP("v0.h[1]", "v4.h[1]") A64_I2S_TAP("v0.h[2]", "v4.h[2]")
      A64_I2S_TAP("v0.h[3]", "v4.h[3]") A64_I2S_TAP("v0.h[4]", "v4.h[4]")
      A64_I2S_TAP("v0.h[5]", "v4.h[5]") A64_I2S_TAP("v0.h[6]", "v4.h[6]")
      A64_I2S_TAP("v0.h[7]", "v4.h[7]")
      A64_I2S_ROW("v1", "v5") A64_I2S_ROW("v2", "v6") A64_I2S_ROW("v3", "v7")
      "sub %[x], %[x], #64\n\t"
      "sub %[y], %[y], #64\n\t"
      A64_I2S_STORE("v16", "v17", "v18", "v19", "v24", "v25", "v26", "v27")
      A64_I2S_STORE("v20", "v21", "v22", "v23", "v28", "v29", "v30", "v31")
      "subs %w[n], %w[n], #1\n\t"
      "b.ne 1b\n\t"
      : [x] "+r"(x), [y] "+r"(y), [o] "+r"(out), [n] "+r"(groups), [c] "+r"(c)
      : [four] "r"(four)
      : "cc", "memory", "v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7", "v8", "v9", "v10", "v11",
        "v16", "v17", "v18", "v19", "v20", "v21", "v22", "v23", "v24", "v25", "v26", "v27", "v28",
        "v29", "v30", "v31");
}

// Decimator by 2 (mono): `groups` groups of 16 outputs. An ld4 at window
// value 4u gives in v16 + r, lane k, value 4u + 4k + r: tap 4u + r of the even
// output 2k (accumulated in v24/v25, lanes k) and tap 4u + r - 2 of the odd
// output 2k + 1 (v26/v27). Nine loads cover the 32 taps of both; the ninth
// is needed for its r = 0, 1 only (odd taps 30 and 31), so it is taken two
// values earlier, as r = 2, 3, and reads no value past the last window.
#define A64_D2_LOAD(INC) "ld4 {v16.8h, v17.8h, v18.8h, v19.8h}, [%[x]], " INC "\n\t"
#define A64_D2_EVEN(V, C) A64_MAC("v24", "v25", V, C)
#define A64_D2_ODD(V, C) A64_MAC("v26", "v27", V, C)
// Step u: even taps E0-E3 and odd taps O0-O3 (as coefficient lanes).
#define A64_D2_STEP(E0, E1, E2, E3, O0, O1, O2, O3)                            \
  A64_D2_LOAD("%[eight]") A64_D2_EVEN("v16", E0) A64_D2_ODD("v16", O0)        \
  A64_D2_EVEN("v17", E1) A64_D2_ODD("v17", O1) A64_D2_EVEN("v18", E2)         \
  A64_D2_ODD("v18", O2) A64_D2_EVEN("v19", E3) A64_D2_ODD("v19", O3)

void decim2_a64(const int16_t* x, int32_t groups, int16_t* out) {
  static_assert(kRoundingFits<2>, "rounding narrow equals the scalar rounding");
  static_assert(RatioGeom<2>::stored_taps == 32, "32 taps in v0-v3");
  const int16_t* c = RatioGeom<2>::coef;
  const int64_t eight = 8;
  const int64_t four = 4;
  asm volatile(
      "ld1 {v0.8h, v1.8h, v2.8h, v3.8h}, [%[c]]\n\t"
      "1:\n\t"
      A64_D2_LOAD("%[eight]")
      A64_MUL("v24", "v25", "v16", "v0.h[0]") A64_D2_EVEN("v17", "v0.h[1]")
      A64_D2_EVEN("v18", "v0.h[2]") A64_MUL("v26", "v27", "v18", "v0.h[0]")
      A64_D2_EVEN("v19", "v0.h[3]") A64_D2_ODD("v19", "v0.h[1]")
      A64_D2_STEP("v0.h[4]", "v0.h[5]", "v0.h[6]", "v0.h[7]", "v0.h[2]", "v0.h[3]", "v0.h[4]", "v0.h[5]")
      A64_D2_STEP("v1.h[0]", "v1.h[1]", "v1.h[2]", "v1.h[3]", "v0.h[6]", "v0.h[7]", "v1.h[0]", "v1.h[1]")
      A64_D2_STEP("v1.h[4]", "v1.h[5]", "v1.h[6]", "v1.h[7]", "v1.h[2]", "v1.h[3]", "v1.h[4]", "v1.h[5]")
      A64_D2_STEP("v2.h[0]", "v2.h[1]", "v2.h[2]", "v2.h[3]", "v1.h[6]", "v1.h[7]", "v2.h[0]", "v2.h[1]")
      A64_D2_STEP("v2.h[4]", "v2.h[5]", "v2.h[6]", "v2.h[7]", "v2.h[2]", "v2.h[3]", "v2.h[4]", "v2.h[5]")
      A64_D2_STEP("v3.h[0]", "v3.h[1]", "v3.h[2]", "v3.h[3]", "v2.h[6]", "v2.h[7]", "v3.h[0]", "v3.h[1]")
      A64_D2_STEP("v3.h[4]", "v3.h[5]", "v3.h[6]", "v3.h[7]", "v3.h[2]", "v3.h[3]", "v3.h[4]", "v3.h[5]")
      "sub %[x], %[x], #4\n\t"
      A64_D2_LOAD("%[four]") A64_D2_ODD("v18", "v3.h[6]") A64_D2_ODD("v19", "v3.h[7]")
      A64_NARROW("v16", "v24", "v25") A64_NARROW("v17", "v26", "v27")
      "st2 {v16.8h, v17.8h}, [%[o]], #32\n\t"
      "subs %w[n], %w[n], #1\n\t"
      "b.ne 1b\n\t"
      : [x] "+r"(x), [o] "+r"(out), [n] "+r"(groups)
      : [c] "r"(c), [eight] "r"(eight), [four] "r"(four)
      : "cc", "memory", "v0", "v1", "v2", "v3", "v16", "v17", "v18", "v19", "v24", "v25", "v26",
        "v27");
}

// Decimator by 2 (stereo): `groups` groups of 8 output frames. An ld4 at
// window frame 2u gives left and right of tap 2u (v16, v17) and of tap 2u + 1
// (v18, v19) for the 8 outputs in lanes; left accumulates in v24/v25, right
// in v26/v27.
#define A64_D2S_STEP(C0, C1)                                                       \
  A64_D2_LOAD("%[eight]") A64_MAC("v24", "v25", "v16", C0) A64_MAC("v26", "v27", "v17", C0) \
  A64_MAC("v24", "v25", "v18", C1) A64_MAC("v26", "v27", "v19", C1)
#define A64_D2S_ROW(R)                                                           \
  A64_D2S_STEP(R ".h[0]", R ".h[1]") A64_D2S_STEP(R ".h[2]", R ".h[3]")         \
  A64_D2S_STEP(R ".h[4]", R ".h[5]") A64_D2S_STEP(R ".h[6]", R ".h[7]")

void decim2_stereo_a64(const int16_t* x, int32_t groups, int16_t* out) {
  static_assert(kRoundingFits<2>, "rounding narrow equals the scalar rounding");
  const int16_t* c = RatioGeom<2>::coef;
  const int64_t eight = 8;
  asm volatile(
      "ld1 {v0.8h, v1.8h, v2.8h, v3.8h}, [%[c]]\n\t"
      "1:\n\t"
      A64_D2_LOAD("%[eight]")
      A64_MUL("v24", "v25", "v16", "v0.h[0]") A64_MUL("v26", "v27", "v17", "v0.h[0]")
      A64_MAC("v24", "v25", "v18", "v0.h[1]") A64_MAC("v26", "v27", "v19", "v0.h[1]")
      A64_D2S_STEP("v0.h[2]", "v0.h[3]") A64_D2S_STEP("v0.h[4]", "v0.h[5]")
      A64_D2S_STEP("v0.h[6]", "v0.h[7]")
      A64_D2S_ROW("v1") A64_D2S_ROW("v2") A64_D2S_ROW("v3")
      "sub %[x], %[x], #64\n\t"
      A64_NARROW("v16", "v24", "v25") A64_NARROW("v17", "v26", "v27")
      "st2 {v16.8h, v17.8h}, [%[o]], #32\n\t"
      "subs %w[n], %w[n], #1\n\t"
      "b.ne 1b\n\t"
      : [x] "+r"(x), [o] "+r"(out), [n] "+r"(groups)
      : [c] "r"(c), [eight] "r"(eight)
      : "cc", "memory", "v0", "v1", "v2", "v3", "v16", "v17", "v18", "v19", "v24", "v25", "v26",
        "v27");
}

// Decimator by 6 (mono): `groups` groups of 16 outputs. Output n's window is
// the 48 values from value 6n, six vectors multiplied lane by lane by the six
// coefficient vectors v0-v5 (taps 8q .. 8q + 7 in lanes, vector by vector)
// into its own accumulator. The windows of outputs n and n + 4 are 24 values,
// three whole vectors, apart, so the outputs o, o + 4, o + 8 and o + 12 (class
// o) share loads: their windows are vectors 3q .. 3q + 5 (q = 0..3) of one run
// of 15 vectors from value 6o, loaded three at a time (v16-v18 and v19-v21
// in turn). The sixteen sums are reduced four at a time.
#define A64_D6_LOAD(R, INC) "ld1 {" R "}, [%[x]], " INC "\n\t"
#define A64_D6_SET_A "v16.8h, v17.8h, v18.8h"
#define A64_D6_SET_B "v19.8h, v20.8h, v21.8h"
#define A64_D6_MAC(OP, OP2, ACC, V, C) \
  OP " " ACC ".4s, " V ".4h, " C ".4h\n\t" OP2 " " ACC ".4s, " V ".8h, " C ".8h\n\t"
#define A64_D6_WIN(ACC, V0, V1, V2, V3, V4, V5)                                        \
  A64_D6_MAC("smull", "smlal2", ACC, V0, "v0") A64_D6_MAC("smlal", "smlal2", ACC, V1, "v1") \
  A64_D6_MAC("smlal", "smlal2", ACC, V2, "v2") A64_D6_MAC("smlal", "smlal2", ACC, V3, "v3") \
  A64_D6_MAC("smlal", "smlal2", ACC, V4, "v4") A64_D6_MAC("smlal", "smlal2", ACC, V5, "v5")
#define A64_D6_AB "v16", "v17", "v18", "v19", "v20", "v21"
#define A64_D6_BA "v19", "v20", "v21", "v16", "v17", "v18"
#define A64_D6_WIN_(ACC, SETS) A64_D6_WIN(ACC, SETS)
// Class o into the accumulators N0, N4, N8, N12 of its outputs; the last load
// returns the pointer to the next class (6 values on).
#define A64_D6_CLASS(N0, N4, N8, N12)                                           \
  A64_D6_LOAD(A64_D6_SET_A, "#48") A64_D6_LOAD(A64_D6_SET_B, "#48")             \
  A64_D6_WIN_(N0, A64_D6_AB) A64_D6_LOAD(A64_D6_SET_A, "#48")                   \
  A64_D6_WIN_(N4, A64_D6_BA) A64_D6_LOAD(A64_D6_SET_B, "#48")                   \
  A64_D6_WIN_(N8, A64_D6_AB) A64_D6_LOAD(A64_D6_SET_A, "%[step]")               \
  A64_D6_WIN_(N12, A64_D6_BA)
// The sums of four outputs' accumulators into lanes 0-3 of D.
#define A64_D6_SUM4(D, A0, A1, A2, A3)                                          \
  "addp v30.4s, " A0 ".4s, " A1 ".4s\n\t" "addp v31.4s, " A2 ".4s, " A3 ".4s\n\t" \
  "addp " D ".4s, v30.4s, v31.4s\n\t"

void decim6_a64(const int16_t* x, int32_t groups, int16_t* out) {
  static_assert(kRoundingFits<6>, "rounding narrow equals the scalar rounding");
  static_assert(RatioGeom<6>::stored_taps == 48, "48 taps in v0-v5");
  const int16_t* c = RatioGeom<6>::coef;
  // The fifth load of a class starts 96 values after the class's first one;
  // the next class starts 6 values after it.
  const int64_t step = (6 - 96) * 2;
  asm volatile(
      "ld1 {v0.8h, v1.8h, v2.8h, v3.8h}, [%[c]], #64\n\t"
      "ld1 {v4.8h, v5.8h}, [%[c]]\n\t"
      "1:\n\t"
      A64_D6_CLASS("v8", "v12", "v22", "v26") A64_D6_CLASS("v9", "v13", "v23", "v27")
      A64_D6_CLASS("v10", "v14", "v24", "v28") A64_D6_CLASS("v11", "v15", "v25", "v29")
      "add %[x], %[x], #(96 - 24) * 2\n\t"
      A64_D6_SUM4("v16", "v8", "v9", "v10", "v11") A64_D6_SUM4("v17", "v12", "v13", "v14", "v15")
      A64_D6_SUM4("v18", "v22", "v23", "v24", "v25") A64_D6_SUM4("v19", "v26", "v27", "v28", "v29")
      A64_NARROW("v20", "v16", "v17") A64_NARROW("v21", "v18", "v19")
      "st1 {v20.8h, v21.8h}, [%[o]], #32\n\t"
      "subs %w[n], %w[n], #1\n\t"
      "b.ne 1b\n\t"
      : [x] "+r"(x), [o] "+r"(out), [n] "+r"(groups), [c] "+r"(c)
      : [step] "r"(step)
      : "cc", "memory", "v0", "v1", "v2", "v3", "v4", "v5", "v8", "v9", "v10", "v11", "v12", "v13",
        "v14", "v15", "v16", "v17", "v18", "v19", "v20", "v21", "v22", "v23", "v24", "v25", "v26",
        "v27", "v28", "v29", "v30", "v31");
}

namespace {

// The 48 taps of the decimator by 6 as the ld4 loads of stereo frames split
// them: vector 2g holds the even taps 16g + 2k, vector 2g + 1 the odd taps
// 16g + 2k + 1 (lane k).
struct D6PairCoef {
  int16_t v[48];
};
constexpr D6PairCoef d6_pair_coef() {
  D6PairCoef c{};
  for (int g = 0; g < 3; ++g) {
    for (int k = 0; k < 8; ++k) {
      c.v[16 * g + k] = RatioGeom<6>::coef[16 * g + 2 * k];
      c.v[16 * g + 8 + k] = RatioGeom<6>::coef[16 * g + 2 * k + 1];
    }
  }
  return c;
}
alignas(16) constexpr D6PairCoef kD6PairCoef = d6_pair_coef();

}  // namespace

// Decimator by 6 (stereo): `groups` groups of 4 output frames. Frame o's
// window is 48 frames from frame 6o: three ld4 loads of 16 frames give left
// and right of its even frames (v16, v17) and odd frames (v18, v19), which
// are multiplied lane by lane by the even- and odd-tap vectors of the third
// (v0 + 2g, v1 + 2g) into v24 + o (left) and v28 + o (right); the third load
// steps the pointer to the next window.
#define A64_D6S_THIRD(OP, OP2, INC, E, O, L, R)                                  \
  "ld4 {v16.8h, v17.8h, v18.8h, v19.8h}, [%[x]], " INC "\n\t"                    \
  OP " " L ".4s, v16.4h, " E ".4h\n\t" OP2 " " L ".4s, v16.8h, " E ".8h\n\t"      \
  OP " " R ".4s, v17.4h, " E ".4h\n\t" OP2 " " R ".4s, v17.8h, " E ".8h\n\t"      \
  "smlal " L ".4s, v18.4h, " O ".4h\n\t" "smlal2 " L ".4s, v18.8h, " O ".8h\n\t" \
  "smlal " R ".4s, v19.4h, " O ".4h\n\t" "smlal2 " R ".4s, v19.8h, " O ".8h\n\t"
#define A64_D6S_OUT(L, R)                                                        \
  A64_D6S_THIRD("smull", "smlal2", "#64", "v0", "v1", L, R)                      \
  A64_D6S_THIRD("smlal", "smlal2", "#64", "v2", "v3", L, R)                      \
  A64_D6S_THIRD("smlal", "smlal2", "%[step]", "v4", "v5", L, R)

void decim6_stereo_a64(const int16_t* x, int32_t groups, int16_t* out) {
  static_assert(kRoundingFits<6>, "rounding narrow equals the scalar rounding");
  const int16_t* c = kD6PairCoef.v;
  // The third load of a window returns the pointer to the next window: 6
  // frames after the first load's start.
  const int64_t step = 6 * 4 - 128;
  asm volatile(
      "ld1 {v0.8h, v1.8h, v2.8h, v3.8h}, [%[c]], #64\n\t"
      "ld1 {v4.8h, v5.8h}, [%[c]]\n\t"
      "1:\n\t"
      A64_D6S_OUT("v24", "v28") A64_D6S_OUT("v25", "v29") A64_D6S_OUT("v26", "v30")
      A64_D6S_OUT("v27", "v31")
      "addp v16.4s, v24.4s, v25.4s\n\t"
      "addp v17.4s, v26.4s, v27.4s\n\t"
      "addp v18.4s, v28.4s, v29.4s\n\t"
      "addp v19.4s, v30.4s, v31.4s\n\t"
      "addp v16.4s, v16.4s, v17.4s\n\t"
      "addp v18.4s, v18.4s, v19.4s\n\t"
      "sqrshrn v16.4h, v16.4s, #15\n\t"
      "sqrshrn v17.4h, v18.4s, #15\n\t"
      "st2 {v16.4h, v17.4h}, [%[o]], #16\n\t"
      "subs %w[n], %w[n], #1\n\t"
      "b.ne 1b\n\t"
      : [x] "+r"(x), [o] "+r"(out), [n] "+r"(groups), [c] "+r"(c)
      : [step] "r"(step)
      : "cc", "memory", "v0", "v1", "v2", "v3", "v4", "v5", "v16", "v17", "v18", "v19", "v24",
        "v25", "v26", "v27", "v28", "v29", "v30", "v31");
}

namespace {

// The 48 taps of the decimator by 6 for plain loads of stereo frames: vector
// q holds taps 4q .. 4q + 3, each twice (for the left and the right value of
// its frame).
struct D6FrameCoef {
  int16_t v[96];
};
constexpr D6FrameCoef d6_frame_coef() {
  D6FrameCoef c{};
  for (int t = 0; t < 48; ++t) {
    c.v[2 * t] = RatioGeom<6>::coef[t];
    c.v[2 * t + 1] = RatioGeom<6>::coef[t];
  }
  return c;
}
alignas(16) constexpr D6FrameCoef kD6FrameCoef = d6_frame_coef();

}  // namespace

// Decimator by 6 (stereo): `groups` groups of 8 output frames. Frame n's
// window is the 96 values from value 12n, twelve vectors of four frames,
// multiplied lane by lane by the twelve coefficient vectors v0-v11 into one
// accumulator (left sums in its lanes 0 and 2, right sums in 1 and 3). The
// windows of frames n and n + 2 are three vectors apart, so the even frames
// share the loads of one run of 21 vectors from the group's first value, and
// the odd ones of another from value 12: each class loads twelve vectors,
// then three more per frame into the three its last frame no longer needs
// (v16-v27 in turn). Even frames accumulate in v12-v15, odd ones in v28-v31;
// each pair of frames is folded into output order (left, right, left, right).
#define A64_D6P_MAC(OP, ACC, V, C) \
  OP " " ACC ".4s, " V ".4h, " C ".4h\n\t" "smlal2 " ACC ".4s, " V ".8h, " C ".8h\n\t"
#define A64_D6P_WIN(ACC, V0, V1, V2, V3, V4, V5, V6, V7, V8, V9, V10, V11)              \
  A64_D6P_MAC("smull", ACC, V0, "v0") A64_D6P_MAC("smlal", ACC, V1, "v1")                \
  A64_D6P_MAC("smlal", ACC, V2, "v2") A64_D6P_MAC("smlal", ACC, V3, "v3")                \
  A64_D6P_MAC("smlal", ACC, V4, "v4") A64_D6P_MAC("smlal", ACC, V5, "v5")                \
  A64_D6P_MAC("smlal", ACC, V6, "v6") A64_D6P_MAC("smlal", ACC, V7, "v7")                \
  A64_D6P_MAC("smlal", ACC, V8, "v8") A64_D6P_MAC("smlal", ACC, V9, "v9")                \
  A64_D6P_MAC("smlal", ACC, V10, "v10") A64_D6P_MAC("smlal", ACC, V11, "v11")
#define A64_D6P_WIN_(ACC, W) A64_D6P_WIN(ACC, W)
// The twelve window vectors of a class's frames 0-3, in tap order.
#define A64_D6P_W0 "v16", "v17", "v18", "v19", "v20", "v21", "v22", "v23", "v24", "v25", "v26", "v27"
#define A64_D6P_W1 "v19", "v20", "v21", "v22", "v23", "v24", "v25", "v26", "v27", "v16", "v17", "v18"
#define A64_D6P_W2 "v22", "v23", "v24", "v25", "v26", "v27", "v16", "v17", "v18", "v19", "v20", "v21"
#define A64_D6P_W3 "v25", "v26", "v27", "v16", "v17", "v18", "v19", "v20", "v21", "v22", "v23", "v24"
// One class into A0-A3; its last load steps the pointer by STEP.
#define A64_D6P_CLASS(A0, A1, A2, A3, STEP)                                       \
  "ld1 {v16.8h, v17.8h, v18.8h, v19.8h}, [%[x]], #64\n\t"                         \
  "ld1 {v20.8h, v21.8h, v22.8h, v23.8h}, [%[x]], #64\n\t"                         \
  "ld1 {v24.8h, v25.8h, v26.8h, v27.8h}, [%[x]], #64\n\t"                         \
  A64_D6P_WIN_(A0, A64_D6P_W0) "ld1 {v16.8h, v17.8h, v18.8h}, [%[x]], #48\n\t"    \
  A64_D6P_WIN_(A1, A64_D6P_W1) "ld1 {v19.8h, v20.8h, v21.8h}, [%[x]], #48\n\t"    \
  A64_D6P_WIN_(A2, A64_D6P_W2) "ld1 {v22.8h, v23.8h, v24.8h}, [%[x]], " STEP "\n\t" \
  A64_D6P_WIN_(A3, A64_D6P_W3)
// Frames 2p (E) and 2p + 1 (O) as left, right, left, right in T (U scratch).
#define A64_D6P_FOLD(T, U, E, O)                                                  \
  "zip1 " T ".2d, " E ".2d, " O ".2d\n\t" "zip2 " U ".2d, " E ".2d, " O ".2d\n\t" \
  "add " T ".4s, " T ".4s, " U ".4s\n\t"

void decim6_stereo8_a64(const int16_t* x, int32_t groups, int16_t* out) {
  static_assert(kRoundingFits<6>, "rounding narrow equals the scalar rounding");
  const int16_t* c = kD6FrameCoef.v;
  // The last load of a class starts 144 values after the class's first; the
  // odd class starts 12 values into the group, the next group 96 values on.
  const int64_t to_odd = (12 - 144) * 2;
  const int64_t to_next = (96 - 12 - 144) * 2;
  asm volatile(
      "ld1 {v0.8h, v1.8h, v2.8h, v3.8h}, [%[c]], #64\n\t"
      "ld1 {v4.8h, v5.8h, v6.8h, v7.8h}, [%[c]], #64\n\t"
      "ld1 {v8.8h, v9.8h, v10.8h, v11.8h}, [%[c]]\n\t"
      "1:\n\t"
      A64_D6P_CLASS("v12", "v13", "v14", "v15", "%[to_odd]")
      A64_D6P_CLASS("v28", "v29", "v30", "v31", "%[to_next]")
      A64_D6P_FOLD("v16", "v20", "v12", "v28") A64_D6P_FOLD("v17", "v21", "v13", "v29")
      A64_D6P_FOLD("v18", "v22", "v14", "v30") A64_D6P_FOLD("v19", "v23", "v15", "v31")
      A64_NARROW("v24", "v16", "v17") A64_NARROW("v25", "v18", "v19")
      "st1 {v24.8h, v25.8h}, [%[o]], #32\n\t"
      "subs %w[n], %w[n], #1\n\t"
      "b.ne 1b\n\t"
      : [x] "+r"(x), [o] "+r"(out), [n] "+r"(groups), [c] "+r"(c)
      : [to_odd] "r"(to_odd), [to_next] "r"(to_next)
      : "cc", "memory", "v0", "v1", "v2", "v3", "v4", "v5", "v6", "v7", "v8", "v9", "v10", "v11",
        "v12", "v13", "v14", "v15", "v16", "v17", "v18", "v19", "v20", "v21", "v22", "v23", "v24",
        "v25", "v26", "v27", "v28", "v29", "v30", "v31");
}

// One output frame of the decimator by 6 (stereo), for the frames a block
// leaves after its groups of four.
void decim6_stereo_one_a64(const int16_t* x, int16_t* out) {
  const int16_t* c = kD6PairCoef.v;
  const int64_t step = 64;
  asm volatile(
      "ld1 {v0.8h, v1.8h, v2.8h, v3.8h}, [%[c]], #64\n\t"
      "ld1 {v4.8h, v5.8h}, [%[c]]\n\t"
      A64_D6S_OUT("v24", "v28")
      "addp v16.4s, v24.4s, v28.4s\n\t"
      "addp v16.4s, v16.4s, v16.4s\n\t"
      "sqrshrn v16.4h, v16.4s, #15\n\t"
      "st1 {v16.s}[0], [%[o]]\n\t"
      : [x] "+r"(x), [c] "+r"(c)
      : [step] "r"(step), [o] "r"(out)
      : "memory", "v0", "v1", "v2", "v3", "v4", "v5", "v16", "v17", "v18", "v19", "v24", "v28");
}
// clang-format on

}  // namespace neon_asm
}  // namespace res
