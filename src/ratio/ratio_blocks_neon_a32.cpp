// SPDX-License-Identifier: MIT
// The A32 (ARMv7-A) inline-assembly loops of the integer-ratio NEON form
// (ratio_neon_asm.h); this unit is built for 32-bit ARM targets only, with
// -mfpu=neon.
#include <cstring>

#include "ratio/ratio_coefs.h"
#include "ratio/ratio_neon_asm.h"

namespace res {
namespace neon_asm {

// The assembly below keeps its own layout (one instruction per line).
// clang-format off
// A32 loops written as inline assembly. Through intrinsics the compiler
// copies by-lane coefficients into d0-d7 tap by tap, adds an address register
// per load and spills accumulators; here the coefficients stay in d0-d7, the
// window pointer walks by post-increment, and 16 outputs share every load.

// One tap of 16 outputs: load 16 window frames (advancing by INC), multiply
// them by coefficient DC[LN] into accumulators A0-A3.
#define A32_TAP16(OP, A0, A1, A2, A3, DC, LN, INC)         \
  "vld1.16 {d8-d11}, [%[x]], " INC "\n\t"                   \
  OP " " A0 ", d8, " DC "[" LN "]\n\t" OP " " A1 ", d9, " DC "[" LN "]\n\t" \
  OP " " A2 ", d10, " DC "[" LN "]\n\t" OP " " A3 ", d11, " DC "[" LN "]\n\t"

// 32 taps of one phase (coefficients in d0-d7) for 16 input frames.
#define A32_PHASE32(A0, A1, A2, A3)                                           \
  A32_TAP16("vmull.s16", A0, A1, A2, A3, "d0", "0", "%[two]")                 \
  ".irp ln, 1, 2, 3\n\t" A32_TAP16("vmlal.s16", A0, A1, A2, A3, "d0", "\\ln", \
                                   "%[two]") ".endr\n\t"                      \
  ".irp dr, d1, d2, d3, d4, d5, d6, d7\n\t"                                   \
  ".irp ln, 0, 1, 2, 3\n\t" A32_TAP16("vmlal.s16", A0, A1, A2, A3, "\\dr", "\\ln", "%[two]") \
  ".endr\n\t.endr\n\t"

// Interpolator by 2 (mono): `groups` groups of 16 input frames, 32 outputs
// each; phase 0 accumulates in q8-q11, phase 1 in q12-q15.
void interp2_a32(const int16_t* x, int32_t groups, int16_t* out) {
  static_assert(kRoundingFits<1>, "rounding narrow equals the scalar rounding");
  const int16_t* c = RatioGeom<1>::coef;
  const int32_t two = 2;
  asm volatile(
      "1:\n\t"
      "vld1.16 {d0-d3}, [%[c]]!\n\t"
      "vld1.16 {d4-d7}, [%[c]]!\n\t" A32_PHASE32("q8", "q9", "q10", "q11")
      "sub %[x], %[x], #64\n\t"
      "vld1.16 {d0-d3}, [%[c]]!\n\t"
      "vld1.16 {d4-d7}, [%[c]]\n\t" A32_PHASE32("q12", "q13", "q14", "q15")
      "sub %[x], %[x], #32\n\t"
      "sub %[c], %[c], #96\n\t"
      "vqrshrn.s32 d0, q8, #15\n\t"
      "vqrshrn.s32 d1, q9, #15\n\t"
      "vqrshrn.s32 d2, q12, #15\n\t"
      "vqrshrn.s32 d3, q13, #15\n\t"
      "vst2.16 {d0-d3}, [%[o]]!\n\t"
      "vqrshrn.s32 d0, q10, #15\n\t"
      "vqrshrn.s32 d1, q11, #15\n\t"
      "vqrshrn.s32 d2, q14, #15\n\t"
      "vqrshrn.s32 d3, q15, #15\n\t"
      "vst2.16 {d0-d3}, [%[o]]!\n\t"
      "subs %[n], %[n], #1\n\t"
      "bne 1b\n\t"
      : [x] "+r"(x), [o] "+r"(out), [n] "+r"(groups), [c] "+r"(c)
      : [two] "r"(two)
      : "cc", "memory", "d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "d8", "d9", "d10", "d11",
        "d16", "d17", "d18", "d19", "d20", "d21", "d22", "d23", "d24", "d25", "d26", "d27", "d28",
        "d29", "d30", "d31");
}

// Decimator by 2 (mono): `groups` groups of 16 outputs. vld4 at window frame
// 4u gives, lane k, frames 4u + 4k + r (r = 0..3): tap 4u + r of the even
// outputs 2k and tap 4u + r - 2 of the odd outputs 2k + 1. Even outputs
// 0-6 / 8-14 accumulate in q12 / q14, odd ones in q13 / q15; the second
// half reads 16 frames further. The last load (u = 8) needs only r = 0, 1:
// the second half takes it two frames earlier (as r = 2, 3), so that no load
// reads past the group's last window.
#define A32_D2_LOAD                         \
  "vld4.16 {d16-d19}, [%[x]], %[eight]\n\t" \
  "vld4.16 {d20-d23}, [%[y]], %[eight]\n\t"
#define A32_D2_HI(OP, DC)                                                                      \
  OP " q12, d16, " DC "[0]\n\t" OP " q14, d20, " DC "[0]\n\t"                                  \
  "vmlal.s16 q12, d17, " DC "[1]\n\tvmlal.s16 q14, d21, " DC "[1]\n\t"                         \
  "vmlal.s16 q12, d18, " DC "[2]\n\tvmlal.s16 q14, d22, " DC "[2]\n\t"                         \
  "vmlal.s16 q12, d19, " DC "[3]\n\tvmlal.s16 q14, d23, " DC "[3]\n\t"                         \
  OP " q13, d18, " DC "[0]\n\t" OP " q15, d22, " DC "[0]\n\t"                                  \
  "vmlal.s16 q13, d19, " DC "[1]\n\tvmlal.s16 q15, d23, " DC "[1]\n\t"
#define A32_D2_LO(DP)                                              \
  "vmlal.s16 q13, d16, " DP "[2]\n\tvmlal.s16 q15, d20, " DP "[2]\n\t" \
  "vmlal.s16 q13, d17, " DP "[3]\n\tvmlal.s16 q15, d21, " DP "[3]\n\t"
#define A32_D2_STEP(DP, DC) A32_D2_LOAD A32_D2_LO(DP) A32_D2_HI("vmlal.s16", DC)

void decim2_a32(const int16_t* x, int32_t groups, int16_t* out) {
  static_assert(kRoundingFits<2>, "rounding narrow equals the scalar rounding");
  static_assert(RatioGeom<2>::stored_taps == 32, "32 taps in d0-d7");
  const int16_t* y = x + 16;
  const int16_t* c = RatioGeom<2>::coef;
  const int32_t eight = 8;
  asm volatile(
      "vld1.16 {d0-d3}, [%[c]]!\n\t"
      "vld1.16 {d4-d7}, [%[c]]\n\t"
      "1:\n\t" A32_D2_LOAD A32_D2_HI("vmull.s16", "d0") A32_D2_STEP("d0", "d1")
          A32_D2_STEP("d1", "d2") A32_D2_STEP("d2", "d3") A32_D2_STEP("d3", "d4")
              A32_D2_STEP("d4", "d5") A32_D2_STEP("d5", "d6") A32_D2_STEP("d6", "d7")
      "vld4.16 {d16-d19}, [%[x]], %[eight]\n\t"
      "sub %[y], %[y], #4\n\t"
      "vld4.16 {d20-d23}, [%[y]], %[eight]\n\t"
      "vmlal.s16 q13, d16, d7[2]\n\tvmlal.s16 q15, d22, d7[2]\n\t"
      "vmlal.s16 q13, d17, d7[3]\n\tvmlal.s16 q15, d23, d7[3]\n\t"
      "sub %[x], %[x], #8\n\t"
      "sub %[y], %[y], #4\n\t"
      "vqrshrn.s32 d16, q12, #15\n\t"
      "vqrshrn.s32 d17, q14, #15\n\t"
      "vqrshrn.s32 d18, q13, #15\n\t"
      "vqrshrn.s32 d19, q15, #15\n\t"
      "vst2.16 {d16-d19}, [%[o]]!\n\t"
      "subs %[n], %[n], #1\n\t"
      "bne 1b\n\t"
      : [x] "+r"(x), [y] "+r"(y), [o] "+r"(out), [n] "+r"(groups), [c] "+r"(c)
      : [eight] "r"(eight)
      : "cc", "memory", "d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "d16", "d17", "d18", "d19",
        "d20", "d21", "d22", "d23", "d24", "d25", "d26", "d27", "d28", "d29", "d30", "d31");
}

// Interpolator by 6 (mono): `groups` groups of 8 input frames, 48 outputs
// each, as two halves of 4 frames. Tap j of 4 frames is d16/d18/d20/d22
// (j = 0..3) or d17/d19/d21/d23 (j = 4..7), from four 8-frame loads one frame
// apart, which also advance the window by the half's 4 frames. The 48
// coefficients do not fit d0-d7: phases 2 and 3 stay in d4-d7, while d0-d3
// hold phases 0 and 1 or 4 and 5 in turn, so each half reloads them once
// (the first half ends with 4 and 5 loaded, which the second half uses
// first). Phases 0-3 accumulate in q12-q15, 4 and 5 in q4 and q5.
#define A32_I6_MLA(OP, DV, LN, DC, ACC) OP " " ACC ", " DV ", " DC "[" LN "]\n\t"
#define A32_I6_TAP4(OP, DV, LN, C0, C1, C2, C3, A0, A1, A2, A3)                       \
  A32_I6_MLA(OP, DV, LN, C0, A0) A32_I6_MLA(OP, DV, LN, C1, A1) A32_I6_MLA(OP, DV, LN, C2, A2) \
  A32_I6_MLA(OP, DV, LN, C3, A3)
#define A32_I6_TAP2(OP, DV, LN, C0, C1, A0, A1) A32_I6_MLA(OP, DV, LN, C0, A0) A32_I6_MLA(OP, DV, LN, C1, A1)
// Four phases whose taps 0-3 are in L0-L3 and taps 4-7 in H0-H3.
#define A32_I6_PASS4(L0, L1, L2, L3, H0, H1, H2, H3, A0, A1, A2, A3)         \
  A32_I6_TAP4("vmull.s16", "d16", "0", L0, L1, L2, L3, A0, A1, A2, A3)       \
  A32_I6_TAP4("vmlal.s16", "d18", "1", L0, L1, L2, L3, A0, A1, A2, A3)       \
  A32_I6_TAP4("vmlal.s16", "d20", "2", L0, L1, L2, L3, A0, A1, A2, A3)       \
  A32_I6_TAP4("vmlal.s16", "d22", "3", L0, L1, L2, L3, A0, A1, A2, A3)       \
  A32_I6_TAP4("vmlal.s16", "d17", "0", H0, H1, H2, H3, A0, A1, A2, A3)       \
  A32_I6_TAP4("vmlal.s16", "d19", "1", H0, H1, H2, H3, A0, A1, A2, A3)       \
  A32_I6_TAP4("vmlal.s16", "d21", "2", H0, H1, H2, H3, A0, A1, A2, A3)       \
  A32_I6_TAP4("vmlal.s16", "d23", "3", H0, H1, H2, H3, A0, A1, A2, A3)
// Two phases from d0-d3 (taps 0-3 in d0 and d2, taps 4-7 in d1 and d3).
#define A32_I6_PASS2(A0, A1)                                   \
  A32_I6_TAP2("vmull.s16", "d16", "0", "d0", "d2", A0, A1)     \
  A32_I6_TAP2("vmlal.s16", "d18", "1", "d0", "d2", A0, A1)     \
  A32_I6_TAP2("vmlal.s16", "d20", "2", "d0", "d2", A0, A1)     \
  A32_I6_TAP2("vmlal.s16", "d22", "3", "d0", "d2", A0, A1)     \
  A32_I6_TAP2("vmlal.s16", "d17", "0", "d1", "d3", A0, A1)     \
  A32_I6_TAP2("vmlal.s16", "d19", "1", "d1", "d3", A0, A1)     \
  A32_I6_TAP2("vmlal.s16", "d21", "2", "d1", "d3", A0, A1)     \
  A32_I6_TAP2("vmlal.s16", "d23", "3", "d1", "d3", A0, A1)
#define A32_I6_LOADS                        \
  "vld1.16 {d16, d17}, [%[x]], %[two]\n\t" \
  "vld1.16 {d18, d19}, [%[x]], %[two]\n\t" \
  "vld1.16 {d20, d21}, [%[x]], %[two]\n\t" \
  "vld1.16 {d22, d23}, [%[x]], %[two]\n\t"
// Phase pairs zipped into 32-bit words (0|1, 2|3, 4|5), stored three ways
// interleaved: frames 0-1, then 2-3 of the half.
#define A32_I6_STORE                                                           \
  "vqrshrn.s32 d16, q12, #15\n\t"                                              \
  "vqrshrn.s32 d17, q13, #15\n\t"                                              \
  "vqrshrn.s32 d18, q14, #15\n\t"                                              \
  "vqrshrn.s32 d19, q15, #15\n\t"                                              \
  "vqrshrn.s32 d20, q4, #15\n\t"                                               \
  "vqrshrn.s32 d21, q5, #15\n\t"                                               \
  "vzip.16 d16, d17\n\t"                                                       \
  "vzip.16 d18, d19\n\t"                                                       \
  "vzip.16 d20, d21\n\t"                                                       \
  "vst3.32 {d16, d18, d20}, [%[o]]!\n\t"                                       \
  "vst3.32 {d17, d19, d21}, [%[o]]!\n\t"

void interp6_asm(const int16_t* x, int32_t groups, int16_t* out) {
  static_assert(kRoundingFits<5>, "rounding narrow equals the scalar rounding");
  static_assert(RatioGeom<5>::stored_taps == 8, "8 taps a phase");
  const int16_t* c01 = RatioGeom<5>::coef;
  const int16_t* c23 = c01 + 16;
  const int16_t* c45 = c01 + 32;
  const int32_t two = 2;
  asm volatile(
      "vld1.16 {d0-d3}, [%[c01]]\n\t"
      "vld1.16 {d4-d7}, [%[c23]]\n\t"
      "1:\n\t" A32_I6_LOADS
      A32_I6_PASS4("d0", "d2", "d4", "d6", "d1", "d3", "d5", "d7", "q12", "q13", "q14", "q15")
      "vld1.16 {d0-d3}, [%[c45]]\n\t" A32_I6_PASS2("q4", "q5") A32_I6_STORE A32_I6_LOADS
      A32_I6_PASS4("d0", "d2", "d4", "d6", "d1", "d3", "d5", "d7", "q4", "q5", "q14", "q15")
      "vld1.16 {d0-d3}, [%[c01]]\n\t" A32_I6_PASS2("q12", "q13") A32_I6_STORE
      "subs %[n], %[n], #1\n\t"
      "bne 1b\n\t"
      : [x] "+r"(x), [o] "+r"(out), [n] "+r"(groups)
      : [c01] "r"(c01), [c23] "r"(c23), [c45] "r"(c45), [two] "r"(two)
      : "cc", "memory", "d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "d8", "d9", "d10", "d11",
        "d16", "d17", "d18", "d19", "d20", "d21", "d22", "d23", "d24", "d25", "d26", "d27", "d28",
        "d29", "d30", "d31");
}

namespace {

// Decimator by 6 as six 8-tap filters: stream r of a block is its frames
// 6n + r, and output m = sum over r and t of h[6t + r] * stream_r[m + t]. The
// streams (per channel) are first split into a stack buffer, then every tap
// is one load of 16 consecutive stream values (16 outputs in lanes).
// Coefficients by stream: kD6Coef[r][t] = h[6t + r].
struct D6Coef {
  int16_t v[48];
};
constexpr D6Coef d6_coef() {
  D6Coef c{};
  for (int r = 0; r < 6; ++r) {
    for (int t = 0; t < 8; ++t) {
      c.v[8 * r + t] = RatioGeom<6>::coef[6 * t + r];
    }
  }
  return c;
}
alignas(16) constexpr D6Coef kD6Coef = d6_coef();

// 8 taps of one stream (coefficients DA: taps 0-3, DB: taps 4-7); the last
// load moves the pointer to the next stream.
#define A32_STREAM8(OP, A0, A1, A2, A3, DA, DB)                         \
  A32_TAP16(OP, A0, A1, A2, A3, DA, "0", "%[two]")                      \
  A32_TAP16("vmlal.s16", A0, A1, A2, A3, DA, "1", "%[two]")             \
  A32_TAP16("vmlal.s16", A0, A1, A2, A3, DA, "2", "%[two]")             \
  A32_TAP16("vmlal.s16", A0, A1, A2, A3, DA, "3", "%[two]")             \
  A32_TAP16("vmlal.s16", A0, A1, A2, A3, DB, "0", "%[two]")             \
  A32_TAP16("vmlal.s16", A0, A1, A2, A3, DB, "1", "%[two]")             \
  A32_TAP16("vmlal.s16", A0, A1, A2, A3, DB, "2", "%[two]")             \
  A32_TAP16("vmlal.s16", A0, A1, A2, A3, DB, "3", "%[next]")
#define A32_L(OP, DA, DB) A32_STREAM8(OP, "q8", "q9", "q10", "q11", DA, DB)
#define A32_R(OP, DA, DB) A32_STREAM8(OP, "q12", "q13", "q14", "q15", DA, DB)

// Outputs per chunk (mono: a whole block), and values per stream in the
// stack buffer: the chunk's outputs plus the 7 later taps, rounded up to whole
// split units of 8.
template <int C>
constexpr int32_t kD6Chunk = C == 1 ? 352 : 128;
template <int C>
constexpr int32_t kD6Stride = kD6Chunk<C> + 8;

// Splits `units` units of 8 stream values (48 * C samples each) from x into
// the 6 * C streams at dst (stream k = C * r + c, stride kD6Stride<C>).
template <int C>
void d6_split(const int16_t* x, int32_t units, int16_t* dst) {
  const int32_t stride = kD6Stride<C> * 2;
  const int32_t back = 6 * C * kD6Stride<C> * 2 - 16;
  if constexpr (C == 1) {
    // vld3 gives frames 3i + r; unzipping two such vectors gives 6i + r and 6i + 3 + r.
    asm volatile(
        "1:\n\t"
        "vld3.16 {d16, d18, d20}, [%[x]]!\n\t"
        "vld3.16 {d17, d19, d21}, [%[x]]!\n\t"
        "vld3.16 {d22, d24, d26}, [%[x]]!\n\t"
        "vld3.16 {d23, d25, d27}, [%[x]]!\n\t"
        "vuzp.16 q8, q11\n\t"
        "vuzp.16 q9, q12\n\t"
        "vuzp.16 q10, q13\n\t"
        "vst1.16 {d16, d17}, [%[d]], %[s]\n\t"
        "vst1.16 {d18, d19}, [%[d]], %[s]\n\t"
        "vst1.16 {d20, d21}, [%[d]], %[s]\n\t"
        "vst1.16 {d22, d23}, [%[d]], %[s]\n\t"
        "vst1.16 {d24, d25}, [%[d]], %[s]\n\t"
        "vst1.16 {d26, d27}, [%[d]], %[s]\n\t"
        "sub %[d], %[d], %[b]\n\t"
        "subs %[n], %[n], #1\n\t"
        "bne 1b\n\t"
        : [x] "+r"(x), [d] "+r"(dst), [n] "+r"(units)
        : [s] "r"(stride), [b] "r"(back)
        : "cc", "memory", "d16", "d17", "d18", "d19", "d20", "d21", "d22", "d23", "d24", "d25",
          "d26", "d27");
  } else {
    // vld3.32 gives frames 3i + r (as L|R words); unzipping words gives
    // frames 6i + r and 6i + 3 + r, unzipping halves splits left and right.
    asm volatile(
        "1:\n\t"
        "vld3.32 {d16, d18, d20}, [%[x]]!\n\t"
        "vld3.32 {d17, d19, d21}, [%[x]]!\n\t"
        "vld3.32 {d22, d24, d26}, [%[x]]!\n\t"
        "vld3.32 {d23, d25, d27}, [%[x]]!\n\t"
        "vld3.32 {d0, d2, d4}, [%[x]]!\n\t"
        "vld3.32 {d1, d3, d5}, [%[x]]!\n\t"
        "vld3.32 {d6, d8, d10}, [%[x]]!\n\t"
        "vld3.32 {d7, d9, d11}, [%[x]]!\n\t"
        "vuzp.32 q8, q11\n\t"
        "vuzp.32 q0, q3\n\t"
        "vuzp.16 q8, q0\n\t"
        "vuzp.16 q11, q3\n\t"
        "vuzp.32 q9, q12\n\t"
        "vuzp.32 q1, q4\n\t"
        "vuzp.16 q9, q1\n\t"
        "vuzp.16 q12, q4\n\t"
        "vuzp.32 q10, q13\n\t"
        "vuzp.32 q2, q5\n\t"
        "vuzp.16 q10, q2\n\t"
        "vuzp.16 q13, q5\n\t"
        "vst1.16 {d16, d17}, [%[d]], %[s]\n\t"
        "vst1.16 {d0, d1}, [%[d]], %[s]\n\t"
        "vst1.16 {d18, d19}, [%[d]], %[s]\n\t"
        "vst1.16 {d2, d3}, [%[d]], %[s]\n\t"
        "vst1.16 {d20, d21}, [%[d]], %[s]\n\t"
        "vst1.16 {d4, d5}, [%[d]], %[s]\n\t"
        "vst1.16 {d22, d23}, [%[d]], %[s]\n\t"
        "vst1.16 {d6, d7}, [%[d]], %[s]\n\t"
        "vst1.16 {d24, d25}, [%[d]], %[s]\n\t"
        "vst1.16 {d8, d9}, [%[d]], %[s]\n\t"
        "vst1.16 {d26, d27}, [%[d]], %[s]\n\t"
        "vst1.16 {d10, d11}, [%[d]], %[s]\n\t"
        "sub %[d], %[d], %[b]\n\t"
        "subs %[n], %[n], #1\n\t"
        "bne 1b\n\t"
        : [x] "+r"(x), [d] "+r"(dst), [n] "+r"(units)
        : [s] "r"(stride), [b] "r"(back)
        : "cc", "memory", "d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "d8", "d9", "d10", "d11",
          "d16", "d17", "d18", "d19", "d20", "d21", "d22", "d23", "d24", "d25", "d26", "d27");
  }
}

// Stereo by 6: `groups` groups of 16 output frames from the streams at x
// (first output's values); left in q8-q11, right in q12-q15.
void d6_filter_stereo(const int16_t* x, int32_t groups, int16_t* out) {
  static_assert(kRoundingFits<6>, "rounding narrow equals the scalar rounding");
  const int16_t* c = kD6Coef.v;
  const int32_t two = 2;
  const int32_t next = kD6Stride<2> * 2 - 14;
  const int32_t back = 12 * kD6Stride<2> * 2 - 32;
  {
    asm volatile(
        "1:\n\t"
        "vld1.16 {d0-d3}, [%[c]]!\n\t"
        "vld1.16 {d4-d7}, [%[c]]!\n\t" A32_L("vmull.s16", "d0", "d1")
            A32_R("vmull.s16", "d0", "d1") A32_L("vmlal.s16", "d2", "d3")
                A32_R("vmlal.s16", "d2", "d3") A32_L("vmlal.s16", "d4", "d5")
                    A32_R("vmlal.s16", "d4", "d5") A32_L("vmlal.s16", "d6", "d7")
                        A32_R("vmlal.s16", "d6", "d7")
        "vld1.16 {d0-d3}, [%[c]]\n\t" A32_L("vmlal.s16", "d0", "d1")
            A32_R("vmlal.s16", "d0", "d1") A32_L("vmlal.s16", "d2", "d3")
                A32_R("vmlal.s16", "d2", "d3")
        "sub %[c], %[c], #64\n\t"
        "sub %[x], %[x], %[back]\n\t"
        "vqrshrn.s32 d0, q8, #15\n\t"
        "vqrshrn.s32 d1, q9, #15\n\t"
        "vqrshrn.s32 d2, q12, #15\n\t"
        "vqrshrn.s32 d3, q13, #15\n\t"
        "vst2.16 {d0-d3}, [%[o]]!\n\t"
        "vqrshrn.s32 d4, q10, #15\n\t"
        "vqrshrn.s32 d5, q11, #15\n\t"
        "vqrshrn.s32 d6, q14, #15\n\t"
        "vqrshrn.s32 d7, q15, #15\n\t"
        "vst2.16 {d4-d7}, [%[o]]!\n\t"
        "subs %[n], %[n], #1\n\t"
        "bne 1b\n\t"
        : [x] "+r"(x), [o] "+r"(out), [n] "+r"(groups), [c] "+r"(c)
        : [two] "r"(two), [next] "r"(next), [back] "r"(back)
        : "cc", "memory", "d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "d8", "d9", "d10",
          "d11", "d16", "d17", "d18", "d19", "d20", "d21", "d22", "d23", "d24", "d25", "d26",
          "d27", "d28", "d29", "d30", "d31");
  }
}

// Mono by 6 with shared loads. A load of the 16 stream values from m0 + u
// holds, in d8-d11, tap u of the four groups of 4 outputs from m0 and tap
// u + 4 of the four groups from m0 - 4, so each load serves two taps: q12-q15
// accumulate the groups from m0 and q11 carries the group before them, which
// is complete after the block and stored with the first three: a block
// stores outputs m0 - 4 .. m0 + 11.
#define A32_SH_U(OPA, DA, DB, U, INC)                                             \
  "vld1.16 {d8-d11}, [%[x]], " INC "\n\t"                                         \
  OPA " q12, d8, " DA "[" U "]\n\t" OPA " q13, d9, " DA "[" U "]\n\t"             \
  OPA " q14, d10, " DA "[" U "]\n\t" OPA " q15, d11, " DA "[" U "]\n\t"           \
  "vmlal.s16 q11, d8, " DB "[" U "]\n\tvmlal.s16 q12, d9, " DB "[" U "]\n\t"      \
  "vmlal.s16 q13, d10, " DB "[" U "]\n\tvmlal.s16 q14, d11, " DB "[" U "]\n\t"
#define A32_SH_STREAM(OP0, DA, DB)                                                \
  A32_SH_U(OP0, DA, DB, "0", "%[two]") A32_SH_U("vmlal.s16", DA, DB, "1", "%[two]") \
  A32_SH_U("vmlal.s16", DA, DB, "2", "%[two]") A32_SH_U("vmlal.s16", DA, DB, "3", "%[next]")
// The six streams of a block with stream macro S, then the narrowing of the
// carry and the first three groups into d16-d19.
#define A32_SH_STREAMS(S)                                                         \
  "vld1.16 {d0-d3}, [%[c]]!\n\t"                                                  \
  "vld1.16 {d4-d7}, [%[c]]!\n\t" S("vmull.s16", "d0", "d1")                       \
  S("vmlal.s16", "d2", "d3") S("vmlal.s16", "d4", "d5") S("vmlal.s16", "d6", "d7") \
  "vld1.16 {d0-d3}, [%[c]]\n\t" S("vmlal.s16", "d0", "d1") S("vmlal.s16", "d2", "d3") \
  "sub %[c], %[c], #64\n\t"                                                       \
  "sub %[x], %[x], %[back]\n\t"                                                   \
  "vqrshrn.s32 d16, q11, #15\n\t"                                                 \
  "vqrshrn.s32 d17, q12, #15\n\t"                                                 \
  "vqrshrn.s32 d18, q13, #15\n\t"                                                 \
  "vqrshrn.s32 d19, q14, #15\n\t"
#define A32_SH_BLOCK                                                              \
  A32_SH_STREAMS(A32_SH_STREAM)                                                   \
  "vst1.16 {d16-d19}, [%[o]]!\n\t"                                                \
  "vmov q11, q15\n\t"
// The carry's last four taps, from the loads of the next block.
#define A32_SH_END_U(DB, U, INC) \
  "vld1.16 {d8}, [%[x]], " INC "\n\tvmlal.s16 q11, d8, " DB "[" U "]\n\t"
#define A32_SH_END(DB)                                                     \
  A32_SH_END_U(DB, "0", "%[two]") A32_SH_END_U(DB, "1", "%[two]")          \
  A32_SH_END_U(DB, "2", "%[two]") A32_SH_END_U(DB, "3", "%[next]")
// Half block: the carry and two groups (12 values per load), nothing left over.
#define A32_SH_HALF_U(OPA, DA, DB, U, INC)                                        \
  "vld1.16 {d8-d10}, [%[x]], " INC "\n\t"                                         \
  OPA " q12, d8, " DA "[" U "]\n\t" OPA " q13, d9, " DA "[" U "]\n\t"             \
  "vmlal.s16 q11, d8, " DB "[" U "]\n\tvmlal.s16 q12, d9, " DB "[" U "]\n\t"      \
  "vmlal.s16 q13, d10, " DB "[" U "]\n\t"
#define A32_SH_HALF(OP0, DA, DB)                                                  \
  A32_SH_HALF_U(OP0, DA, DB, "0", "%[two]") A32_SH_HALF_U("vmlal.s16", DA, DB, "1", "%[two]") \
  A32_SH_HALF_U("vmlal.s16", DA, DB, "2", "%[two]")                               \
  A32_SH_HALF_U("vmlal.s16", DA, DB, "3", "%[next]")

// `blocks` whole blocks of 16 outputs from the streams at x, the first one
// into `first` (16 values; its first four are no outputs), the others from
// out + 12 on; then the end of the call by `tail`: 0 completes the carry
// (outputs up to 16 * blocks), 1 a half block and 2 a whole block, both into
// `spare` (8 or 16 values).
void d6_filter_shared(const int16_t* x, int32_t blocks, int16_t* first, int16_t* out, int32_t tail,
                      int16_t* spare) {
  static_assert(kRoundingFits<6>, "rounding narrow equals the scalar rounding");
  const int16_t* c = kD6Coef.v;
  int16_t* o = first;
  const int32_t two = 2;
  const int32_t next = kD6Stride<1> * 2 - 6;
  const int32_t back = 6 * kD6Stride<1> * 2 - 32;
  asm volatile(
      "cmp %[n], #0\n\t"
      "beq 5f\n\t" A32_SH_BLOCK
      "add %[o], %[out], #24\n\t"
      "subs %[n], %[n], #1\n\t"
      "beq 5f\n\t"
      "1:\n\t" A32_SH_BLOCK
      "subs %[n], %[n], #1\n\t"
      "bne 1b\n\t"
      "5:\n\t"
      "cmp %[tail], #1\n\t"
      "beq 6f\n\t"
      "blt 7f\n\t" A32_SH_STREAMS(A32_SH_STREAM)
      "vst1.16 {d16}, [%[o]]\n\t"
      "vst1.16 {d17-d19}, [%[spare]]!\n\t"
      "mov %[o], %[spare]\n\t"
      "vmov q11, q15\n\t"
      "7:\n\t"
      "vld1.16 {d0-d3}, [%[c]]!\n\t"
      "vld1.16 {d4-d7}, [%[c]]!\n\t" A32_SH_END("d1") A32_SH_END("d3") A32_SH_END("d5")
          A32_SH_END("d7")
      "vld1.16 {d0-d3}, [%[c]]\n\t" A32_SH_END("d1") A32_SH_END("d3")
      "vqrshrn.s32 d16, q11, #15\n\t"
      "vst1.16 {d16}, [%[o]]\n\t"
      "b 8f\n\t"
      "6:\n\t" A32_SH_STREAMS(A32_SH_HALF)
      "vst1.16 {d16}, [%[o]]\n\t"
      "vst1.16 {d17-d18}, [%[spare]]\n\t"
      "8:\n\t"
      : [x] "+r"(x), [o] "+r"(o), [n] "+r"(blocks), [c] "+r"(c), [spare] "+r"(spare)
      : [two] "r"(two), [next] "r"(next), [back] "r"(back), [out] "r"(out), [tail] "r"(tail)
      : "cc", "memory", "d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "d8", "d9", "d10", "d11",
        "d16", "d17", "d18", "d19", "d22", "d23", "d24", "d25", "d26", "d27", "d28", "d29", "d30",
        "d31");
}

}  // namespace

// The decimator by 6, mono or stereo, chunk by chunk through the streams.
template <int C>
int32_t decim6_a32(const int16_t* work, int32_t in_frames, int16_t* out) {
  constexpr int K = 6 * C;
  alignas(16) int16_t streams[K * kD6Stride<C>];
  const int32_t outs = in_frames / 6;
  for (int32_t m0 = 0; m0 < outs; m0 += kD6Chunk<C>) {
    const int32_t n = outs - m0 < kD6Chunk<C> ? outs - m0 : kD6Chunk<C>;
    const int16_t* src = work + 6 * C * m0;
    int16_t* o = out + C * m0;
    const int32_t groups = n / 16;
    const int32_t left = n - 16 * groups;
    // Stream values the windows of the chunk read (len), and those the loops
    // read (need): the mono loop ends in a half or a whole block, the stereo
    // one in a whole group; past the block they are zero.
    const int32_t len = n + 7;
    const int32_t need = C == 2        ? (n + 15) / 16 * 16 + 7
                         : left == 0  ? len
                         : left <= 8  ? 16 * groups + 15
                                      : 16 * groups + 23;
    const int32_t want = (need + 7) / 8;
    // Split units that read only frames of the block's windows; the rest
    // (at most two, at the end of the block) from a zero-padded copy of its
    // last frames.
    const int32_t avail = (outs - m0 + 7) / 8;
    const int32_t units = avail < want ? avail : want;
    if (units > 0) {
      d6_split<C>(src, units, streams);
    }
    if (units < want) {
      constexpr int32_t kUnit = 8 * K;
      alignas(16) int16_t tail[2 * kUnit];
      const int32_t from = 8 * units;
      const int32_t copy = K * (len - from);
      std::memcpy(tail, src + K * from, static_cast<std::size_t>(copy) * sizeof(int16_t));
      std::memset(tail + copy, 0,
                  static_cast<std::size_t>((want - units) * kUnit - copy) * sizeof(int16_t));
      d6_split<C>(tail, want - units, streams + from);
    }
    if constexpr (C == 1) {
      // A whole block's outputs m0 - 4 .. m0 + 11 (the first block's from
      // `first`), and the end of the chunk in `spare`.
      int16_t first[16];
      int16_t spare[16];
      const int32_t tail = left == 0 ? 0 : left <= 8 ? 1 : 2;
      d6_filter_shared(streams, groups, first, o, tail, spare);
      if (groups > 0) {
        std::memcpy(o, first + 4, 12 * sizeof(int16_t));
      }
      if (left > 0) {
        std::memcpy(o + 16 * groups, spare, static_cast<std::size_t>(left) * sizeof(int16_t));
      }
    } else {
      if (groups > 0) {
        d6_filter_stereo(streams, groups, o);
      }
      if (left > 0) {
        int16_t tmp[16 * C];
        d6_filter_stereo(streams + 16 * groups, 1, tmp);
        std::memcpy(o + C * 16 * groups, tmp, static_cast<std::size_t>(C * left) * sizeof(int16_t));
      }
    }
  }
  return outs;
}
// clang-format on
template int32_t decim6_a32<1>(const int16_t* work, int32_t in_frames, int16_t* out);
template int32_t decim6_a32<2>(const int16_t* work, int32_t in_frames, int16_t* out);

}  // namespace neon_asm
}  // namespace res
