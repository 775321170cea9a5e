// SPDX-License-Identifier: MIT
// The "limit" of the 8000 -> 16000 mono case: a hand-written 32-tap
// interpolate-by-2 of 16-bit samples with the smallest work per output that
// AVX2 multiply-adds allow, as a yardstick for the library's kernel.
//
// Window of input frame i: work[i .. i+31] (31 frames of history precede the
// block). Outputs 2i and 2i+1 are phase 0 and phase 1 of that window:
//   out[2i + p] = sat16((sum_j h_p[j] * work[i + j] + 16384) >> 15).
#ifndef MULO_RES_BENCH_LIMIT_X2_H
#define MULO_RES_BENCH_LIMIT_X2_H

#include <cstdint>

namespace bench {

constexpr int kLimitTaps = 32;

// Coefficients laid out for the AVX2 kernel: for phase p and tap pair m, the
// 32-bit word (h_p[2m] low, h_p[2m+1] high) repeated over all eight lanes.
struct alignas(32) LimitCoefs {
  int16_t phase[2][kLimitTaps];          // h_0, h_1 as plain rows
  int16_t pairs[2][kLimitTaps / 2][16];  // broadcast pairs
};

// Fills both layouts from a windowed-sinc half-band design.
void make_limit_coefs(LimitCoefs& c);

// Plain form: every output of a block from the work buffer.
void limit_x2_scalar(const int16_t* work, int32_t in_frames, const LimitCoefs& c, int16_t* out);

// AVX2 form (only call when the CPU has AVX2); same values as the plain form.
void limit_x2_avx2(const int16_t* work, int32_t in_frames, const LimitCoefs& c, int16_t* out);

}  // namespace bench

#endif
